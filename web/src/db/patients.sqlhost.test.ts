import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clinicStatements, placeholderProblem, startClinicDatabase, type SqlHost } from '../test/sqlHost';
import type { PatientFormValues } from './patients';

type ClinicDatabaseModule = typeof import('./ClinicDatabase');

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

let host: SqlHost;
let db: ClinicDatabaseModule;

let select: ReturnType<typeof clinicStatements>['select'];
let execute: ReturnType<typeof clinicStatements>['execute'];

function patient(overrides: Partial<PatientFormValues> = {}): PatientFormValues {
  return {
    firstName: 'Arta',
    lastName: 'Berisha',
    personalNumber: '1234567890',
    dateOfBirth: '1988-02-29',
    gender: 'female',
    email: '',
    phone: '+38344123456',
    city: 'Prishtinë',
    bloodType: '',
    allergies: '',
    medicalHistory: '',
    ...overrides,
  };
}

beforeEach(async () => {
  ({ host, db } = await startClinicDatabase());
  ({ select, execute } = clinicStatements(host));
});

afterEach(async () => {
  vi.restoreAllMocks();
  await host?.stop();
});

describe('registering and reading a patient', () => {
  it('stores every field, empty optional ones as NULL, and reads the patient back', async () => {
    const id = await db.addPatient(patient());
    const full = await db.addPatient(
      patient({
        personalNumber: 'P-2',
        email: 'arta@example.com',
        bloodType: 'AB-',
        allergies: 'Penicilinë',
        medicalHistory: 'Astmë\nqë nga fëmijëria',
        firstName: '  ',
      }),
    );
    expect(id).toBeGreaterThan(0);
    expect(full).toBe(id + 1);

    const [device] = await select<{ value: string }>("SELECT value FROM settings WHERE key = 'device_id'");
    const rows = await select('SELECT * FROM patients ORDER BY id');
    expect(rows[0]).toMatchObject({
      id,
      first_name: 'Arta',
      email: null,
      blood_type: null,
      allergies: null,
      medical_history: null,
      device_id: device!.value,
      needs_sync: 1,
      synced_at: null,
    });
    expect(rows[0]!.sync_id).toMatch(UUID_V4);
    expect(rows[1]!.sync_id).not.toBe(rows[0]!.sync_id);
    expect(rows[0]!.created_at).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);

    expect(await db.getPatientById(full)).toEqual({
      id: full,
      firstName: '  ',
      lastName: 'Berisha',
      personalNumber: 'P-2',
      dateOfBirth: '1988-02-29',
      gender: 'female',
      email: 'arta@example.com',
      phone: '+38344123456',
      city: 'Prishtinë',
      bloodType: 'AB-',
      allergies: 'Penicilinë',
      medicalHistory: 'Astmë\nqë nga fëmijëria',
      createdAt: rows[1]!.created_at,
    });
    expect(await db.getPatientById(full + 100)).toBeNull();
  });

  it('refuses a second patient with the same personal number with the UNIQUE error text', async () => {
    await db.addPatient(patient());
    const other = await db.addPatient(patient({ personalNumber: '999' }));
    const duplicate = await db.addPatient(patient({ firstName: 'Besa' })).catch((error: unknown) => error);
    expect(typeof duplicate).toBe('string');
    expect(duplicate).toContain('UNIQUE');
    expect(await select('SELECT COUNT(*) AS n FROM patients')).toEqual([{ n: 2 }]);

    await expect(db.updatePatient(other, { personalNumber: '1234567890' })).rejects.toContain('UNIQUE');
    await expect(db.updatePatient(other, { firstName: null })).rejects.toContain('NOT NULL');
  });

  it('finds a patient by the exact phone only', async () => {
    const id = await db.addPatient(patient());
    expect(await db.getPatientByPhone('+38344123456')).toEqual({
      id,
      firstName: 'Arta',
      lastName: 'Berisha',
      phone: '+38344123456',
      personalNumber: '1234567890',
    });
    for (const near of ['38344123456', '+38344123456 ', '%']) expect(await db.getPatientByPhone(near)).toBeNull();
  });

  it('links nobody by a phone that two patients share', async () => {
    await db.addPatient(patient({ personalNumber: 'P-1', phone: '044111222' }));
    await db.addPatient(patient({ personalNumber: 'P-2', firstName: 'Besa', phone: '044111222' }));
    expect(await db.getPatientByPhone('044111222')).toBeNull();
    expect(await db.getPatientByPhone('044999888')).toBeNull();
  });
});

describe('updatePatient', () => {
  it('sets only the fields in the patch, and always the change stamp and sync mark', async () => {
    const id = await db.addPatient(patient({ email: 'a@b.c', allergies: 'Polen' }));
    await execute("UPDATE patients SET updated_at = '2000-01-01 00:00:00', needs_sync = 0");

    await db.updatePatient(id, { city: 'Pejë' });
    const update = host.calls.find(({ args }) => String(args.query).startsWith('UPDATE'));
    expect(update?.args).toMatchObject({
      query: 'UPDATE patients SET city = $1, updated_at = CURRENT_TIMESTAMP, needs_sync = 1 WHERE id = $2',
      values: ['Pejë', id],
    });
    const [row] = await select('SELECT city, email, allergies, first_name, updated_at, needs_sync FROM patients');
    expect(row).toMatchObject({ city: 'Pejë', email: 'a@b.c', allergies: 'Polen', first_name: 'Arta', needs_sync: 1 });
    expect(row!.updated_at).not.toBe('2000-01-01 00:00:00');

    await db.updatePatient(id, { email: '', allergies: null, lastName: '' });
    expect(await select('SELECT email, allergies, last_name FROM patients')).toEqual([
      { email: null, allergies: null, last_name: '' },
    ]);

    await execute("UPDATE patients SET updated_at = '2000-01-01 00:00:00', needs_sync = 0");
    await db.updatePatient(id, {});
    expect(await select('SELECT needs_sync, updated_at > $1 AS changed FROM patients', ['2000-01-01 00:00:00'])).toEqual([
      { needs_sync: 1, changed: 1 },
    ]);
  });
});

describe('the patient list queries', () => {
  // Fixed stamps make the order deterministic: a larger index was changed more recently.
  async function registerMany(count: number): Promise<number[]> {
    const ids: number[] = [];
    for (let index = 0; index < count; index++) {
      ids.push(
        await db.addPatient(patient({ firstName: `Emri${index}`, personalNumber: `PN${index}`, phone: `0${index}` })),
      );
    }
    await execute(
      "UPDATE patients SET updated_at = datetime('2024-01-01', '+' || id || ' minutes'), created_at = '2023-01-01 00:00:00'",
    );
    return ids;
  }

  it('pages 45 patients as 20, 20 and 5, most recently changed first, with the count beside', async () => {
    const ids = await registerMany(45);
    const newestFirst = [...ids].reverse();
    const pages = await Promise.all([0, 1, 2, 3].map((page) => db.getPatientsPage(page, 20)));
    expect(pages.map((rows) => rows.length)).toEqual([20, 20, 5, 0]);
    expect(pages.flat().map((row) => row.id)).toEqual(newestFirst);
    expect(await db.getPatientsCount()).toBe(45);
    expect(await db.getPatientsCount('   ')).toBe(45);
    expect((await db.getPatientsPage(2, 20, ' \t ')).map((row) => row.id)).toEqual(newestFirst.slice(40));

    // Every column of the row comes back under its own name, in table order.
    expect(Object.keys(pages[0]![0]!)).toEqual([
      'id', 'first_name', 'last_name', 'personal_number', 'date_of_birth', 'gender', 'email', 'phone', 'city',
      'blood_type', 'allergies', 'medical_history', 'created_at', 'updated_at', 'sync_id', 'device_id',
      'needs_sync', 'synced_at',
    ]);
  });

  it('orders by change stamp, then creation stamp, with rows lacking a change stamp last', async () => {
    const [a, b, c, d] = await registerMany(4);
    await execute("UPDATE patients SET updated_at = '2024-05-05 10:00:00' WHERE id IN ($1, $2)", [a, b]);
    await execute("UPDATE patients SET created_at = '2024-01-02 00:00:00' WHERE id = $1", [a]);
    await execute('UPDATE patients SET updated_at = NULL WHERE id = $1', [c]);
    expect((await db.getPatientsPage(0, 20)).map((row) => row.id)).toEqual([a, b, d, c]);
  });

  it.each([
    { field: 'first name', search: 'Drit', expected: ['Drita'] },
    { field: 'last name', search: 'hoxh', expected: ['Drita'] },
    { field: 'first and last name', search: 'Drita Hox', expected: ['Drita'] },
    { field: 'last and first name', search: 'Gashi Lu', expected: ['Lulzim'] },
    { field: 'personal number', search: '11223', expected: ['Lulzim'] },
    { field: 'phone', search: '+383 49', expected: ['Ana'] },
    { field: 'city', search: 'Gjakov', expected: ['Drita', 'Ana'] },
    { field: 'trimmed search', search: '  Lulzim  ', expected: ['Lulzim'] },
    { field: 'ASCII letters in any case', search: 'ANA', expected: ['Ana'] },
    { field: 'letters outside ASCII in any case', search: 'ëLLË', expected: ['Ana'] },
    { field: 'accented letters only as accented', search: 'Elle', expected: [] },
    { field: 'an underscore as a wildcard', search: '_', expected: ['Drita', 'Lulzim', 'Ana'] },
    { field: 'nothing that matches', search: 'Zzz', expected: [] },
  ])('finds patients by $field, and counts what it pages', async ({ search, expected }) => {
    const drita = await db.addPatient(patient({ firstName: 'Drita', lastName: 'Hoxha', personalNumber: 'A1', city: 'Gjakovë' }));
    const lulzim = await db.addPatient(
      patient({ firstName: 'Lulzim', lastName: 'Gashi', personalNumber: '1122334455', phone: '044', city: 'Ferizaj' }),
    );
    const ana = await db.addPatient(
      patient({ firstName: 'Ana', lastName: 'Ëllëza', personalNumber: 'C3', phone: '+383 49 111', city: 'Gjakovë' }),
    );
    await execute('UPDATE patients SET updated_at = datetime($1, \'+\' || id || \' seconds\')', ['2024-01-01']);
    const names = new Map([
      [drita, 'Drita'],
      [lulzim, 'Lulzim'],
      [ana, 'Ana'],
    ]);

    const [count, rows] = await Promise.all([db.getPatientsCount(search), db.getPatientsPage(0, 20, search)]);
    expect(rows.map((row) => names.get(row.id)).sort()).toEqual([...expected].sort());
    expect(count).toBe(rows.length);
  });

  it('pages the matches of a search, and a page past the end is empty', async () => {
    await registerMany(25);
    // Emri1, Emri10..Emri19: eleven matches.
    const search = 'Emri1';
    expect(await db.getPatientsCount(search)).toBe(11);
    const [first, second, past] = await Promise.all([0, 1, 5].map((page) => db.getPatientsPage(page, 10, search)));
    expect(first!.map((row) => row.first_name)).toEqual(
      ['Emri19', 'Emri18', 'Emri17', 'Emri16', 'Emri15', 'Emri14', 'Emri13', 'Emri12', 'Emri11', 'Emri10'],
    );
    expect(second!.map((row) => row.first_name)).toEqual(['Emri1']);
    expect(past).toEqual([]);
  });
});

describe('searchPatients', () => {
  it('answers at most ten summaries by name, without the city, and uses the text untrimmed', async () => {
    for (const [index, name] of ['Zana', 'arben', 'Besa', 'Agim', 'Ëndrit', 'Dardan', 'Era', 'Fatos', 'Genta', 'Hana', 'Ilir', 'Jeta'].entries()) {
      await db.addPatient(patient({ firstName: name, lastName: 'Kelmendi', personalNumber: `N${index}`, city: 'Vushtrri' }));
    }
    const blank = await db.searchPatients(' ');
    expect(blank.map((found) => found.firstName)).toEqual(
      ['Agim', 'Besa', 'Dardan', 'Era', 'Fatos', 'Genta', 'Hana', 'Ilir', 'Jeta', 'Zana'],
    );
    expect(Object.keys(blank[0]!)).toEqual(['id', 'firstName', 'lastName', 'phone', 'personalNumber']);
    expect(await db.searchPatients('Vushtrri')).toEqual([]);
    expect(await db.getPatientsCount('Vushtrri')).toBe(12);
    expect((await db.searchPatients('N1')).map((found) => found.personalNumber).sort()).toEqual(['N1', 'N10', 'N11']);
    expect(await db.searchPatients('Jeta  ')).toEqual([]);
    expect((await db.searchPatients('kelmendi era')).map((found) => found.firstName)).toEqual(['Era']);
    expect((await db.searchPatients('ëNDRIT')).map((found) => found.firstName)).toEqual(['Ëndrit']);
  });
});

describe("a patient's visits and encounters", () => {
  it('answers every linked visit and encounter, newest first, with camelCase fields', async () => {
    const id = await db.addPatient(patient());
    const other = await db.addPatient(patient({ personalNumber: 'X' }));
    await execute(
      "INSERT INTO visits (patient_name, phone, scheduled_at, status, patient_id, bp, heart_rate, temperature, created_at) VALUES ('Arta Berisha', '044', '2024-05-01T09:15', 'completed', $1, '120/80', 72, 36.6, '2024-04-01 08:00:00'), ('Arta Berisha', '044', NULL, 'scheduled', $1, NULL, NULL, NULL, '2024-04-02 08:00:00'), ('Arta Berisha', '044', '2024-06-01T10:00', 'cancelled', $1, NULL, NULL, NULL, '2024-04-03 08:00:00'), ('Arta Berisha', '044', '2024-07-01T10:00', 'scheduled', $2, NULL, NULL, NULL, '2024-04-03 08:00:00'), ('Arta Berisha', '044', '2024-07-01T10:00', 'scheduled', NULL, NULL, NULL, NULL, '2024-04-03 08:00:00')",
      [id, other],
    );
    const visits = await db.getPatientVisits(id);
    expect(visits.map((visit) => [visit.scheduledAt, visit.status])).toEqual([
      ['2024-06-01T10:00', 'cancelled'],
      ['2024-05-01T09:15', 'completed'],
      [null, 'scheduled'],
    ]);
    expect(visits[1]).toEqual({
      id: expect.any(Number),
      patientName: 'Arta Berisha',
      phone: '044',
      scheduledAt: '2024-05-01T09:15',
      durationMinutes: 15,
      status: 'completed',
      createdAt: '2024-04-01 08:00:00',
      patientId: id,
      bp: '120/80',
      heartRate: 72,
      temperature: 36.6,
      spo2: null,
      weight: null,
    });

    const prescriptions = JSON.stringify([{ drug: 'Ibuprofen', dose: '400mg' }]);
    await execute(
      "INSERT INTO encounters (patient_name, phone, subjective, prescriptions, services, patient_id, created_at) VALUES ('Arta Berisha', '044', 'Kollë', $1, '[]', $2, '2024-05-01 09:30:00'), ('Arta Berisha', '044', 'Ethe', NULL, NULL, $2, '2024-06-01 09:30:00'), ('Arta Berisha', '044', 'Pa lidhje', NULL, NULL, NULL, '2024-07-01 09:30:00')",
      [prescriptions, id],
    );
    const encounters = await db.getPatientEncounters(id);
    expect(encounters.map((encounter) => encounter.subjective)).toEqual(['Ethe', 'Kollë']);
    expect(encounters[1]).toMatchObject({
      visitId: null,
      patientId: id,
      patientName: 'Arta Berisha',
      prescriptions,
      services: '[]',
      heartRate: null,
      createdAt: '2024-05-01 09:30:00',
    });
    expect(Object.keys(encounters[1]!)).toEqual([
      'id', 'visitId', 'patientId', 'patientName', 'phone', 'subjective', 'objective', 'assessment', 'plan',
      'prescriptions', 'recommendations', 'services', 'bp', 'heartRate', 'temperature', 'spo2', 'weight', 'createdAt',
    ]);
  });
});

it('sends every patient value through numbered placeholders introduced in ascending order', async () => {
  const id = await db.addPatient(patient());
  await Promise.all([
    db.getPatientsCount('x'),
    db.getPatientsPage(1, 20, 'x'),
    db.getPatientsPage(0, 20),
    db.getPatientByPhone('1'),
    db.searchPatients('ar'),
    db.getPatientById(id),
    db.getPatientVisits(id),
    db.getPatientEncounters(id),
  ]);
  await db.updatePatient(id, { lastName: 'B', email: 'e@x.y', medicalHistory: '' });
  const problems = host.calls
    .filter(({ cmd }) => cmd !== 'plugin:sql|load')
    .map(({ args }) => placeholderProblem(String(args.query), args.values as unknown[]))
    .filter((problem) => problem !== null);
  expect(problems).toEqual([]);
  expect(host.calls.length).toBeGreaterThanOrEqual(10);
});
