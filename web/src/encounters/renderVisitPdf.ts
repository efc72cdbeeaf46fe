import { renderVisitDocument, type ClinicInfo } from '../documents';
import type { VisitSnapshot } from '../shared/visitRecord';

/** Makes the visit document of one consultation as a PDF blob (type application/pdf). */
export function renderVisitPdf(snapshot: VisitSnapshot, clinic: ClinicInfo): Promise<Blob> {
  return renderVisitDocument({ snapshot, clinic });
}
