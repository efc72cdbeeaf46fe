import { pdf } from '@react-pdf/renderer';
import { i18n, setupTranslations, type LanguageCode } from '../i18n';
import { PatientHistoryDocument, type PatientHistoryDocumentProps } from './PatientHistoryDocument';
import { VisitDocument, type VisitDocumentProps } from './VisitDocument';

// Loaded on demand, in the documents worker or (where there is no worker) in the page: this
// module pulls in the PDF library and the embedded faces.

/** One document to make: plain data only, so it can be posted to the documents worker. */
export type DocumentRequest =
  | { kind: 'visit'; props: VisitDocumentProps; language: LanguageCode }
  | { kind: 'history'; props: PatientHistoryDocumentProps; language: LanguageCode };

/** The document as a PDF, with its texts in the request's language. */
export async function renderDocumentBlob(request: DocumentRequest): Promise<Blob> {
  setupTranslations();
  if (i18n.language !== request.language) await i18n.changeLanguage(request.language);
  const document =
    request.kind === 'visit' ? <VisitDocument {...request.props} /> : <PatientHistoryDocument {...request.props} />;
  return pdf(document).toBlob();
}
