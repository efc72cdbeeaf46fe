export { NewEncounterScreen, type NewEncounterScreenProps, type NewPatientFormProps } from './NewEncounterScreen';
export { EncounterSummaryScreen, type EncounterSummaryScreenProps } from './EncounterSummaryScreen';
export { PrescriptionEditor, type PrescriptionEditorHandle } from './PrescriptionEditor';
export { printVisitDocument } from './printVisitDocument';
export { PastVisitsScreen } from './PastVisitsScreen';
