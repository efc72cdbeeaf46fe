import { Document, Image, Page, StyleSheet, Text, View, type Styles } from '@react-pdf/renderer';
import type { ReactElement, ReactNode } from 'react';
import type { ParseKeys } from 'i18next';
import type { Patient } from '../db/ClinicDatabase';
import type { PrescriptionItem, VisitSnapshot } from '../shared/visitRecord';
import type { ClinicInfo } from './clinicInfo';
import {
  clinicContactLine,
  clinicFooter,
  CONTENT_WIDTH,
  filled,
  footerStyles,
  HEADER_LEFT_MIN_WIDTH,
  headingPlacement,
  keepsWhole,
  keptSection,
  PDF_SEPARATOR,
  SECTION_INNER_WIDTH,
} from './documentParts';
import { FlowText } from './flowText';
import { formatDateTime, formatNumericDateSq } from './formatDates';
import { pdfFonts, registerPdfFonts } from './pdfFonts';
import { pdfTranslate } from './pdfTranslate';
import { printableData } from './printableText';
import { soapSections } from './soapSections';

registerPdfFonts();

export const pdfColors = {
  text: '#1a1a1a',
  muted: '#6b7280',
  border: '#c0c0c0',
  divider: '#e5e5e5',
  danger: '#c50f1f',
} as const;

export const pdfBorder = 1;

const MISSING = '-';

/**
 * The centred report title's box: room for the title in either language. The clinic name
 * beside it stops a gap short of it, so the two never overlap.
 */
const REPORT_TITLE_WIDTH = 130;
const REPORT_TITLE_GAP = 10;
const CLINIC_NAME_WIDTH = (CONTENT_WIDTH - REPORT_TITLE_WIDTH) / 2 - REPORT_TITLE_GAP;

/** The text widths of the sections' columns (see the styles below). */
const SOAP_TEXT_WIDTH = SECTION_INNER_WIDTH - 19;
const PATIENT_VALUE_WIDTH = SECTION_INNER_WIDTH / 2 - 90;
const SERVICE_CODE_WIDTH = 60;
// The widest vital label, in capitals, and the gap after it leave the value at least this.
const VITAL_VALUE_WIDTH = SECTION_INNER_WIDTH - 110;

export const visitDocumentStyles = StyleSheet.create({
  page: { padding: 48, fontFamily: pdfFonts.regular, fontSize: 10, color: pdfColors.text },
  header: {
    flexDirection: 'row',
    justifyContent: 'space-between',
    alignItems: 'flex-start',
    borderBottomWidth: pdfBorder,
    borderBottomColor: pdfColors.border,
    paddingBottom: 10,
    marginBottom: 18,
  },
  headerLeft: { flex: 1 },
  clinicName: { fontSize: 14, fontFamily: pdfFonts.bold, marginBottom: 2, maxWidth: CLINIC_NAME_WIDTH },
  title: { fontSize: 14, fontFamily: pdfFonts.bold, maxWidth: CLINIC_NAME_WIDTH },
  clinicMeta: { fontSize: 8, color: pdfColors.muted, lineHeight: 1.5 },
  patientNameHeader: { fontSize: 11, marginTop: 4 },
  headerCenter: {
    position: 'absolute',
    top: 0,
    left: (CONTENT_WIDTH - REPORT_TITLE_WIDTH) / 2,
    width: REPORT_TITLE_WIDTH,
    alignItems: 'center',
    justifyContent: 'center',
  },
  reportTitle: { fontSize: 12, fontFamily: pdfFonts.bold, textAlign: 'center', letterSpacing: 0.4 },
  headerRight: { alignItems: 'flex-end', gap: 4 },
  logo: { width: 56, height: 56, objectFit: 'contain' },
  dateText: { fontSize: 8, color: pdfColors.muted, textAlign: 'right' },
  // The frame's top rule and the body's room above are the title's: a page break can then fall
  // only before a section or after its title and first lines, never between its frame and title.
  section: { marginBottom: 14, borderWidth: pdfBorder, borderTopWidth: 0, borderColor: pdfColors.border },
  sectionTitle: {
    fontSize: 9,
    fontFamily: pdfFonts.bold,
    textTransform: 'uppercase',
    letterSpacing: 0.8,
    borderTopWidth: pdfBorder,
    borderTopColor: pdfColors.border,
    borderBottomWidth: pdfBorder,
    borderBottomColor: pdfColors.border,
    paddingVertical: 4,
    paddingHorizontal: 8,
    marginBottom: 6,
  },
  sectionBody: { paddingBottom: 6, paddingHorizontal: 8 },
  // Rows keep each cell its own height (top-aligned, not stretched): a row taller than a page
  // can then be cut between lines of its tallest cell, the shorter cells staying whole above.
  patientGrid: { flexDirection: 'row', flexWrap: 'wrap', alignItems: 'flex-start' },
  patientGridCell: { width: '50%', flexDirection: 'row', marginBottom: 3, alignItems: 'flex-start' },
  patientLabel: { fontFamily: pdfFonts.bold, width: 90, color: pdfColors.muted, fontSize: 9 },
  patientValue: { flex: 1 },
  patientAllergyValue: { flex: 1, color: pdfColors.danger, fontFamily: pdfFonts.bold },
  vitalsRow: { flexDirection: 'row', flexWrap: 'wrap', gap: 8 },
  vitalItem: { flexDirection: 'row', alignItems: 'center', gap: 3 },
  vitalLabel: {
    fontSize: 8,
    color: pdfColors.muted,
    fontFamily: pdfFonts.bold,
    textTransform: 'uppercase',
    letterSpacing: 0.4,
  },
  vitalValue: { fontSize: 10 },
  soapItem: {
    paddingBottom: 8,
    marginBottom: 8,
    borderBottomWidth: pdfBorder,
    borderBottomColor: pdfColors.divider,
  },
  // The last item's closing room is the section body's, so nothing but text ends the section.
  soapItemLast: { marginBottom: 0, borderBottomWidth: 0, paddingBottom: 0 },
  notesBody: { paddingBottom: 6 + 8 },
  soapLabelRow: { flexDirection: 'row', alignItems: 'center', marginBottom: 2 },
  soapLetter: {
    width: 14,
    height: 14,
    borderWidth: pdfBorder,
    borderColor: pdfColors.border,
    alignItems: 'center',
    justifyContent: 'center',
    marginRight: 5,
  },
  soapLetterText: { fontSize: 8, fontFamily: pdfFonts.bold },
  soapFieldName: { fontSize: 10, fontFamily: pdfFonts.bold },
  soapText: { color: pdfColors.text, lineHeight: 1.5, marginLeft: 19, fontSize: 10 },
  prescriptionList: { marginLeft: 19 },
  rxItem: { paddingVertical: 4 },
  rxDrug: { fontFamily: pdfFonts.bold, fontSize: 10 },
  rxMeta: { color: pdfColors.muted, marginTop: 1, fontSize: 9 },
  rxNotes: { color: pdfColors.muted, fontStyle: 'italic', marginTop: 1, fontSize: 9 },
  serviceRow: { marginBottom: 2 },
  serviceCode: { width: SERVICE_CODE_WIDTH },
  ...footerStyles({ rule: pdfColors.border, muted: pdfColors.muted }, pdfFonts.bold),
});

const styles = visitDocumentStyles;

type Style = Styles[string];

export interface VisitDocumentProps {
  snapshot: VisitSnapshot;
  clinic?: ClinicInfo;
}

function orMissing(value: string | null | undefined): string {
  return filled(value) ? value : MISSING;
}

interface VitalItem {
  labelKey: ParseKeys;
  value: string;
}

function numericVital(value: number | null | undefined, unit: string): string | null {
  // Zero means "not measured" on the form, so it is left out like an empty field.
  return typeof value === 'number' && Number.isFinite(value) && value !== 0 ? `${value}${unit}` : null;
}

function vitalItems(snapshot: VisitSnapshot): VitalItem[] {
  const candidates: [ParseKeys, string | null][] = [
    ['encounter.vitals.bp', filled(snapshot.bp) ? `${snapshot.bp} mmHg` : null],
    ['encounter.vitals.heartRate', numericVital(snapshot.heartRate, ' bpm')],
    ['encounter.vitals.temperature', numericVital(snapshot.temperature, ' °C')],
    ['encounter.vitals.spo2', numericVital(snapshot.spo2, '%')],
    ['encounter.vitals.weight', numericVital(snapshot.weight, ' kg')],
  ];
  return candidates.flatMap(([labelKey, value]) => (value === null ? [] : [{ labelKey, value }]));
}

/**
 * The line under a prescribed drug: its instructions when the item has them (even empty),
 * else the notes of an older item, else that item's frequency and duration.
 */
export function prescriptionNote(item: PrescriptionItem): string {
  if (item.instructions !== undefined && item.instructions !== null) return item.instructions;
  if (item.notes !== undefined && item.notes !== null) return item.notes;
  return [item.frequency, item.duration].filter(filled).join(PDF_SEPARATOR);
}

function genderText(gender: string | null | undefined): string {
  if (gender === 'male') return pdfTranslate('encounter.pdf.male');
  if (gender === 'female') return pdfTranslate('encounter.pdf.female');
  return orMissing(gender);
}

/** A framed section; the one that ends the content keeps the doctor's footer company. */
function section(
  title: string,
  body: ReactElement | ReactElement[],
  key: string,
  isLast: boolean,
  bodyStyle: Style | Style[] = styles.sectionBody,
): ReactNode {
  const heading = (
    <Text style={styles.sectionTitle} {...headingPlacement}>
      {title}
    </Text>
  );
  if (isLast) return keptSection({ section: styles.section, sectionBody: bodyStyle }, heading, [body].flat());
  return (
    <View key={key} style={styles.section}>
      {heading}
      <View style={bodyStyle}>{body}</View>
    </View>
  );
}

interface PatientCell {
  labelKey: ParseKeys;
  value: string;
  valueStyle?: Style;
}

function patientCell({ labelKey, value, valueStyle = styles.patientValue }: PatientCell): ReactElement {
  return (
    <View key={labelKey} style={styles.patientGridCell}>
      <Text style={styles.patientLabel}>{pdfTranslate(labelKey)}</Text>
      <FlowText style={valueStyle} width={PATIENT_VALUE_WIDTH}>
        {value}
      </FlowText>
    </View>
  );
}

function patientRows(snapshot: VisitSnapshot): ReactElement[] {
  const rows: PatientCell[][] = [
    [
      { labelKey: 'encounter.pdf.name', value: snapshot.patientName },
      { labelKey: 'encounter.pdf.phone', value: snapshot.phone },
    ],
  ];
  const patient: Patient | null | undefined = snapshot.fullLinkedPatient;
  if (patient) {
    rows.push(
      [
        { labelKey: 'encounter.pdf.personalNumber', value: orMissing(patient.personalNumber) },
        { labelKey: 'encounter.pdf.gender', value: genderText(patient.gender) },
      ],
      [
        {
          labelKey: 'encounter.pdf.dateOfBirth',
          value: filled(patient.dateOfBirth) ? formatNumericDateSq(patient.dateOfBirth) : MISSING,
        },
        { labelKey: 'encounter.pdf.city', value: orMissing(patient.city) },
      ],
      [
        { labelKey: 'encounter.pdf.bloodType', value: orMissing(patient.bloodType) },
        { labelKey: 'encounter.pdf.email', value: orMissing(patient.email) },
      ],
      [
        filled(patient.allergies)
          ? { labelKey: 'encounter.pdf.allergies', value: patient.allergies, valueStyle: styles.patientAllergyValue }
          : { labelKey: 'encounter.pdf.allergies', value: MISSING },
        { labelKey: 'encounter.pdf.medicalHistory', value: orMissing(patient.medicalHistory) },
      ],
    );
  }
  return rows.map((cells, index) => (
    <View
      key={index}
      style={styles.patientGrid}
      wrap={!keepsWhole({ beside: cells.map(({ value }) => ({ text: value, width: PATIENT_VALUE_WIDTH, fontSize: 10 })) })}
    >
      {cells.map(patientCell)}
    </View>
  ));
}

function prescriptionList(items: PrescriptionItem[], planHasText: boolean): ReactElement {
  return (
    <View style={[styles.prescriptionList, { marginTop: planHasText ? 6 : 0 }]}>
      {items.map((item, index) => {
        const note = prescriptionNote(item);
        const lines = [
          { text: item.drug, fontSize: 10 },
          { text: item.dose ?? '', fontSize: 9 },
          { text: note, fontSize: 9 },
        ];
        const whole = keepsWhole({ stacked: lines.map((line) => ({ ...line, width: SOAP_TEXT_WIDTH })) });
        return (
          <View key={index} style={styles.rxItem} wrap={!whole}>
            <FlowText style={styles.rxDrug} width={SOAP_TEXT_WIDTH}>
              {item.drug}
            </FlowText>
            {filled(item.dose) && (
              <FlowText style={styles.rxMeta} width={SOAP_TEXT_WIDTH}>
                {item.dose}
              </FlowText>
            )}
            {note !== '' && (
              <FlowText style={styles.rxNotes} width={SOAP_TEXT_WIDTH}>
                {note}
              </FlowText>
            )}
          </View>
        );
      })}
    </View>
  );
}

function clinicalNotes(snapshot: VisitSnapshot): ReactElement[] {
  const hasPrescriptions = snapshot.prescriptions.length > 0;
  const shown = soapSections.filter(
    (row) => filled(snapshot[row.key]) || (row.key === 'plan' && hasPrescriptions),
  );
  return shown.map((row, index) => {
    const text = snapshot[row.key];
    const withList = row.key === 'plan' && hasPrescriptions;
    return (
      <View key={row.key} style={index === shown.length - 1 ? [styles.soapItem, styles.soapItemLast] : styles.soapItem}>
        <View style={styles.soapLabelRow} {...headingPlacement}>
          <View style={styles.soapLetter}>
            <Text style={styles.soapLetterText}>{row.letter}</Text>
          </View>
          <Text style={styles.soapFieldName}>{row.pdfLabel}</Text>
        </View>
        {filled(text) && (
          <FlowText style={styles.soapText} width={SOAP_TEXT_WIDTH}>
            {text}
          </FlowText>
        )}
        {withList && prescriptionList(snapshot.prescriptions, filled(text))}
      </View>
    );
  });
}

/**
 * The A4 report of one consultation, in the interface language current when it renders. It
 * reads no clock: the same properties in the same language give the same document. Every
 * text it is given is printed through `printableText`.
 */
export function VisitDocument(props: VisitDocumentProps): ReactElement {
  const { snapshot, clinic = {} } = printableData(props);
  const contactLine = clinicContactLine(clinic);
  const vitals = vitalItems(snapshot);
  const services = snapshot.services ?? [];
  const notes = clinicalNotes(snapshot);
  const lastSection = services.length > 0
    ? 'services'
    : filled(snapshot.recommendations)
      ? 'recommendations'
      : notes.length > 0
        ? 'notes'
        : vitals.length > 0
          ? 'vitals'
          : 'patient';

  return (
    <Document>
      <Page size="A4" style={styles.page} experimentalPagination>
        <View style={styles.header}>
          <View style={styles.headerLeft}>
            {filled(clinic.clinicName) ? (
              <FlowText style={styles.clinicName} width={CLINIC_NAME_WIDTH}>
                {clinic.clinicName}
              </FlowText>
            ) : (
              <FlowText style={styles.title} width={CLINIC_NAME_WIDTH}>
                {pdfTranslate('encounter.pdf.visitSummary')}
              </FlowText>
            )}
            {contactLine !== '' && (
              <FlowText style={styles.clinicMeta} width={HEADER_LEFT_MIN_WIDTH}>
                {contactLine}
              </FlowText>
            )}
            <FlowText style={styles.patientNameHeader} width={HEADER_LEFT_MIN_WIDTH}>
              {snapshot.patientName}
            </FlowText>
          </View>
          <View style={styles.headerCenter}>
            <Text style={styles.reportTitle}>{pdfTranslate('encounter.pdf.reportTitle')}</Text>
          </View>
          <View style={styles.headerRight}>
            {filled(clinic.logo) && <Image style={styles.logo} src={clinic.logo} />}
            <Text style={styles.dateText}>{formatDateTime(snapshot.savedAt)}</Text>
          </View>
        </View>

        {section(pdfTranslate('encounter.pdf.patient'), patientRows(snapshot), 'patient', lastSection === 'patient')}

        {vitals.length > 0 &&
          section(
            pdfTranslate('encounter.vitals.title'),
            <View
              style={styles.vitalsRow}
              wrap={!keepsWhole({ stacked: vitals.map(({ value }) => ({ text: value, width: VITAL_VALUE_WIDTH, fontSize: 10 })) })}
            >
              {vitals.map((vital) => (
                <View key={vital.labelKey} style={styles.vitalItem}>
                  <Text style={styles.vitalLabel}>{pdfTranslate(vital.labelKey)}</Text>
                  <FlowText style={styles.vitalValue} width={VITAL_VALUE_WIDTH}>
                    {vital.value}
                  </FlowText>
                </View>
              ))}
            </View>,
            'vitals',
            lastSection === 'vitals',
          )}

        {notes.length > 0 &&
          section(pdfTranslate('encounter.pdf.clinicalNotes'), notes, 'notes', lastSection === 'notes', [
            styles.sectionBody,
            styles.notesBody,
          ])}

        {filled(snapshot.recommendations) &&
          section(
            pdfTranslate('encounter.pdf.recommendations'),
            <FlowText style={styles.soapText} width={SOAP_TEXT_WIDTH}>
              {snapshot.recommendations}
            </FlowText>,
            'recommendations',
            lastSection === 'recommendations',
          )}

        {services.length > 0 &&
          section(
            pdfTranslate('services.title'),
            services.map((service, index) => (
              <View
                key={index}
                style={[styles.patientGrid, styles.serviceRow]}
                wrap={
                  !keepsWhole({
                    beside: [
                      { text: service.code, width: SERVICE_CODE_WIDTH, fontSize: 9 },
                      { text: service.name, width: SECTION_INNER_WIDTH - SERVICE_CODE_WIDTH, fontSize: 10 },
                    ],
                  })
                }
              >
                <FlowText style={[styles.patientLabel, styles.serviceCode]} width={SERVICE_CODE_WIDTH}>
                  {service.code}
                </FlowText>
                <FlowText style={styles.patientValue} width={SECTION_INNER_WIDTH - SERVICE_CODE_WIDTH}>
                  {service.name}
                </FlowText>
              </View>
            )),
            'services',
            lastSection === 'services',
          )}

        {clinicFooter(clinic, styles)}
      </Page>
    </Document>
  );
}
