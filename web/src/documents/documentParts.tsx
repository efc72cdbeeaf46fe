import { Image, Text, View, type Styles } from '@react-pdf/renderer';
import type { ReactElement } from 'react';
import type { ClinicInfo } from './clinicInfo';

/** Two blanks, a middle dot, two blanks: between the parts of one line. */
export const PDF_SEPARATOR = '  ·  ';

/** The documents print a field only when it holds text; absent, null and empty look alike. */
export function filled(value: string | null | undefined): value is string {
  return typeof value === 'string' && value !== '';
}

/** The contact line under the clinic name: its non-empty address, city, phone and e-mail. */
export function clinicContactLine(clinic: ClinicInfo): string {
  return [clinic.address, clinic.city, clinic.phone, clinic.email].filter(filled).join(PDF_SEPARATOR);
}

function hasClinicFooter(clinic: ClinicInfo): boolean {
  return filled(clinic.doctorName) || filled(clinic.doctorTitle) || filled(clinic.signature);
}

type Style = Styles[string];

/** The styles a document's footer takes; each document has its own colours for them. */
export interface FooterStyles {
  footer: Style;
  footerLeft: Style;
  footerDoctorTitle: Style;
  footerDoctorName: Style;
  signature: Style;
}

/**
 * The doctor's footer, or nothing when the clinic has no doctor name, title or signature. A
 * signature alone leaves the left column empty.
 */
export function clinicFooter(clinic: ClinicInfo, styles: FooterStyles): ReactElement | null {
  if (!hasClinicFooter(clinic)) return null;
  return (
    <View style={styles.footer}>
      <View style={styles.footerLeft}>
        {filled(clinic.doctorTitle) && <Text style={styles.footerDoctorTitle}>{clinic.doctorTitle}</Text>}
        {filled(clinic.doctorName) && <Text style={styles.footerDoctorName}>{clinic.doctorName}</Text>}
      </View>
      {filled(clinic.signature) && <Image style={styles.signature} src={clinic.signature} />}
    </View>
  );
}
