import type { Visit } from '../db/ClinicDatabase';

/** A booked, unlinked visit without vital signs; `fields` replace any of its values. */
export function visitRecord(fields: Partial<Visit> = {}): Visit {
  return {
    id: 1,
    patientName: 'Vizitor',
    phone: '044111222',
    scheduledAt: null,
    durationMinutes: 15,
    status: 'scheduled',
    createdAt: '2026-12-01 08:00:00',
    patientId: null,
    bp: null,
    heartRate: null,
    temperature: null,
    spo2: null,
    weight: null,
    ...fields,
  };
}
