import type { EncounterListItem } from '../db/ClinicDatabase';

/** An unlinked past consultation with no notes, vital signs or prescriptions; `fields` replace any of its values. */
export function pastVisitEntry(fields: Partial<EncounterListItem> = {}): EncounterListItem {
  return {
    id: 1,
    visitId: null,
    patientId: null,
    patientName: 'Vizitor',
    phone: '044111222',
    subjective: null,
    objective: null,
    assessment: null,
    plan: null,
    prescriptions: null,
    recommendations: null,
    bp: null,
    heartRate: null,
    temperature: null,
    spo2: null,
    weight: null,
    createdAt: '2025-01-15 08:00:00',
    ...fields,
  };
}
