export { soapSections, type SoapKey, type SoapSection } from './soapSections';
export { loadClinicInfo, type ClinicInfo } from './clinicInfo';
export { VisitDocument, type VisitDocumentProps } from './VisitDocument';
export { PatientHistoryDocument, type PatientHistoryDocumentProps } from './PatientHistoryDocument';
export { formatDateTime, formatLongDate } from './formatDates';
export { pdfTranslate } from './pdfTranslate';
