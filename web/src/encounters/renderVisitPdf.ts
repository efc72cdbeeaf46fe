import { pdf, type DocumentProps } from '@react-pdf/renderer';
import { createElement, type ReactElement } from 'react';
import { VisitDocument, type ClinicInfo } from '../documents';
import type { VisitSnapshot } from '../shared/visitRecord';

/** Makes the visit document of one consultation as a PDF blob (type application/pdf). */
export function renderVisitPdf(snapshot: VisitSnapshot, clinic: ClinicInfo): Promise<Blob> {
  // The document's root element is the PDF library's Document.
  const document = createElement(VisitDocument, { snapshot, clinic }) as unknown as ReactElement<DocumentProps>;
  return pdf(document).toBlob();
}
