export { PatientForm, emptyPatientForm, bloodTypes } from './PatientForm';
export type { PatientFormProps, PatientFormValues } from './PatientForm';
export { PatientRegistrationScreen } from './PatientRegistrationScreen';
export { PatientListScreen } from './PatientListScreen';
export { PatientDetailScreen } from './PatientDetailScreen';
