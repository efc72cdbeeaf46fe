import type { Encounter, Patient } from '../db/ClinicDatabase';
import type { VisitSnapshot } from '../shared/visitRecord';

/** A registered patient with every detail filled; `fields` override. */
export function documentPatient(fields: Partial<Patient> = {}): Patient {
  return {
    id: 7,
    firstName: 'Arta',
    lastName: 'Berisha',
    personalNumber: '1234567890',
    dateOfBirth: '1990-03-05',
    gender: 'male',
    email: 'arta@example.com',
    phone: '+383 44 111 222',
    city: 'Prishtinë',
    bloodType: 'A+',
    allergies: 'Penicilinë',
    medicalHistory: 'Astmë',
    createdAt: '2026-01-10 09:00:00',
    ...fields,
  };
}

/** A saved consultation with nothing recorded beyond name and phone; `fields` override. */
export function visitSnapshot(fields: Partial<VisitSnapshot> = {}): VisitSnapshot {
  return {
    patientName: 'Arta Berisha',
    phone: '+383 44 111 222',
    linkedPatient: null,
    fullLinkedPatient: null,
    subjective: '',
    objective: '',
    assessment: '',
    plan: '',
    prescriptions: [],
    savedAt: new Date(2026, 2, 5, 14, 7),
    ...fields,
  };
}

/** A stored encounter with no notes; `fields` override. */
export function documentEncounter(fields: Partial<Encounter> = {}): Encounter {
  return {
    id: 1,
    visitId: null,
    patientId: 7,
    patientName: 'Arta Berisha',
    phone: '+383 44 111 222',
    subjective: null,
    objective: null,
    assessment: null,
    plan: null,
    prescriptions: null,
    recommendations: null,
    services: null,
    bp: null,
    heartRate: null,
    temperature: null,
    spo2: null,
    weight: null,
    createdAt: '2026-03-05 10:00:00',
    ...fields,
  };
}
