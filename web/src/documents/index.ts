import type { PatientHistoryDocumentProps } from './PatientHistoryDocument';
import type { VisitDocumentProps } from './VisitDocument';

export { soapSections, type SoapKey, type SoapSection } from './soapSections';
export { loadClinicInfo, type ClinicInfo } from './clinicInfo';
export { formatDateTime, formatLongDate } from './formatDates';
export { pdfTranslate } from './pdfTranslate';
export type { PatientHistoryDocumentProps, VisitDocumentProps };

// The PDF library and the embedded faces add about 1.4 MB to the page, which tripled the time
// to its first paint, so they load with the first document made, not at start-up. Screens make
// documents through these two functions; the document components stay behind them.
const loadRendering = () => import('./pdfRendering');

/** The visit document as a PDF, in the interface language current now. */
export async function renderVisitDocument(props: VisitDocumentProps): Promise<Blob> {
  return (await loadRendering()).renderVisitDocumentBlob(props);
}

/** The patient history document as a PDF. */
export async function renderPatientHistoryDocument(props: PatientHistoryDocumentProps): Promise<Blob> {
  return (await loadRendering()).renderPatientHistoryDocumentBlob(props);
}
