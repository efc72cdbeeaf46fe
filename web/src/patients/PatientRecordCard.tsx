import {
  Button,
  Card,
  Dropdown,
  Field,
  Input,
  Option,
  Radio,
  RadioGroup,
  Text,
  Textarea,
} from '@fluentui/react-components';
import { DismissRegular, EditRegular, SaveRegular } from '@fluentui/react-icons';
import { useRef, useState, type Ref } from 'react';
import { useTranslation } from 'react-i18next';
import type { Patient } from '../db/ClinicDatabase';
import { DateInput } from '../shared/DateInput';
import { focusAtFault } from '../shared/focusAtFault';
import { birthDateProblem, birthDateProblemKey } from './birthDate';
import { detailBloodTypes, formatShortDate, type PatientEditValues } from './patientDetailText';
import { usePatientDetailStyles, type PatientDetailStyles } from './patientDetailStyles';

const GENDERS = ['male', 'female', 'other'] as const;

interface DetailItemProps {
  label: string;
  value: string | null | undefined;
  styles: PatientDetailStyles;
  className?: string;
}

/** One labelled value of the record; "—" stands for an empty or missing value. */
export function DetailItem({ label, value, styles, className }: DetailItemProps) {
  return (
    <div className={className ? `${styles.detailItem} ${className}` : styles.detailItem}>
      <span className={styles.label}>{label}</span>
      <Text className={styles.detailValue}>{value ? value : '—'}</Text>
    </div>
  );
}

export interface PatientRecordCardProps {
  patient: Patient;
  /** The newest encounter's assessment; older encounters are never consulted. */
  lastAssessment: string | null;
  /** Present while editing. */
  editValues: PatientEditValues | null;
  saving: boolean;
  onEdit: () => void;
  onChange: (field: keyof PatientEditValues, value: string) => void;
  onCancelEdit: () => void;
  onSave: () => void;
  /** The view mode's Edit button and the edit form's Save button, where the focus goes on after a save. */
  editButtonRef?: Ref<HTMLButtonElement>;
  saveButtonRef?: Ref<HTMLButtonElement>;
}

/**
 * The patient's record, read-only or as the edit form. The form is no native form: Enter in a
 * field submits nothing; values are kept exactly as typed. Save checks the birth date alone,
 * with the registration's rule (an empty one is stored empty), and only once the user has
 * changed it: a stored date in an older form (02/03/1985, from another installation's backup)
 * must not block saving a new phone, and is written back as it was. A refused save shows the
 * message under the field and focuses it.
 */
export function PatientRecordCard({
  patient,
  lastAssessment,
  editValues,
  saving,
  onEdit,
  onChange,
  onCancelEdit,
  onSave,
  editButtonRef,
  saveButtonRef,
}: PatientRecordCardProps) {
  const styles = usePatientDetailStyles();
  const { t } = useTranslation();
  // A stored gender names its text's key; one outside the table shows the key itself, which is
  // what the look-up answers for a missing key.
  const lookUp = t as unknown as (key: string) => string;
  // Set by the first save of an edit, so the birth-date message shows from then on.
  const [saveTried, setSaveTried] = useState(false);
  const birthDateInput = useRef<HTMLInputElement>(null);

  const changedBirthDateProblem = (values: PatientEditValues) =>
    (values.dateOfBirth ?? '') === (patient.dateOfBirth ?? '') ? null : birthDateProblem(values.dateOfBirth);

  const birthDateMessage = (values: PatientEditValues) => {
    const problem = saveTried ? changedBirthDateProblem(values) : null;
    if (problem === null) return {};
    return { validationMessage: t(birthDateProblemKey[problem]), validationState: 'error' as const };
  };

  const save = (values: PatientEditValues) => {
    setSaveTried(true);
    if (changedBirthDateProblem(values) !== null) {
      focusAtFault(birthDateInput.current);
      return;
    }
    onSave();
  };

  const edit = () => {
    setSaveTried(false);
    onEdit();
  };

  const viewMode = () => (
    <div className={styles.viewGrid}>
      <DetailItem styles={styles} label={t('patientRegistration.fields.firstName')} value={patient.firstName} />
      <DetailItem styles={styles} label={t('patientRegistration.fields.lastName')} value={patient.lastName} />
      <DetailItem
        styles={styles}
        label={t('patientRegistration.fields.personalNumber')}
        value={patient.personalNumber}
      />
      <DetailItem
        styles={styles}
        label={t('patientRegistration.fields.dateOfBirth')}
        value={formatShortDate(patient.dateOfBirth)}
      />
      <DetailItem
        styles={styles}
        label={t('patientRegistration.fields.gender')}
        value={patient.gender ? lookUp(`patientRegistration.fields.${patient.gender}`) : null}
      />
      <DetailItem styles={styles} label={t('patientRegistration.fields.phone')} value={patient.phone} />
      <DetailItem styles={styles} label={t('patientRegistration.fields.email')} value={patient.email} />
      <DetailItem styles={styles} label={t('patientRegistration.fields.city')} value={patient.city} />
      <DetailItem styles={styles} label={t('patientRegistration.fields.bloodType')} value={patient.bloodType} />
      <div className={styles.separator} role="separator" />
      {patient.allergies && (
        <DetailItem
          styles={styles}
          className={styles.fullWidth}
          label={t('patientRegistration.fields.allergies')}
          value={patient.allergies}
        />
      )}
      {patient.medicalHistory && (
        <DetailItem
          styles={styles}
          className={styles.fullWidth}
          label={t('patientRegistration.fields.medicalHistory')}
          value={patient.medicalHistory}
        />
      )}
      {lastAssessment && (
        <DetailItem
          styles={styles}
          className={styles.fullWidth}
          label={t('patientDetail.lastAssessment')}
          value={lastAssessment}
        />
      )}
    </div>
  );

  const editMode = (values: PatientEditValues) => {
    const text = (field: keyof PatientEditValues, type: 'text' | 'tel' | 'email' = 'text') => (
      <Field label={t(`patientRegistration.fields.${field}` as 'patientRegistration.fields.firstName')}>
        <Input type={type} value={values[field] ?? ''} onChange={(_, data) => onChange(field, data.value)} />
      </Field>
    );
    return (
      <>
        <div className={styles.editGrid}>
          {text('firstName')}
          {text('lastName')}
          <Field label={t('patientRegistration.fields.personalNumber')}>
            <Input value={values.personalNumber ?? ''} disabled />
          </Field>
          <Field label={t('patientRegistration.fields.dateOfBirth')} {...birthDateMessage(values)}>
            <DateInput
              ref={birthDateInput}
              value={values.dateOfBirth ?? ''}
              onChange={(value) => onChange('dateOfBirth', value)}
            />
          </Field>
          {text('phone', 'tel')}
          {text('email', 'email')}
          {text('city')}
          <Field label={t('patientRegistration.fields.bloodType')}>
            <Dropdown
              value={values.bloodType ?? ''}
              selectedOptions={values.bloodType ? [values.bloodType] : []}
              placeholder={t('patientRegistration.fields.bloodTypePlaceholder')}
              onOptionSelect={(_, data) => {
                if (data.optionValue) onChange('bloodType', data.optionValue);
              }}
            >
              {detailBloodTypes.map((type) => (
                <Option key={type} value={type}>
                  {type}
                </Option>
              ))}
            </Dropdown>
          </Field>
          <Field label={t('patientRegistration.fields.gender')} className={styles.fullWidth}>
            <RadioGroup
              layout="horizontal"
              value={values.gender ?? ''}
              onChange={(_, data) => onChange('gender', data.value)}
            >
              {GENDERS.map((gender) => (
                <Radio key={gender} value={gender} label={t(`patientRegistration.fields.${gender}`)} />
              ))}
            </RadioGroup>
          </Field>
          <Field label={t('patientRegistration.fields.allergies')} className={styles.fullWidth}>
            <Textarea
              resize="vertical"
              value={values.allergies ?? ''}
              onChange={(_, data) => onChange('allergies', data.value)}
            />
          </Field>
          <Field label={t('patientRegistration.fields.medicalHistory')} className={styles.fullWidth}>
            <Textarea
              resize="vertical"
              value={values.medicalHistory ?? ''}
              onChange={(_, data) => onChange('medicalHistory', data.value)}
            />
          </Field>
        </div>
        <div className={styles.editActions}>
          <Button appearance="secondary" icon={<DismissRegular />} onClick={onCancelEdit}>
            {t('patientDetail.cancelEdit')}
          </Button>
          <Button
            ref={saveButtonRef}
            appearance="primary"
            icon={<SaveRegular />}
            disabled={saving}
            onClick={() => save(values)}
          >
            {saving ? t('patientDetail.saving') : t('patientDetail.save')}
          </Button>
        </div>
      </>
    );
  };

  return (
    <Card className={styles.card}>
      <div className={styles.cardHeader}>
        <Text size={500} weight="semibold">
          {t('patientDetail.personalInfo')}
        </Text>
        {!editValues && (
          <Button ref={editButtonRef} appearance="subtle" icon={<EditRegular />} onClick={edit}>
            {t('patientDetail.edit')}
          </Button>
        )}
      </div>
      {editValues ? editMode(editValues) : viewMode()}
    </Card>
  );
}
