import { pdf } from '@react-pdf/renderer';
import { PatientHistoryDocument, type PatientHistoryDocumentProps } from './PatientHistoryDocument';
import { VisitDocument, type VisitDocumentProps } from './VisitDocument';

// Loaded on demand: this module pulls in the PDF library and the embedded faces.

export function renderVisitDocumentBlob(props: VisitDocumentProps): Promise<Blob> {
  return pdf(<VisitDocument {...props} />).toBlob();
}

export function renderPatientHistoryDocumentBlob(props: PatientHistoryDocumentProps): Promise<Blob> {
  return pdf(<PatientHistoryDocument {...props} />).toBlob();
}
