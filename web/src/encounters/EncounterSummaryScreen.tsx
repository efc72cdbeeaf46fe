import {
  Badge,
  Button,
  Card,
  CardHeader,
  Dialog,
  DialogActions,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  Text,
  Tooltip,
  makeStyles,
  mergeClasses,
  tokens,
} from '@fluentui/react-components';
import { AddRegular, ArrowDownloadRegular, LinkRegular, PersonRegular, PhoneRegular, PrintRegular } from '@fluentui/react-icons';
import { useEffect, useRef, useState, type ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import { getPatientById, type Patient } from '../db/ClinicDatabase';
import { loadClinicInfo, soapSections } from '../documents';
import { buttonKeys } from '../shared/buttonKeys';
import { downloadBlob } from '../shared/fileHandout';
import { PageHeader } from '../shared/PageHeader';
import type { PrescriptionItem, VisitSnapshot } from '../shared/visitRecord';
import { scrollingPageFrame } from '../shared/pageFrame';
import { formatBirthDate, genderText } from './patientDetails';
import { printVisitDocument, visitPdfFileName } from './printVisitDocument';
import { renderVisitPdf } from './renderVisitPdf';

/**
 * Windows narrower than this show the header's buttons as icons named by their text (also their
 * tooltip), so that the title and the buttons keep one line each.
 */
const NARROW_HEADER = '(max-width: 1099px)';

function useMediaQuery(query: string): boolean {
  const [matches, setMatches] = useState(() => typeof window.matchMedia === 'function' && window.matchMedia(query).matches);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const list = window.matchMedia(query);
    const update = () => setMatches(list.matches);
    update();
    list.addEventListener('change', update);
    return () => list.removeEventListener('change', update);
  }, [query]);
  return matches;
}

interface HeaderButtonProps {
  label: string;
  icon: ReactElement;
  appearance: 'outline' | 'secondary' | 'primary';
  iconOnly: boolean;
  onClick: () => void;
}

function HeaderButton({ label, icon, appearance, iconOnly, onClick }: HeaderButtonProps) {
  if (!iconOnly) {
    return (
      <Button appearance={appearance} icon={icon} onClick={onClick}>
        {label}
      </Button>
    );
  }
  return (
    <Tooltip content={label} relationship="label">
      <Button appearance={appearance} icon={icon} onClick={onClick} />
    </Tooltip>
  );
}

const useStyles = makeStyles({
  page: scrollingPageFrame,
  card: {
    width: '100%',
    boxSizing: 'border-box',
    padding: tokens.spacingVerticalL,
    flexShrink: 0,
    overflowWrap: 'anywhere',
  },
  patientRows: {
    display: 'flex',
    flexDirection: 'column',
    gap: tokens.spacingVerticalXS,
    marginTop: tokens.spacingVerticalS,
  },
  patientRow: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalS,
    padding: `${tokens.spacingVerticalS} 0`,
  },
  mutedIcon: {
    fontSize: '16px',
    color: tokens.colorNeutralForeground3,
    flexShrink: 0,
  },
  linkRow: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalXS,
    cursor: 'pointer',
    alignSelf: 'flex-start',
  },
  linkIcon: {
    fontSize: '14px',
    color: tokens.colorBrandForeground1,
    flexShrink: 0,
  },
  linkText: {
    color: tokens.colorBrandForeground1,
    textDecorationLine: 'underline',
  },
  vitals: {
    display: 'flex',
    flexWrap: 'wrap',
    gap: tokens.spacingHorizontalL,
    marginTop: tokens.spacingVerticalS,
  },
  vital: {
    display: 'flex',
    flexDirection: 'column',
    gap: '2px',
    minWidth: '80px',
  },
  muted: {
    color: tokens.colorNeutralForeground3,
  },
  soapList: {
    display: 'flex',
    flexDirection: 'column',
    gap: tokens.spacingVerticalXS,
    marginTop: tokens.spacingVerticalS,
  },
  soapBlock: {
    padding: `${tokens.spacingVerticalS} 0`,
    borderBottom: `1px solid ${tokens.colorNeutralStroke3}`,
    ':last-child': { borderBottomStyle: 'none' },
  },
  soapLabel: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalS,
  },
  letter: {
    minWidth: '24px',
    justifyContent: 'center',
  },
  preserved: {
    display: 'block',
    whiteSpace: 'pre-wrap',
  },
  indented: {
    paddingLeft: '32px',
  },
  prescriptions: {
    display: 'flex',
    flexDirection: 'column',
    paddingLeft: '32px',
  },
  prescriptionsAfterText: {
    marginTop: tokens.spacingVerticalXS,
  },
  prescription: {
    display: 'flex',
    flexDirection: 'column',
    padding: `${tokens.spacingVerticalS} 0`,
    borderBottom: `1px solid ${tokens.colorNeutralStroke3}`,
    ':last-child': { borderBottomStyle: 'none' },
  },
  directions: {
    color: tokens.colorNeutralForeground2,
    fontStyle: 'italic',
  },
  services: {
    display: 'flex',
    flexWrap: 'wrap',
    gap: tokens.spacingHorizontalS,
    marginTop: tokens.spacingVerticalS,
  },
  service: {
    display: 'flex',
    alignItems: 'baseline',
    gap: tokens.spacingHorizontalXS,
    padding: `${tokens.spacingVerticalXS} ${tokens.spacingHorizontalM}`,
    backgroundColor: tokens.colorBrandBackground2,
    border: `1px solid ${tokens.colorBrandStroke1}`,
    borderRadius: tokens.borderRadiusMedium,
    color: tokens.colorBrandForeground1,
  },
  recommendations: {
    display: 'block',
    whiteSpace: 'pre-wrap',
    marginTop: tokens.spacingVerticalS,
  },
  dialog: {
    maxWidth: '480px',
  },
  detailsGrid: {
    display: 'grid',
    gridTemplateColumns: '1fr 1fr',
    rowGap: tokens.spacingVerticalS,
    columnGap: tokens.spacingHorizontalL,
    marginTop: tokens.spacingVerticalM,
    overflowWrap: 'anywhere',
  },
  detail: {
    display: 'flex',
    flexDirection: 'column',
    gap: '2px',
  },
  allergies: {
    marginTop: tokens.spacingVerticalM,
    padding: tokens.spacingHorizontalM,
    backgroundColor: tokens.colorStatusDangerBackground1,
    borderRadius: tokens.borderRadiusMedium,
    color: tokens.colorStatusDangerForeground1,
  },
  historyLabel: {
    display: 'block',
    marginTop: tokens.spacingVerticalM,
    color: tokens.colorNeutralForeground3,
  },
  history: {
    display: 'block',
    marginTop: '4px',
    whiteSpace: 'pre-wrap',
  },
});

export interface EncounterSummaryScreenProps {
  snapshot: VisitSnapshot;
  /** Starts the next consultation. */
  onNewVisit: () => void;
}

type VitalField = 'bp' | 'heartRate' | 'temperature' | 'spo2' | 'weight';

const vitalRows: readonly { field: VitalField; unit: string }[] = [
  { field: 'bp', unit: 'mmHg' },
  { field: 'heartRate', unit: 'bpm' },
  { field: 'temperature', unit: '°C' },
  { field: 'spo2', unit: '%' },
  { field: 'weight', unit: 'kg' },
];

/** The directions line of a prescription: its instructions, else notes, else frequency · duration. */
function directionsOf(item: PrescriptionItem): string {
  if (item.instructions !== undefined) return item.instructions;
  if (item.notes !== undefined) return item.notes;
  return [item.frequency, item.duration].filter((part) => part !== undefined && part !== '').join('  ·  ');
}

/**
 * What was just recorded, from the snapshot the encounter form handed over, with the visit
 * document's download and print. The documents carry the linked patient's record as this
 * screen loads it now, never the one the form put into the snapshot.
 * Thread contract: the page's single event loop.
 */
export function EncounterSummaryScreen({ snapshot, onNewVisit }: EncounterSummaryScreenProps) {
  const { t } = useTranslation();
  const styles = useStyles();
  const narrow = useMediaQuery(NARROW_HEADER);
  const [linkedRecord, setLinkedRecord] = useState<Patient | null>(null);
  const [detailsOpen, setDetailsOpen] = useState(false);
  const linked = snapshot.linkedPatient;
  const linkedId = linked?.id;

  // Shown after a save, the screen finds the focus on nothing (the form has gone): the heading
  // of the saved visit takes it, so the next Tab reaches the summary's first control.
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    const active = document.activeElement;
    if (active === null || active === document.body) heading.current?.focus();
  }, []);

  useEffect(() => {
    setLinkedRecord(null);
    if (linkedId === undefined) return;
    let current = true;
    getPatientById(linkedId).then(
      (record) => {
        if (current) setLinkedRecord(record);
      },
      (error: unknown) => console.error('Failed to load the linked patient:', error),
    );
    return () => {
      current = false;
    };
  }, [linkedId]);

  const documentSnapshot: VisitSnapshot = { ...snapshot, fullLinkedPatient: linkedRecord };

  const download = async () => {
    try {
      const clinic = await loadClinicInfo();
      const blob = await renderVisitPdf(documentSnapshot, clinic);
      downloadBlob(blob, visitPdfFileName(snapshot));
    } catch (error) {
      console.error('Failed to download the visit document:', error);
    }
  };

  const print = () => {
    printVisitDocument(documentSnapshot).catch((error: unknown) =>
      console.error('Failed to print the visit document:', error),
    );
  };

  const shownVitals = vitalRows.filter(({ field }) => {
    const value = snapshot[field];
    return value !== undefined && value !== null && value !== '';
  });
  const prescriptions = snapshot.prescriptions;
  const soapBlocks = soapSections.filter(
    (section) => snapshot[section.key] !== '' || (section.key === 'plan' && prescriptions.length > 0),
  );
  const services = snapshot.services ?? [];
  const linkedName = linked ? `${linked.firstName} ${linked.lastName}` : '';

  return (
    <div className={styles.page}>
      <PageHeader
        titleRef={heading}
        title={t('encounter.summary.title')}
        subtitle={`${snapshot.patientName}  ·  ${snapshot.savedAt.toLocaleDateString()}`}
        actions={
          <>
            <HeaderButton
              label={t('encounter.summary.downloadPdf')}
              icon={<ArrowDownloadRegular />}
              appearance="outline"
              iconOnly={narrow}
              onClick={() => void download()}
            />
            <HeaderButton
              label={t('encounter.summary.print')}
              icon={<PrintRegular />}
              appearance="secondary"
              iconOnly={narrow}
              onClick={print}
            />
            <HeaderButton
              label={t('encounter.buttons.newEncounter')}
              icon={<AddRegular />}
              appearance="primary"
              iconOnly={narrow}
              onClick={onNewVisit}
            />
          </>
        }
      />

      <Card className={styles.card}>
        <CardHeader header={<Text weight="semibold" size={400}>{t('encounter.patientInfo')}</Text>} />
        <div className={styles.patientRows}>
          <div className={styles.patientRow}>
            <PersonRegular className={styles.mutedIcon} />
            <Text weight="semibold">{snapshot.patientName}</Text>
          </div>
          <div className={styles.patientRow}>
            <PhoneRegular className={styles.mutedIcon} />
            <Text>{snapshot.phone}</Text>
          </div>
          {linked && (
            <div
              className={styles.linkRow}
              role="button"
              tabIndex={0}
              onClick={() => setDetailsOpen(true)}
              {...buttonKeys(() => setDetailsOpen(true))}
            >
              <LinkRegular className={styles.linkIcon} />
              <Text size={200} className={styles.linkText}>
                {`${linked.firstName} ${linked.lastName} · ${linked.personalNumber}`}
              </Text>
            </div>
          )}
        </div>
      </Card>

      {shownVitals.length > 0 && (
        <Card className={styles.card}>
          <CardHeader header={<Text weight="semibold" size={400}>{t('encounter.vitals.title')}</Text>} />
          <div className={styles.vitals}>
            {shownVitals.map(({ field, unit }) => (
              <div key={field} className={styles.vital}>
                <Text size={200} className={styles.muted}>
                  {t(`encounter.vitals.${field}`)}
                </Text>
                <Text weight="semibold">{`${snapshot[field]} ${unit}`}</Text>
              </div>
            ))}
          </div>
        </Card>
      )}

      {soapBlocks.length > 0 && (
        <Card className={styles.card}>
          <CardHeader header={<Text weight="semibold" size={400}>{t('encounter.soapNotes')}</Text>} />
          <div className={styles.soapList}>
            {soapBlocks.map((section) => {
              const text = snapshot[section.key];
              return (
                <div key={section.key} className={styles.soapBlock} data-testid={`soap-${section.key}`}>
                  <div className={styles.soapLabel}>
                    <Badge appearance="filled" color={section.fluentColor} className={styles.letter}>
                      {section.letter}
                    </Badge>
                    <Text weight="semibold" size={300}>
                      {t(section.labelKey)}
                    </Text>
                  </div>
                  {text !== '' && (
                    <Text size={300} className={mergeClasses(styles.preserved, styles.indented)}>
                      {text}
                    </Text>
                  )}
                  {section.key === 'plan' && prescriptions.length > 0 && (
                    <div
                      className={mergeClasses(styles.prescriptions, text !== '' && styles.prescriptionsAfterText)}
                      role="list"
                      aria-label={t('encounter.prescriptions.title')}
                    >
                      {prescriptions.map((item, index) => {
                        const directions = directionsOf(item);
                        return (
                          <div key={index} className={styles.prescription} role="listitem">
                            <Text weight="semibold" size={300}>
                              {item.drug}
                            </Text>
                            {item.dose !== undefined && item.dose !== '' && (
                              <Text size={200} className={styles.muted}>
                                {item.dose}
                              </Text>
                            )}
                            {directions !== '' && (
                              <Text size={200} className={styles.directions}>
                                {directions}
                              </Text>
                            )}
                          </div>
                        );
                      })}
                    </div>
                  )}
                </div>
              );
            })}
          </div>
        </Card>
      )}

      {services.length > 0 && (
        <Card className={styles.card}>
          <CardHeader header={<Text weight="semibold" size={400}>{t('services.title')}</Text>} />
          <div className={styles.services}>
            {services.map((service, index) => (
              <div key={index} className={styles.service}>
                <Text size={200} weight="semibold">
                  {service.code}
                </Text>
                <Text size={200}>{service.name}</Text>
                {service.price !== 0 && (
                  <Text size={200}>
                    {'· €'}
                    <Text size={200} weight="semibold">
                      {String(service.price)}
                    </Text>
                  </Text>
                )}
              </div>
            ))}
          </div>
        </Card>
      )}

      {snapshot.recommendations !== undefined && snapshot.recommendations !== '' && (
        <Card className={styles.card}>
          <CardHeader header={<Text weight="semibold" size={400}>{t('encounter.recommendations.title')}</Text>} />
          <Text size={300} className={styles.recommendations}>
            {snapshot.recommendations}
          </Text>
        </Card>
      )}

      {linked && (
        <Dialog open={detailsOpen} onOpenChange={(_, data) => setDetailsOpen(data.open)}>
          <DialogSurface className={styles.dialog}>
            <DialogBody>
              <DialogTitle>{linkedName}</DialogTitle>
              <DialogContent>
                <div className={styles.detailsGrid}>
                  {[
                    ['patientRegistration.fields.personalNumber', linked.personalNumber] as const,
                    ['patientRegistration.fields.phone', linked.phone] as const,
                    ...(linkedRecord
                      ? ([
                          [
                            'patientRegistration.fields.dateOfBirth',
                            linkedRecord.dateOfBirth ? formatBirthDate(linkedRecord.dateOfBirth) : '',
                          ],
                          [
                            'patientRegistration.fields.gender',
                            linkedRecord.gender ? genderText(t, linkedRecord.gender) : '',
                          ],
                          ['patientRegistration.fields.bloodType', linkedRecord.bloodType ?? ''],
                          ['patientRegistration.fields.city', linkedRecord.city],
                          ['patientRegistration.fields.email', linkedRecord.email ?? ''],
                        ] as const)
                      : []),
                  ]
                    .filter(([, value], index) => index < 2 || value !== '')
                    .map(([labelKey, value]) => (
                      <div key={labelKey} className={styles.detail}>
                        <Text size={200} className={styles.muted}>
                          {t(labelKey)}
                        </Text>
                        <Text weight="semibold">{value}</Text>
                      </div>
                    ))}
                </div>
                {linkedRecord?.allergies && (
                  <div className={styles.allergies}>
                    <Text size={200} weight="semibold">
                      {`⚠ ${t('patientRegistration.fields.allergies')}: ${linkedRecord.allergies}`}
                    </Text>
                  </div>
                )}
                {linkedRecord?.medicalHistory && (
                  <>
                    <Text size={200} className={styles.historyLabel}>
                      {t('patientRegistration.fields.medicalHistory')}
                    </Text>
                    <Text size={300} className={styles.history}>
                      {linkedRecord.medicalHistory}
                    </Text>
                  </>
                )}
              </DialogContent>
              <DialogActions>
                <Button appearance="primary" onClick={() => setDetailsOpen(false)}>
                  {t('scheduleVisit.buttons.close')}
                </Button>
              </DialogActions>
            </DialogBody>
          </DialogSurface>
        </Dialog>
      )}
    </div>
  );
}
