import type { Encounter, Patient } from '../db/ClinicDatabase';
import { loadClinicInfo, renderPatientHistoryDocument } from '../documents';

/** Performance entry name of one rendering of the history document, read by the benchmark. */
export const PATIENT_HISTORY_RENDER_MEASURE = 'sanelo:patientHistoryRender';

/**
 * "history-" + first name + "-" + last name + ".pdf", the names as stored but in composed form
 * (a letter pasted as a base and a combining mark is the one letter, as the document prints it).
 */
export function exportFileName(patient: Pick<Patient, 'firstName' | 'lastName'>): string {
  return `history-${patient.firstName ?? ''}-${patient.lastName ?? ''}.pdf`.normalize('NFC');
}

/**
 * The patient history document of the record and encounters given (newest first), with the
 * clinic block read afresh, as a PDF. The PDF library loads with the first document made, so the
 * start-up page does not carry it.
 */
export async function renderPatientHistory(patient: Patient, encounters: readonly Encounter[]): Promise<Blob> {
  const clinic = await loadClinicInfo();
  const startedAt = performance.now();
  const blob = await renderPatientHistoryDocument({ patient, encounters: [...encounters], clinic });
  try {
    performance.measure(PATIENT_HISTORY_RENDER_MEASURE, { start: startedAt, end: performance.now() });
  } catch {
    // A timing entry is only for benchmarks; its absence never fails an export.
  }
  return blob;
}
