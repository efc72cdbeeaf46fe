import {
  Badge,
  Button,
  Card,
  CardHeader,
  Dialog,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  Divider,
  Field,
  Input,
  Text,
  Textarea,
  makeStyles,
  tokens,
} from '@fluentui/react-components';
import { DismissRegular, LinkRegular, PersonAddRegular, PersonRegular, PhoneRegular } from '@fluentui/react-icons';
import { useEffect, useId, useRef, useState, type ComponentType, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import {
  getPatientById,
  getPatientByPhone,
  initDatabase,
  recordDrugUsage,
  saveEncounter,
  type NewEncounter,
  type Patient,
  type PatientFormValues,
  type PatientSummary,
} from '../db/ClinicDatabase';
import { soapSections, type SoapKey } from '../documents';
import { focusAtFault } from '../shared/focusAtFault';
import { showMessage } from '../shared/showMessage';
import { PageHeader } from '../shared/PageHeader';
import { UNLINK_BUTTON, useFocusFollowsLink } from '../shared/linkFocus';
import { PatientSearchBox } from '../shared/PatientSearchBox';
import { PhoneInput } from '../shared/PhoneInput';
import type { InitialPatient } from '../shared/screenContracts';
import type { PrescriptionItem, VisitSnapshot } from '../shared/visitRecord';
import {
  measuredVitals,
  readMeasuredVitals,
  vitalInputProps,
  vitalProblemKey,
  type MeasuredVital,
  type VitalProblem,
} from '../shared/vitalSigns';
import { formatBirthDate, genderText } from './patientDetails';
import { PrescriptionEditor, type PrescriptionEditorHandle } from './PrescriptionEditor';

const PHONE_LOOKUP_DELAY_MS = 400;

const useStyles = makeStyles({
  page: {
    // A focus starting point only, never a visible stop.
    outlineStyle: 'none',
    boxSizing: 'border-box',
    width: '100%',
    height: 'calc(100vh - 48px)',
    overflowY: 'auto',
    padding: `${tokens.spacingVerticalL} ${tokens.spacingHorizontalXL}`,
    display: 'flex',
    flexDirection: 'column',
    gap: tokens.spacingVerticalL,
  },
  form: {
    width: '100%',
    display: 'flex',
    flexDirection: 'column',
    gap: tokens.spacingVerticalL,
  },
  card: {
    width: '100%',
    boxSizing: 'border-box',
    padding: tokens.spacingVerticalL,
    flexShrink: 0,
  },
  linkedPanel: {
    backgroundColor: tokens.colorBrandBackground2,
    border: `1px solid ${tokens.colorBrandStroke1}`,
    borderRadius: tokens.borderRadiusMedium,
    padding: `${tokens.spacingVerticalS} ${tokens.spacingHorizontalM}`,
    marginTop: tokens.spacingVerticalM,
    display: 'flex',
    flexDirection: 'column',
    gap: tokens.spacingVerticalXS,
    overflowWrap: 'anywhere',
  },
  linkedName: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalS,
  },
  linkedNameText: {
    flexGrow: 1,
    minWidth: 0,
  },
  brandIcon: {
    color: tokens.colorBrandForeground1,
    flexShrink: 0,
  },
  muted: {
    color: tokens.colorNeutralForeground3,
  },
  allergies: {
    color: tokens.colorStatusDangerForeground1,
    fontWeight: 600,
  },
  history: {
    color: tokens.colorNeutralForeground2,
    whiteSpace: 'pre-wrap',
  },
  twoColumns: {
    display: 'grid',
    gridTemplateColumns: '1fr 1fr',
    gap: tokens.spacingHorizontalM,
    marginTop: tokens.spacingVerticalM,
    '@media (max-width: 768px)': { gridTemplateColumns: '1fr' },
  },
  vitalsDivider: {
    marginTop: tokens.spacingVerticalL,
  },
  vitalsHeading: {
    display: 'block',
    marginTop: tokens.spacingVerticalM,
    color: tokens.colorNeutralForeground2,
  },
  vitalsGrid: {
    display: 'grid',
    gridTemplateColumns: 'repeat(5, minmax(0, 1fr))',
    gap: tokens.spacingHorizontalM,
    marginTop: tokens.spacingVerticalM,
    '@media (max-width: 768px)': { gridTemplateColumns: 'repeat(2, minmax(0, 1fr))' },
  },
  fieldInput: {
    minWidth: 0,
  },
  soapList: {
    display: 'flex',
    flexDirection: 'column',
    gap: tokens.spacingVerticalM,
    marginTop: tokens.spacingVerticalL,
  },
  soapBlock: {
    display: 'flex',
    flexDirection: 'column',
    gap: tokens.spacingVerticalXS,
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
  textarea: {
    width: '100%',
  },
  recommendations: {
    marginTop: tokens.spacingVerticalM,
    width: '100%',
  },
  buttons: {
    display: 'flex',
    justifyContent: 'flex-end',
    flexWrap: 'wrap',
    gap: tokens.spacingHorizontalM,
    marginTop: tokens.spacingVerticalL,
  },
  dialog: {
    maxWidth: '640px',
    width: '90vw',
  },
  dialogContent: {
    maxHeight: '70vh',
    overflowY: 'auto',
  },
});

/** The patient form the new-patient dialog holds; `App` hands it in (screens compose there). */
export interface NewPatientFormProps {
  onSuccess: (patientId: number, values: PatientFormValues) => void;
  onCancel: () => void;
}

export interface NewEncounterScreenProps {
  /** A patient to preset, read once when the screen mounts. */
  initialPatient: InitialPatient | null;
  /** Called once after a successful save. */
  onSaved: (snapshot: VisitSnapshot) => void;
  NewPatientForm: ComponentType<NewPatientFormProps>;
}

type SoapTexts = Record<SoapKey, string>;
export const emptySoap: SoapTexts = { subjective: '', objective: '', assessment: '', plan: '' };

type Vitals = Record<'bp' | MeasuredVital, string>;
const noVitals: Vitals = { bp: '', heartRate: '', temperature: '', spo2: '', weight: '' };

const summaryOf = (patient: Patient): PatientSummary => ({
  id: patient.id,
  firstName: patient.firstName,
  lastName: patient.lastName,
  phone: patient.phone,
  personalNumber: patient.personalNumber,
});

/** The stored prescriptions text: compact JSON, keys drug, dose, instructions in that order. */
function prescriptionsJson(items: readonly PrescriptionItem[]): string {
  return JSON.stringify(
    items.map(({ drug, dose, instructions }) =>
      instructions === undefined ? { drug, dose: dose ?? '' } : { drug, dose: dose ?? '', instructions },
    ),
  );
}

/**
 * The form on which the doctor records one consultation: who the patient is (typed, or linked
 * by search, by registering, by phone or from a booked visit), vital signs, SOAP notes,
 * prescriptions and recommendations. A save stores one encounter and hands what was recorded
 * to `onSaved`; a failed save keeps every field.
 * Thread contract: the page's single event loop.
 */
export function NewEncounterScreen({ initialPatient, onSaved, NewPatientForm }: NewEncounterScreenProps) {
  const { t } = useTranslation();
  const styles = useStyles();
  const ids = useId();
  const [linkedPatient, setLinkedPatient] = useState<PatientSummary | null>(null);
  const [fullLinkedPatient, setFullLinkedPatient] = useState<Patient | null>(null);
  const [newPatientOpen, setNewPatientOpen] = useState(false);
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [soap, setSoap] = useState<SoapTexts>(emptySoap);
  const [prescriptions, setPrescriptions] = useState<PrescriptionItem[]>([]);
  const [recommendations, setRecommendations] = useState('');
  const [vitals, setVitals] = useState<Vitals>(noVitals);
  const [vitalProblems, setVitalProblems] = useState<Partial<Record<MeasuredVital, VitalProblem>>>({});
  const [submitted, setSubmitted] = useState(false);
  const [saving, setSaving] = useState(false);
  const editor = useRef<PrescriptionEditorHandle>(null);
  const vitalInputs = useRef<Partial<Record<MeasuredVital, HTMLInputElement | null>>>({});
  const nameInput = useRef<HTMLInputElement>(null);
  const phoneInput = useRef<HTMLInputElement>(null);
  const saveButton = useRef<HTMLButtonElement>(null);
  // A second Enter can arrive before the disabled button has been rendered.
  const savingNow = useRef(false);
  // Every change of the link raises it; an answer that started under an older link is dropped,
  // so a late look-up or record never overrides a newer link or sits beside another patient.
  const linkGeneration = useRef(0);
  const phoneLookup = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // Counts the phone field's changes: an answer for a phone the user has typed on from is
  // dropped, so it never replaces what was typed since.
  const phoneChanges = useRef(0);

  const linkPatient = (patient: PatientSummary, full: Patient | null, fillFields: boolean) => {
    const generation = ++linkGeneration.current;
    setLinkedPatient(patient);
    setFullLinkedPatient(full);
    if (fillFields) {
      setName(`${patient.firstName} ${patient.lastName}`);
      setPhone(patient.phone);
    }
    if (full !== null) return;
    getPatientById(patient.id).then(
      (record) => {
        if (linkGeneration.current === generation) setFullLinkedPatient(record);
      },
      (error: unknown) => console.error('Failed to load the linked patient:', error),
    );
  };

  /** Links the patient whose record `load` answers, if the link did not change meanwhile. */
  const linkLoadedRecord = (load: Promise<Patient | null>, fillFields: boolean) => {
    const generation = linkGeneration.current;
    load.then(
      (record) => {
        if (record !== null && linkGeneration.current === generation) linkPatient(summaryOf(record), record, fillFields);
      },
      (error: unknown) => console.error('Failed to load the patient:', error),
    );
  };

  const unlink = () => {
    linkGeneration.current++;
    setLinkedPatient(null);
    setFullLinkedPatient(null);
  };

  // Opened from a dialog or a hub card that has gone, the screen finds the focus on nothing, and
  // the web view would start Tab from where that control stood. The screen's top becomes the
  // starting point, so the first Tab reaches the form's first control.
  const page = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const active = document.activeElement;
    if (active === null || active === document.body) page.current?.focus({ preventScroll: true });
  }, []);
  const focusFollowsLink = useFocusFollowsLink(linkedPatient !== null, page);

  useEffect(() => {
    initDatabase().catch((error: unknown) => console.error('Failed to initialize the database:', error));
    if (initialPatient) {
      setName(initialPatient.patientName);
      setPhone(initialPatient.phone);
      if (initialPatient.patientId !== undefined) linkLoadedRecord(getPatientById(initialPatient.patientId), false);
    }
    return () => clearTimeout(phoneLookup.current);
    // The preset is read once, at mount.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onPhoneChange = (value: string, typed: string) => {
    setPhone(value);
    clearTimeout(phoneLookup.current);
    phoneLookup.current = undefined;
    const change = ++phoneChanges.current;
    const lookedUp = typed.trim();
    if (lookedUp === '') return;
    const generation = linkGeneration.current;
    phoneLookup.current = setTimeout(() => {
      phoneLookup.current = undefined;
      getPatientByPhone(lookedUp).then(
        (patient) => {
          const current = linkGeneration.current === generation && phoneChanges.current === change;
          if (patient !== null && current) linkPatient(patient, null, true);
        },
        (error: unknown) => console.error('Phone look-up failed:', error),
      );
    }, PHONE_LOOKUP_DELAY_MS);
  };

  const removeLink = () => {
    focusFollowsLink();
    unlink();
    setName('');
    setPhone('');
  };

  const reset = () => {
    setSubmitted(false);
    unlink();
    setName('');
    setPhone('');
    setSoap(emptySoap);
    setPrescriptions([]);
    setRecommendations('');
    setVitals(noVitals);
    setVitalProblems({});
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (savingNow.current) return;
    setSubmitted(true);
    const vitalsRead = readMeasuredVitals(vitals);
    setVitalProblems(vitalsRead.problems);
    // The first field at fault, in reading order, takes the focus; nothing is stored.
    if (name === '' || phone === '' || vitalsRead.firstAtFault) {
      focusAtFault(
        name === ''
          ? nameInput.current
          : phone === ''
            ? phoneInput.current
            : vitalsRead.firstAtFault && vitalInputs.current[vitalsRead.firstAtFault],
      );
      return;
    }

    savingNow.current = true;
    setSaving(true);
    try {
      const pending = editor.current?.getPending() ?? null;
      const items = pending ? [...prescriptions, pending] : prescriptions;
      if (pending) await recordDrugUsage(pending.drug);

      const trimmedRecommendations = recommendations.trim();
      const measured = vitalsRead.values;
      // A field that is not filled in is absent, never null or "".
      const encounter: NewEncounter = {
        ...(linkedPatient ? { patientId: linkedPatient.id } : {}),
        patientName: name,
        phone,
        subjective: soap.subjective,
        objective: soap.objective,
        assessment: soap.assessment,
        plan: soap.plan,
        ...(items.length > 0 ? { prescriptions: prescriptionsJson(items) } : {}),
        ...(trimmedRecommendations !== '' ? { recommendations: trimmedRecommendations } : {}),
        ...(vitals.bp !== '' ? { bp: vitals.bp } : {}),
        ...measured,
      };
      await saveEncounter(encounter);
      const snapshot: VisitSnapshot = {
        patientName: name,
        phone,
        linkedPatient,
        fullLinkedPatient,
        ...soap,
        prescriptions: items,
        ...(trimmedRecommendations !== '' ? { recommendations: trimmedRecommendations } : {}),
        services: [],
        savedAt: new Date(),
        ...(vitals.bp !== '' ? { bp: vitals.bp } : {}),
        ...measured,
      };
      onSaved(snapshot);
    } catch (error) {
      console.error('Failed to save encounter:', error);
      // Every field stays; the user tries again from the button.
      showMessage(t('encounter.messages.error'), () => saveButton.current);
    } finally {
      savingNow.current = false;
      setSaving(false);
    }
  };

  const required = (value: string) => (submitted && value === '' ? t('encounter.required') : undefined);

  const detailsLine = linkedPatient
    ? [
        linkedPatient.personalNumber,
        linkedPatient.phone,
        ...(fullLinkedPatient
          ? [
              fullLinkedPatient.dateOfBirth ? formatBirthDate(fullLinkedPatient.dateOfBirth) : '',
              fullLinkedPatient.gender ? genderText(t, fullLinkedPatient.gender) : '',
              fullLinkedPatient.bloodType ?? '',
            ].filter((part) => part !== '')
          : []),
      ].join(' · ')
    : '';
  const contactLine = fullLinkedPatient
    ? [fullLinkedPatient.city, fullLinkedPatient.email ?? ''].filter((part) => part !== '').join('  ·  ')
    : '';

  return (
    <div className={styles.page} ref={page} tabIndex={-1}>
      <PageHeader title={t('encounter.title')} subtitle={t('encounter.subtitle')} />
      <form className={styles.form} onSubmit={submit} noValidate>
        <Card className={styles.card}>
          <CardHeader header={<Text weight="semibold" size={500}>{t('encounter.patientInfo')}</Text>} />
          {linkedPatient ? (
            <div className={styles.linkedPanel} data-testid="linked-patient">
              <div className={styles.linkedName}>
                <LinkRegular className={styles.brandIcon} />
                <Text weight="semibold" className={styles.linkedNameText}>
                  {`${linkedPatient.firstName} ${linkedPatient.lastName}`}
                </Text>
                <Button
                  appearance="subtle"
                  size="small"
                  icon={<DismissRegular />}
                  aria-label={`${linkedPatient.firstName} ${linkedPatient.lastName}`}
                  {...UNLINK_BUTTON}
                  onClick={removeLink}
                />
              </div>
              <Text size={200} className={styles.muted}>
                {detailsLine}
              </Text>
              {contactLine !== '' && (
                <Text size={200} className={styles.muted}>
                  {contactLine}
                </Text>
              )}
              {fullLinkedPatient?.allergies && (
                <Text size={200} className={styles.allergies}>
                  {`⚠ ${t('patientRegistration.fields.allergies')}: ${fullLinkedPatient.allergies}`}
                </Text>
              )}
              {fullLinkedPatient?.medicalHistory && (
                <Text size={200} className={styles.history}>
                  {`${t('patientRegistration.fields.medicalHistory')}: ${fullLinkedPatient.medicalHistory}`}
                </Text>
              )}
            </div>
          ) : (
            <PatientSearchBox
              label={t('encounter.fields.linkPatient')}
              hint={t('encounter.fields.linkPatientHint')}
              placeholder={t('encounter.fields.linkPatientPlaceholder')}
              onSelect={(patient) => {
                focusFollowsLink();
                linkPatient(patient, null, true);
              }}
              besideInput={
                <Button appearance="secondary" icon={<PersonAddRegular />} onClick={() => setNewPatientOpen(true)}>
                  {t('encounter.addNewPatient')}
                </Button>
              }
              listZIndex={100}
              listShadow={tokens.shadow8}
              listMaxHeight={220}
            />
          )}
          <div className={styles.twoColumns}>
            <Field label={t('encounter.fields.name')} required validationMessage={required(name)}>
              <Input
                ref={nameInput}
                className={styles.fieldInput}
                contentBefore={<PersonRegular />}
                placeholder={t('encounter.fields.namePlaceholder')}
                value={name}
                disabled={linkedPatient !== null}
                onChange={(_, data) => setName(data.value)}
              />
            </Field>
            <Field label={t('encounter.fields.phone')} required validationMessage={required(phone)}>
              <PhoneInput
                ref={phoneInput}
                className={styles.fieldInput}
                contentBefore={<PhoneRegular />}
                placeholder={t('encounter.fields.phonePlaceholder')}
                value={phone}
                disabled={linkedPatient !== null}
                onChange={(_, data) => onPhoneChange(data.value, data.typed)}
              />
            </Field>
          </div>
          <Divider className={styles.vitalsDivider} />
          <Text size={300} weight="semibold" className={styles.vitalsHeading}>
            {t('encounter.vitals.title')}
          </Text>
          <div className={styles.vitalsGrid}>
            <Field label={t('encounter.vitals.bp')}>
              <Input
                className={styles.fieldInput}
                placeholder={t('encounter.vitals.bpPlaceholder')}
                value={vitals.bp}
                onChange={(_, data) => setVitals((current) => ({ ...current, bp: data.value }))}
              />
            </Field>
            {measuredVitals.map(({ name: vital, unit }) => (
              <Field
                key={vital}
                label={t(`encounter.vitals.${vital}`)}
                validationMessage={vitalProblems[vital] && t(vitalProblemKey[vitalProblems[vital]])}
              >
                <Input
                  ref={(input) => {
                    vitalInputs.current[vital] = input;
                  }}
                  className={styles.fieldInput}
                  {...vitalInputProps}
                  placeholder={t(`encounter.vitals.${vital}Placeholder`)}
                  contentAfter={<Text size={100}>{unit}</Text>}
                  value={vitals[vital]}
                  onChange={(_, data) => {
                    setVitals((current) => ({ ...current, [vital]: data.value }));
                    setVitalProblems(({ [vital]: _solved, ...others }) => others);
                  }}
                />
              </Field>
            ))}
          </div>
        </Card>

        <Card className={styles.card}>
          <CardHeader header={<Text weight="semibold" size={500}>{t('encounter.soapNotes')}</Text>} />
          <div className={styles.soapList}>
            {soapSections.map((section) => (
              <div key={section.key} className={styles.soapBlock}>
                <div className={styles.soapLabel}>
                  <Badge appearance="filled" color={section.fluentColor} className={styles.letter}>
                    {section.letter}
                  </Badge>
                  <Text weight="semibold" id={`${ids}-${section.key}-label`}>
                    {t(section.labelKey)}
                  </Text>
                </div>
                <Text size={200} className={styles.muted} id={`${ids}-${section.key}-hint`}>
                  {t(section.hintKey)}
                </Text>
                <Textarea
                  className={styles.textarea}
                  rows={3}
                  resize="vertical"
                  aria-labelledby={`${ids}-${section.key}-label`}
                  aria-describedby={`${ids}-${section.key}-hint`}
                  placeholder={t(section.placeholderKey)}
                  value={soap[section.key]}
                  onChange={(_, data) => setSoap((current) => ({ ...current, [section.key]: data.value }))}
                />
                {section.key === 'plan' && (
                  <PrescriptionEditor ref={editor} value={prescriptions} onChange={setPrescriptions} />
                )}
              </div>
            ))}
          </div>
        </Card>

        <Card className={styles.card}>
          <CardHeader
            header={<Text weight="semibold" size={500} id={`${ids}-recommendations`}>{t('encounter.recommendations.title')}</Text>}
          />
          <Textarea
            className={styles.recommendations}
            rows={4}
            resize="vertical"
            aria-labelledby={`${ids}-recommendations`}
            placeholder={t('encounter.recommendations.placeholder')}
            value={recommendations}
            onChange={(_, data) => setRecommendations(data.value)}
          />
        </Card>

        <Card className={styles.card}>
          <div className={styles.buttons}>
            <Button appearance="secondary" type="button" disabled={saving} onClick={reset}>
              {t('encounter.buttons.reset')}
            </Button>
            <Button ref={saveButton} appearance="primary" type="submit" disabled={saving}>
              {saving ? t('encounter.buttons.saving') : t('encounter.buttons.save')}
            </Button>
          </div>
        </Card>
      </form>
      {/* Outside the form: the dialog's own submit must not reach the encounter's. */}
      <Dialog open={newPatientOpen} onOpenChange={(_, data) => setNewPatientOpen(data.open)}>
        <DialogSurface className={styles.dialog}>
          <DialogBody>
            <DialogTitle>{t('patientRegistration.title')}</DialogTitle>
            <DialogContent className={styles.dialogContent}>
              <NewPatientForm
                onSuccess={(patientId) => {
                  setNewPatientOpen(false);
                  linkLoadedRecord(getPatientById(patientId), true);
                }}
                onCancel={() => setNewPatientOpen(false)}
              />
            </DialogContent>
          </DialogBody>
        </DialogSurface>
      </Dialog>
    </div>
  );
}
