import {
  Button,
  Dialog,
  DialogActions,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  Field,
  Input,
  Select,
  Text,
  tokens,
} from '@fluentui/react-components';
import {
  AddRegular,
  ClockRegular,
  DismissRegular,
  LinkRegular,
  PersonRegular,
  PhoneRegular,
} from '@fluentui/react-icons';
import { useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { scheduleVisit, type NewVisit, type PatientSummary } from '../db/ClinicDatabase';
import { UNLINK_BUTTON, useFocusFollowsLink } from '../shared/linkFocus';
import { PatientSearchBox } from '../shared/PatientSearchBox';
import { PhoneInput } from '../shared/PhoneInput';
import { focusAtFault } from '../shared/focusAtFault';
import { showMessage } from '../shared/showMessage';
import { trackEvent } from '../shared/usageEvents';
import {
  measuredVitals,
  readMeasuredVitals,
  vitalInputProps,
  vitalProblemKey,
  type MeasuredVital,
  type VitalProblem,
} from '../shared/vitalSigns';
import { useScheduleStyles } from './useScheduleStyles';
import { formatTimeRange, toDateKey } from './week';

const visitDurations = [15, 30, 45, 60, 90, 120] as const;

type VitalName = 'bp' | MeasuredVital;
type Vitals = Record<VitalName, string>;
const noVitals: Vitals = { bp: '', heartRate: '', temperature: '', spo2: '', weight: '' };

export interface BookingRequest {
  /** The day the visit is for; only its local calendar date counts. */
  day: Date;
  /** The slot's start, HH:MM. */
  slotLabel: string;
}

export interface VisitBookingDialogProps {
  open: boolean;
  /** The slot of the current opening; the form starts afresh for each opening. */
  request: BookingRequest;
  /** Increases with every opening, so a new opening never sees what the last one entered. */
  opening: number;
  onOpenChange: (open: boolean) => void;
  /** The screen's reload of its week and upcoming list, awaited after a stored booking. */
  refresh: () => Promise<void>;
}

/** Books one visit for a slot of the schedule. */
export function VisitBookingDialog({ open, request, opening, onOpenChange, refresh }: VisitBookingDialogProps) {
  const styles = useScheduleStyles();
  return (
    <Dialog open={open} modalType="modal" onOpenChange={(_, data) => onOpenChange(data.open)}>
      <DialogSurface className={styles.bookingDialog}>
        <BookingForm key={opening} request={request} onClose={() => onOpenChange(false)} refresh={refresh} />
      </DialogSurface>
    </Dialog>
  );
}

interface BookingFormProps {
  request: BookingRequest;
  onClose: () => void;
  refresh: () => Promise<void>;
}

function BookingForm({ request, onClose, refresh }: BookingFormProps) {
  const { t } = useTranslation();
  const styles = useScheduleStyles();
  const date = toDateKey(request.day);
  const time = request.slotLabel;
  const start = `${date}T${time}`;
  const [duration, setDuration] = useState<number>(15);
  const [linked, setLinked] = useState<PatientSummary | null>(null);
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [vitals, setVitals] = useState<Vitals>(noVitals);
  const [vitalProblems, setVitalProblems] = useState<Partial<Record<MeasuredVital, VitalProblem>>>({});
  const [submitted, setSubmitted] = useState(false);
  const [saving, setSaving] = useState(false);
  // A second Enter can arrive before the disabled button has been rendered.
  const savingNow = useRef(false);

  const content = useRef<HTMLDivElement>(null);
  const nameInput = useRef<HTMLInputElement>(null);
  const phoneInput = useRef<HTMLInputElement>(null);
  const vitalInputs = useRef<Partial<Record<MeasuredVital, HTMLInputElement | null>>>({});
  const submitButton = useRef<HTMLButtonElement>(null);
  const focusFollowsLink = useFocusFollowsLink(linked !== null, content);

  const link = (patient: PatientSummary) => {
    focusFollowsLink();
    setLinked(patient);
    setName(`${patient.firstName} ${patient.lastName}`);
    setPhone(patient.phone);
  };
  const unlink = () => {
    focusFollowsLink();
    setLinked(null);
    setName('');
    setPhone('');
  };
  const setVital = (vital: VitalName, value: string) => {
    setVitals((current) => ({ ...current, [vital]: value }));
    // A refusal leaves with the change; the next submit reads the field again.
    setVitalProblems(({ [vital as MeasuredVital]: _changed, ...others }) => others);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (savingNow.current) return;
    setSubmitted(true);
    const measured = readMeasuredVitals(vitals);
    setVitalProblems(measured.problems);
    // The first field at fault, in reading order, takes the focus; nothing is stored.
    if (name === '' || phone === '' || measured.firstAtFault) {
      focusAtFault(
        name === ''
          ? nameInput.current
          : phone === ''
            ? phoneInput.current
            : measured.firstAtFault && vitalInputs.current[measured.firstAtFault],
      );
      return;
    }

    const visit: NewVisit = {
      patientName: name,
      phone,
      scheduledAt: start,
      durationMinutes: duration,
    };
    if (linked) visit.patientId = linked.id;
    if (vitals.bp !== '') visit.bp = vitals.bp;
    Object.assign(visit, measured.values);

    savingNow.current = true;
    setSaving(true);
    try {
      try {
        await scheduleVisit(visit);
      } catch (error) {
        console.error('Failed to schedule the visit:', error);
        // Everything entered stays; the user tries again from the button.
        showMessage(t('scheduleVisit.messages.error'), () => submitButton.current);
        return;
      }
      void trackEvent('visit_scheduled', { linked_patient: linked ? 1 : 0 });
      onClose();
      // The visit is stored: a failed reload must not read as a failed booking, or the user
      // books it a second time.
      try {
        await refresh();
      } catch (error) {
        console.error('Failed to reload the schedule after a booking:', error);
      }
    } finally {
      savingNow.current = false;
      setSaving(false);
    }
  };

  const required = (value: string) => (submitted && value === '' ? t('scheduleVisit.required') : undefined);
  const range = formatTimeRange(start, duration);

  return (
    <form onSubmit={submit} noValidate>
      <DialogBody>
        <DialogTitle>{t('scheduleVisit.newVisitFor', { date: `${date} ${time}` })}</DialogTitle>
        <DialogContent ref={content}>
          {linked ? (
            <div className={styles.linkedPatient}>
              <div className={styles.linkedPatientInfo}>
                <LinkRegular className={styles.brandIcon} />
                <Text weight="semibold">{name}</Text>
                <Text size={200} className={styles.mutedText}>
                  {linked.phone} · {linked.personalNumber}
                </Text>
              </div>
              <Button
                appearance="subtle"
                size="small"
                icon={<DismissRegular />}
                aria-label={name}
                {...UNLINK_BUTTON}
                onClick={unlink}
              />
            </div>
          ) : (
            <PatientSearchBox
              label={t('scheduleVisit.fields.linkPatient')}
              hint={t('scheduleVisit.fields.linkPatientHint')}
              placeholder={t('scheduleVisit.fields.linkPatientPlaceholder')}
              onSelect={link}
              listZIndex={200}
              listShadow={tokens.shadow16}
              listMaxHeight={200}
            />
          )}

          <div className={styles.formGrid}>
            <Field label={t('scheduleVisit.fields.name')} required validationMessage={required(name)}>
              <Input
                ref={nameInput}
                className={styles.fieldInput}
                contentBefore={<PersonRegular />}
                placeholder={t('scheduleVisit.fields.namePlaceholder')}
                value={name}
                disabled={linked !== null}
                onChange={(_, data) => setName(data.value)}
              />
            </Field>
            <Field label={t('scheduleVisit.fields.phone')} required validationMessage={required(phone)}>
              <PhoneInput
                ref={phoneInput}
                className={styles.fieldInput}
                contentBefore={<PhoneRegular />}
                placeholder={t('scheduleVisit.fields.phonePlaceholder')}
                value={phone}
                disabled={linked !== null}
                onChange={(_, data) => setPhone(data.value)}
              />
            </Field>
          </div>

          <div className={styles.timeRangeDisplay}>
            <ClockRegular fontSize={16} className={styles.mutedIcon} />
            <Text size={300} weight="semibold" className={styles.timeRangeText}>
              {range}
            </Text>
            <Select
              className={styles.durationSelect}
              aria-label={range}
              value={String(duration)}
              onChange={(_, data) => setDuration(Number(data.value))}
            >
              {visitDurations.map((minutes) => (
                <option key={minutes} value={minutes}>
                  {minutes} min
                </option>
              ))}
            </Select>
          </div>

          <Text size={200} weight="semibold" className={styles.vitalsLabel}>
            {t('scheduleVisit.fields.vitals')}
          </Text>
          <div className={styles.vitalsGrid}>
            <Field label={t('scheduleVisit.fields.bp')}>
              <Input
                className={styles.fieldInput}
                placeholder={t('scheduleVisit.fields.bpPlaceholder')}
                value={vitals.bp}
                onChange={(_, data) => setVital('bp', data.value)}
              />
            </Field>
            {measuredVitals.map(({ name: vital, unit }) => (
              <Field
                key={vital}
                label={t(`scheduleVisit.fields.${vital}`)}
                validationMessage={vitalProblems[vital] && t(vitalProblemKey[vitalProblems[vital]])}
              >
                <Input
                  ref={(input) => {
                    vitalInputs.current[vital] = input;
                  }}
                  className={styles.fieldInput}
                  {...vitalInputProps}
                  placeholder={t(`scheduleVisit.fields.${vital}Placeholder`)}
                  contentAfter={<Text size={100}>{unit}</Text>}
                  value={vitals[vital]}
                  onChange={(_, data) => setVital(vital, data.value)}
                />
              </Field>
            ))}
          </div>
        </DialogContent>
        <DialogActions>
          <Button appearance="secondary" onClick={onClose}>
            {t('scheduleVisit.buttons.cancel')}
          </Button>
          <Button ref={submitButton} appearance="primary" type="submit" icon={<AddRegular />} disabled={saving}>
            {saving ? t('scheduleVisit.buttons.scheduling') : t('scheduleVisit.buttons.schedule')}
          </Button>
        </DialogActions>
      </DialogBody>
    </form>
  );
}
