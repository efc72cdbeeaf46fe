import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { startClinicDatabase, type SqlHost } from '../test/sqlHost';
import { editValuesOf } from './patientDetailText';

let host: SqlHost;
let db: typeof import('../db/ClinicDatabase');

beforeEach(async () => {
  ({ host, db } = await startClinicDatabase());
});

afterEach(async () => {
  vi.restoreAllMocks();
  await host?.stop();
});

it("saves the edit form's eleven values as typed and reads them back, the personal number unchanged", async () => {
  const id = await db.addPatient({
    firstName: 'Ëndrit',
    lastName: 'Çela',
    personalNumber: 'P-001',
    dateOfBirth: '1990-05-12',
    gender: 'male',
    email: 'endrit@example.com',
    phone: '+38344123456',
    city: 'Gjakovë',
    bloodType: 'O-',
    allergies: 'Penicilinë',
    medicalHistory: '',
  });
  const loaded = (await db.getPatientById(id))!;
  const values = {
    ...editValuesOf(loaded),
    firstName: '',
    dateOfBirth: '',
    phone: '',
    email: 'abc',
    city: '  Pejë ',
    allergies: '',
    gender: 'other',
  };
  expect(values.medicalHistory).toBeNull();

  await db.updatePatient(id, values);

  expect(await db.getPatientById(id)).toEqual({
    ...loaded,
    firstName: '',
    personalNumber: 'P-001',
    dateOfBirth: '',
    gender: 'other',
    email: 'abc',
    phone: '',
    city: '  Pejë ',
    bloodType: 'O-',
    allergies: null,
    medicalHistory: null,
  });
});
