import type { EncounterListItem, Patient } from '../db/ClinicDatabase';
import { readPrescriptionItems } from '../shared/prescriptions';
import { storedStampToDate } from '../shared/stamps';
import type { VisitSnapshot } from '../shared/visitRecord';

/**
 * The snapshot a stored consultation is printed again from: no patient link of its own, the
 * patient record as it reads now for a linked entry, no services. `savedAt` is the stored UTC
 * stamp's instant, so the document and its page file carry the dates of the original print.
 * Rejects when the stamp reads as no date: a document must not carry an invented date.
 */
export async function pastVisitSnapshot(
  entry: EncounterListItem,
  getPatientById: (id: number) => Promise<Patient | null>,
): Promise<VisitSnapshot> {
  const savedAt = storedStampToDate(entry.createdAt);
  if (!savedAt) throw new Error(`the creation time "${entry.createdAt}" is not a date`);
  const fullLinkedPatient = entry.patientId ? ((await getPatientById(entry.patientId)) ?? null) : null;
  return {
    patientName: entry.patientName,
    phone: entry.phone,
    linkedPatient: null,
    fullLinkedPatient,
    subjective: entry.subjective ?? '',
    objective: entry.objective ?? '',
    assessment: entry.assessment ?? '',
    plan: entry.plan ?? '',
    prescriptions: readPrescriptionItems(entry.prescriptions),
    ...(entry.recommendations !== null && { recommendations: entry.recommendations }),
    savedAt,
    bp: entry.bp,
    heartRate: entry.heartRate,
    temperature: entry.temperature,
    spo2: entry.spo2,
    weight: entry.weight,
  };
}
