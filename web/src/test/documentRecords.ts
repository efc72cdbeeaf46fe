import type { Encounter, Patient } from '../db/ClinicDatabase';
import type { VisitSnapshot } from '../shared/visitRecord';
import type { ClinicInfo } from '../documents/clinicInfo';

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

/** A clinic with every detail, for documents with logo and signature. */
export function documentClinic(images: { logo: string | null; signature: string | null }): ClinicInfo {
  return {
    clinicName: 'Klinika Familjare Ballkan',
    doctorName: 'Dr. Drita Krasniqi',
    doctorTitle: 'Mjeke e Familjes',
    address: 'Rr. Nënë Tereza 14',
    city: 'Prishtinë',
    phone: '+383 44 123 456',
    email: 'info@ballkan.example',
    ...images,
  };
}

/** A patient whose name needs more than the WinAnsi letters. */
export const WIDE_NAME = { firstName: 'Čeliković', lastName: 'Đurđa' } as const;

/** A consultation with every section of the visit document filled. */
export function fullVisitSnapshot(fields: Partial<VisitSnapshot> = {}): VisitSnapshot {
  const patient = documentPatient({ ...WIDE_NAME, gender: 'female', allergies: 'Penicilinë, arra' });
  return visitSnapshot({
    patientName: `${WIDE_NAME.firstName} ${WIDE_NAME.lastName}`,
    linkedPatient: null,
    fullLinkedPatient: patient,
    bp: '120/80',
    heartRate: 72,
    temperature: 36.6,
    spo2: 98,
    weight: 64.5,
    subjective: 'Kollë e thatë prej 3 ditësh, temperaturë në mbrëmje.\nNuk ka dhimbje gjoksi.',
    objective: 'Fyt i skuqur, mushkëritë pa zhurma.',
    assessment: 'Faringjit akut.',
    plan: 'Pushim, lëngje të ngrohta; kontroll pas 5 ditësh nëse nuk ka përmirësim.',
    prescriptions: [
      { drug: 'Amoksicilinë', dose: '500 mg', instructions: '3× në ditë, pas ushqimit' },
      { drug: 'Ibuprofen', dose: '400 mg', frequency: '2× në ditë', duration: '5 ditë' },
      { drug: 'Vitaminë C' },
    ],
    recommendations: 'Ecje e lehtë çdo ditë — jo sport deri në shërim. Temperatura mbi 38.5 °C: kthehuni.',
    services: [
      { id: 1, code: 'K01', name: 'Konsultë e përgjithshme', price: 25 },
      { id: 2, code: 'EKG', name: 'Elektrokardiogram', price: 15 },
    ],
    ...fields,
  });
}

/** `count` stored encounters of one patient, newest first, with notes and prescriptions. */
export function historyEncounters(count: number): Encounter[] {
  return Array.from({ length: count }, (_, index) => {
    const day = new Date(Date.UTC(2026, 2, 5, 23, 30) - index * 86_400_000 * 7);
    const stamp = day.toISOString().slice(0, 19).replace('T', ' ');
    return documentEncounter({
      id: count - index,
      createdAt: stamp,
      subjective: `Vizita ${count - index}: kollë dhe lodhje, gjumë i çrregullt.`,
      objective: index % 2 === 0 ? 'TA 120/80, SpO₂ 98%, 36.6 °C.' : null,
      assessment: 'Infeksion i rrugëve të sipërme të frymëmarrjes.',
      plan: index % 3 === 0 ? 'Kontroll pas një jave.\nLëngje të shumta.' : '',
      prescriptions: JSON.stringify([
        { drug: 'Paracetamol', dose: '500 mg', instructions: 'kur ka temperaturë' },
        { drug: 'Ibuprofen', dose: '400 mg', frequency: '2×', duration: '5 ditë', notes: 'pas ushqimit' },
      ]),
    });
  });
}

/**
 * What a doctor of the region types that the standard PDF fonts cannot draw: medical signs,
 * Greek, Vietnamese and Latin Extended-B names, and a name pasted with a combining diaeresis
 * and cedilla. The documents print each exactly as typed, in composed form.
 */
export const TYPED_SIGNS = [
  'Plan: β-bllokues 2×/ditë',
  'TA ≥ 140/90 mmHg',
  'Vit D 5 μg në ditë',
  'Temp ↑ 38.5°C → antipiretik.',
  'Dozimi ½ tabletë ≈ 250 mg.',
  'E\u0308ndrit C\u0327ela',
  'Γιώργος Παπαδόπουλος',
  'Nguyễn Thị Hằng',
  'Ǆemal Ǉubić',
  'Kufijtë ≤ ≥ ≈ ≠ ± ∞ √',
] as const;

/** Texts with characters no embedded face draws, and the line the documents print for each. */
export const UNDRAWN_TEXTS = [
  ['Ankesa: 头痛 dhe مرحبا 😀 sot.', 'Ankesa: □□ dhe □□□□□ □ sot.'],
  ['Familja 👨‍👩‍👧 nga 🇽🇰, 3 ditë.', 'Familja □ nga □, 3 ditë.'],
] as const;
