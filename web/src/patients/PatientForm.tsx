import {
  Button,
  Dropdown,
  Field,
  Input,
  Option,
  Radio,
  RadioGroup,
  Text,
  Textarea,
  makeStyles,
  tokens,
} from '@fluentui/react-components';
import { CalendarRegular, MailRegular, PersonRegular, PhoneRegular } from '@fluentui/react-icons';
import { useEffect, useRef, useState, type ChangeEvent, type FormEvent, type JSX } from 'react';
import { useTranslation } from 'react-i18next';
import { addPatient, initDatabase, type PatientFormValues } from '../db/ClinicDatabase';
import { DateInput } from '../shared/DateInput';
import { focusAtFault } from '../shared/focusAtFault';
import { focusWhenReady, showMessage } from '../shared/showMessage';
import { PhoneInput } from '../shared/PhoneInput';
import { birthDateProblem, birthDateProblemKey } from './birthDate';

export type { PatientFormValues };

export const emptyPatientForm: PatientFormValues = {
  firstName: '',
  lastName: '',
  personalNumber: '',
  dateOfBirth: '',
  gender: '',
  email: '',
  phone: '',
  city: '',
  bloodType: '',
  allergies: '',
  medicalHistory: '',
};

export const bloodTypes = ['A+', 'A-', 'B+', 'B-', 'AB+', 'AB-', 'O+', 'O-'] as const;

const REQUIRED_FIELDS = ['firstName', 'lastName', 'personalNumber', 'dateOfBirth', 'gender', 'phone', 'city'] as const;
type RequiredField = (typeof REQUIRED_FIELDS)[number];
/** The fields a submit checks, in the order they are laid out: the first at fault gets the focus. */
const CHECKED_FIELDS = [
  'firstName',
  'lastName',
  'personalNumber',
  'dateOfBirth',
  'gender',
  'phone',
  'city',
  'email',
] as const satisfies readonly (RequiredField | 'email')[];
type CheckedField = (typeof CHECKED_FIELDS)[number];

const GENDERS = ['male', 'female', 'other'] as const;

/** The failure's text: the shell sends plain texts, other callers may throw error objects. */
function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

const usePatientFormStyles = makeStyles({
  sectionLabel: {
    display: 'block',
    marginTop: tokens.spacingVerticalL,
    marginBottom: tokens.spacingVerticalXS,
    paddingBottom: tokens.spacingVerticalXS,
    borderBottom: `1px solid ${tokens.colorNeutralStroke2}`,
  },
  grid: {
    display: 'grid',
    gridTemplateColumns: '1fr 1fr',
    gap: tokens.spacingVerticalM,
    marginTop: tokens.spacingVerticalM,
    '@media (max-width: 640px)': {
      gridTemplateColumns: '1fr',
    },
  },
  fullWidth: {
    gridColumn: '1 / -1',
  },
  buttons: {
    display: 'flex',
    gap: tokens.spacingHorizontalM,
    justifyContent: 'flex-end',
    marginTop: tokens.spacingVerticalL,
  },
});

export interface PatientFormProps {
  /** Called once per registration, after the form was cleared, with the values as submitted. */
  onSuccess: (patientId: number, values: PatientFormValues) => void;
  /** When given, the secondary button closes the surrounding dialog instead of clearing. */
  onCancel?: () => void;
}

/**
 * The form through which a patient enters the clinic database. It checks every value itself
 * (the web view shows no message of its own): a refused submit shows each field's message
 * under the field, in the interface language, and focuses the first field at fault.
 */
export function PatientForm({ onSuccess, onCancel }: PatientFormProps) {
  const styles = usePatientFormStyles();
  const { t } = useTranslation();
  const [values, setValues] = useState<PatientFormValues>(emptyPatientForm);
  const [submitted, setSubmitted] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  // The e-mail input's own type check, read at each change: the web view's rule of an address.
  const [emailMismatch, setEmailMismatch] = useState(false);
  const controls = useRef<Partial<Record<CheckedField, HTMLElement | null>>>({});
  const submitButton = useRef<HTMLButtonElement>(null);
  const controlRef = (field: CheckedField) => (element: HTMLElement | null) => {
    controls.current[field] = element;
  };

  useEffect(() => {
    initDatabase().catch((error: unknown) => console.error('Failed to initialize the database:', error));
  }, []);

  const setField = (field: keyof PatientFormValues, value: string) =>
    setValues((current) => ({ ...current, [field]: value }));

  /** The message a field is refused with, or null when its value may be stored. */
  const problemOf = (field: CheckedField): string | null => {
    if (field === 'email') return emailMismatch ? t('patientRegistration.invalidEmail') : null;
    if (values[field] === '') return t('patientRegistration.required');
    if (field !== 'dateOfBirth') return null;
    const problem = birthDateProblem(values.dateOfBirth);
    return problem === null ? null : t(birthDateProblemKey[problem]);
  };
  // Shown from the first submit on and worked out at every change, so a message leaves as soon
  // as its field is put right.
  const validationProps = (field: CheckedField) => {
    const problem = submitted ? problemOf(field) : null;
    return problem === null ? {} : { validationMessage: problem, validationState: 'error' as const };
  };

  const focusField = (field: CheckedField) => {
    const element = controls.current[field];
    // The gender group takes the focus on its chosen radio, else on its first.
    const target = element?.matches('input') ? element : element?.querySelector<HTMLInputElement>('input:checked, input');
    focusAtFault(target);
  };

  const reset = () => {
    setValues(emptyPatientForm);
    setSubmitted(false);
    setEmailMismatch(false);
  };

  const handleSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setSubmitted(true);
    const firstAtFault = CHECKED_FIELDS.find((field) => problemOf(field) !== null);
    if (firstAtFault) {
      focusField(firstAtFault);
      return;
    }
    const submittedValues = values;
    setSubmitting(true);
    try {
      const patientId = await addPatient(submittedValues);
      reset();
      // Emptied for the next patient, the form starts again at its first field.
      focusWhenReady(() => controls.current.firstName);
      onSuccess(patientId, submittedValues);
    } catch (error) {
      console.error('Failed to register patient:', error);
      // A taken personal number is the field at fault; after any other failure the user tries
      // again from the button.
      if (errorText(error).includes('UNIQUE')) {
        showMessage(t('patientRegistration.messages.duplicatePersonalNumber'), () => controls.current.personalNumber);
      } else {
        showMessage(t('patientRegistration.messages.error'), () => submitButton.current);
      }
    } finally {
      setSubmitting(false);
    }
  };

  const textInput = (
    field: 'firstName' | 'lastName' | 'personalNumber' | 'city',
    placeholder: string,
    icon?: JSX.Element,
  ) => (
    <Field label={t(`patientRegistration.fields.${field}`)} required {...validationProps(field)}>
      <Input
        ref={controlRef(field)}
        value={values[field]}
        placeholder={placeholder}
        contentBefore={icon}
        onChange={(_, data) => setField(field, data.value)}
      />
    </Field>
  );

  return (
    <form noValidate onSubmit={(event) => void handleSubmit(event)}>
      <Text weight="semibold" size={300} className={styles.sectionLabel}>
        {t('patientRegistration.personalInfo')}
      </Text>
      <div className={styles.grid}>
        {textInput('firstName', t('patientRegistration.fields.firstNamePlaceholder'), <PersonRegular />)}
        {textInput('lastName', t('patientRegistration.fields.lastNamePlaceholder'), <PersonRegular />)}
        {textInput('personalNumber', t('patientRegistration.fields.personalNumberPlaceholder'))}
        <Field label={t('patientRegistration.fields.dateOfBirth')} required {...validationProps('dateOfBirth')}>
          <DateInput
            ref={controlRef('dateOfBirth')}
            value={values.dateOfBirth}
            contentBefore={<CalendarRegular />}
            onChange={(value) => setField('dateOfBirth', value)}
          />
        </Field>
        <Field
          label={t('patientRegistration.fields.gender')}
          required
          className={styles.fullWidth}
          {...validationProps('gender')}
        >
          <RadioGroup
            ref={controlRef('gender')}
            layout="horizontal"
            value={values.gender}
            onChange={(_, data) => setField('gender', data.value)}
          >
            {GENDERS.map((gender) => (
              <Radio key={gender} value={gender} label={t(`patientRegistration.fields.${gender}`)} />
            ))}
          </RadioGroup>
        </Field>
        <Field label={t('patientRegistration.fields.phone')} required {...validationProps('phone')}>
          <PhoneInput
            ref={controlRef('phone')}
            value={values.phone}
            placeholder={t('patientRegistration.fields.phonePlaceholder')}
            contentBefore={<PhoneRegular />}
            onChange={(_, data) => setField('phone', data.value)}
          />
        </Field>
        {textInput('city', t('patientRegistration.fields.cityPlaceholder'))}
        <Field label={t('patientRegistration.fields.email')} {...validationProps('email')}>
          <Input
            ref={controlRef('email')}
            type="email"
            value={values.email}
            placeholder={t('patientRegistration.fields.emailPlaceholder')}
            contentBefore={<MailRegular />}
            onChange={(event: ChangeEvent<HTMLInputElement>, data) => {
              setEmailMismatch(event.currentTarget.validity.typeMismatch);
              setField('email', data.value);
            }}
          />
        </Field>
      </div>

      <Text weight="semibold" size={300} className={styles.sectionLabel}>
        {t('patientRegistration.medicalInfo')}
      </Text>
      <div className={styles.grid}>
        <Field label={t('patientRegistration.fields.bloodType')}>
          <Dropdown
            value={values.bloodType}
            selectedOptions={values.bloodType === '' ? [] : [values.bloodType]}
            placeholder={t('patientRegistration.fields.bloodTypePlaceholder')}
            onOptionSelect={(_, data) => setField('bloodType', data.optionText ?? '')}
          >
            {bloodTypes.map((bloodType) => (
              <Option key={bloodType} value={bloodType}>
                {bloodType}
              </Option>
            ))}
          </Dropdown>
        </Field>
        <Field label={t('patientRegistration.fields.allergies')} className={styles.fullWidth}>
          <Textarea
            resize="vertical"
            value={values.allergies}
            placeholder={t('patientRegistration.fields.allergiesPlaceholder')}
            onChange={(_, data) => setField('allergies', data.value)}
          />
        </Field>
        <Field label={t('patientRegistration.fields.medicalHistory')} className={styles.fullWidth}>
          <Textarea
            resize="vertical"
            value={values.medicalHistory}
            placeholder={t('patientRegistration.fields.medicalHistoryPlaceholder')}
            onChange={(_, data) => setField('medicalHistory', data.value)}
          />
        </Field>
      </div>

      <div className={styles.buttons}>
        <Button type="button" disabled={submitting} onClick={() => (onCancel ? onCancel() : reset())}>
          {t('patientRegistration.buttons.reset')}
        </Button>
        <Button ref={submitButton} type="submit" appearance="primary" disabled={submitting}>
          {submitting ? t('patientRegistration.buttons.registering') : t('patientRegistration.buttons.register')}
        </Button>
      </div>
    </form>
  );
}
