import { Card, Text } from '@fluentui/react-components';
import { ChevronDownRegular, ChevronUpRegular } from '@fluentui/react-icons';
import { useTranslation } from 'react-i18next';
import type { Encounter } from '../db/ClinicDatabase';
import { buttonKeys } from '../shared/buttonKeys';
import { readPrescriptionItems } from '../shared/prescriptions';
import type { PrescriptionItem } from '../shared/visitRecord';
import { PatientDetailCardTitle } from './PatientDetailCardTitle';
import { encounterPreview, formatCreatedDate } from './patientDetailText';
import { usePatientDetailStyles, type PatientDetailStyles } from './patientDetailStyles';

const SOAP_FIELDS = ['subjective', 'objective', 'assessment', 'plan'] as const;

/** The dose and the older releases' frequency and duration that are present, in that order. */
export function prescriptionDetails(item: PrescriptionItem): string {
  return [item.dose, item.frequency, item.duration].filter((part) => !!part).join(' · ');
}

function PrescriptionsBlock({ items, styles }: { items: PrescriptionItem[]; styles: PatientDetailStyles }) {
  const { t } = useTranslation();
  return (
    <div className={styles.prescriptions}>
      <Text size={200} weight="semibold" className={styles.prescriptionsTitle}>
        {t('encounter.prescriptions.title')}
      </Text>
      {items.map((item, index) => {
        const details = prescriptionDetails(item);
        const note = item.instructions || item.notes;
        return (
          <div key={index} className={styles.prescription}>
            <Text size={300} weight="semibold">
              {item.drug}
            </Text>
            {details && (
              <Text size={200} className={styles.prescriptionDetails}>
                {details}
              </Text>
            )}
            {note && (
              <Text size={200} className={styles.prescriptionNote}>
                {note}
              </Text>
            )}
          </div>
        );
      })}
    </div>
  );
}

/** The opened entry: the four notes and the prescriptions, built only while it is open. */
function EncounterBody({ encounter, styles }: { encounter: Encounter; styles: PatientDetailStyles }) {
  const { t } = useTranslation();
  const items = readPrescriptionItems(encounter.prescriptions);
  return (
    <div className={styles.encounterBody}>
      {SOAP_FIELDS.map((field) => (
        <div key={field} className={styles.soapItem}>
          <span className={styles.label}>{t(`encounter.soap.${field}`)}</span>
          <Text size={300} className={styles.preWrap}>
            {encounter[field] ? encounter[field] : '—'}
          </Text>
        </div>
      ))}
      {items.length > 0 && <PrescriptionsBlock items={items} styles={styles} />}
    </div>
  );
}

export interface PatientEncounterListProps {
  encounters: readonly Encounter[];
  expanded: ReadonlySet<number>;
  onToggle: (encounterId: number) => void;
}

/** The patient's encounters, newest first, each a header that opens and closes its notes. */
export function PatientEncounterList({ encounters, expanded, onToggle }: PatientEncounterListProps) {
  const styles = usePatientDetailStyles();
  return (
    <div className={styles.list}>
      {encounters.map((encounter) => {
        const open = expanded.has(encounter.id);
        const toggle = () => onToggle(encounter.id);
        return (
          <div key={encounter.id} className={styles.encounter}>
            <div
              role="button"
              tabIndex={0}
              aria-expanded={open}
              className={styles.encounterHeader}
              onClick={toggle}
              {...buttonKeys(toggle)}
            >
              <div className={styles.encounterSummary}>
                <span className={styles.rowDate}>{formatCreatedDate(encounter.createdAt) || '—'}</span>
                <span className={styles.encounterPreview}>{encounterPreview(encounter)}</span>
              </div>
              {open ? <ChevronUpRegular className={styles.chevron} /> : <ChevronDownRegular className={styles.chevron} />}
            </div>
            {open && <EncounterBody encounter={encounter} styles={styles} />}
          </div>
        );
      })}
    </div>
  );
}

/** The encounter card, always shown: its count, and the list or the empty text. */
export function EncounterCard(props: PatientEncounterListProps) {
  const styles = usePatientDetailStyles();
  const { t } = useTranslation();
  return (
    <Card className={styles.card}>
      <PatientDetailCardTitle
        title={t('patientDetail.pastEncounters')}
        count={props.encounters.length}
        appearance="tint"
        styles={styles}
      />
      {props.encounters.length === 0 ? (
        <Text className={styles.empty}>{t('patientDetail.noEncounters')}</Text>
      ) : (
        <PatientEncounterList {...props} />
      )}
    </Card>
  );
}
