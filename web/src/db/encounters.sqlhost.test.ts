import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clinicStatements, placeholderProblem, startClinicDatabase, type SqlHost } from '../test/sqlHost';

type ClinicDatabaseModule = typeof import('./ClinicDatabase');

let host: SqlHost;
let db: ClinicDatabaseModule;

let select: ReturnType<typeof clinicStatements>['select'];
let execute: ReturnType<typeof clinicStatements>['execute'];

const DATA_COLUMNS =
  'visit_id, patient_id, patient_name, phone, subjective, objective, assessment, plan, prescriptions, ' +
  'recommendations, services, bp, heart_rate, temperature, spo2, weight';

async function storePatient(): Promise<number> {
  return db.addPatient({
    firstName: 'Ëndrit',
    lastName: 'Çela',
    personalNumber: '1',
    dateOfBirth: '1990-01-01',
    gender: 'male',
    email: '',
    phone: '044',
    city: 'Prishtinë',
    bloodType: '',
    allergies: '',
    medicalHistory: '',
  });
}

/** Inserts encounters directly as [name, phone, subjective, created_at]; answers their ids. */
async function storeEncounters(rows: [string, string, string | null, string | null][]): Promise<number[]> {
  const ids: number[] = [];
  for (const [name, phone, subjective, createdAt] of rows) {
    await execute('INSERT INTO encounters (patient_name, phone, subjective, created_at) VALUES ($1, $2, $3, $4)', [
      name,
      phone,
      subjective,
      createdAt,
    ]);
    ids.push((await select<{ id: number }>('SELECT max(id) AS id FROM encounters'))[0]!.id);
  }
  return ids;
}

beforeEach(async () => {
  ({ host, db } = await startClinicDatabase());
  ({ select, execute } = clinicStatements(host));
});

afterEach(async () => {
  vi.restoreAllMocks();
  await host?.stop();
});

describe('saveEncounter', () => {
  it('stores a name and phone alone with NULL in every other data column, and the sync columns', async () => {
    const id = await db.saveEncounter({
      patientName: '  ',
      phone: '044',
      visitId: 0,
      patientId: 0,
      subjective: '',
      prescriptions: '',
      recommendations: '',
      bp: '',
    });
    expect(id).toBeGreaterThan(0);
    const [row] = await select(`SELECT ${DATA_COLUMNS}, sync_id, device_id, needs_sync, created_at FROM encounters`);
    const [device] = await select<{ value: string }>("SELECT value FROM settings WHERE key = 'device_id'");
    expect(row).toMatchObject({
      visit_id: null, patient_id: null, patient_name: '  ', phone: '044', subjective: null, objective: null,
      assessment: null, plan: null, prescriptions: null, recommendations: null, services: null, bp: null,
      heart_rate: null, temperature: null, spo2: null, weight: null, device_id: device!.value, needs_sync: 1,
    });
    expect(row!.sync_id).toMatch(/^[0-9a-f-]{36}$/);
    expect(row!.created_at).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  });

  it('stores every field as given: JSON texts unparsed, line breaks kept and measured zeros as 0', async () => {
    const patientId = await storePatient();
    const prescriptions = '[{"drug":"Amoxicillin","dose":"500mg"},{"drug":"x"';
    const id = await db.saveEncounter({
      patientId,
      patientName: 'Ëndrit Çela',
      phone: '+383-44',
      subjective: 'Kollë\n  Čeliković',
      objective: 'O',
      assessment: 'A',
      plan: 'P',
      prescriptions,
      recommendations: 'Pushim',
      services: 'not json',
      bp: '120/80',
      heartRate: 0,
      temperature: 36.6,
      spo2: 0,
      weight: 0,
    });
    expect(await select(`SELECT ${DATA_COLUMNS} FROM encounters WHERE id = $1`, [id])).toEqual([
      {
        visit_id: null, patient_id: patientId, patient_name: 'Ëndrit Çela', phone: '+383-44',
        subjective: 'Kollë\n  Čeliković', objective: 'O', assessment: 'A', plan: 'P', prescriptions,
        recommendations: 'Pushim', services: 'not json', bp: '120/80', heart_rate: 0, temperature: 36.6, spo2: 0,
        weight: 0,
      },
    ]);
  });

  it('marks the linked visit completed; other visits keep their status', async () => {
    await execute("INSERT INTO visits (patient_name, phone, status) VALUES ('A', '1', 'scheduled'), ('B', '2', 'scheduled')");
    await db.saveEncounter({ visitId: 1, patientName: 'A', phone: '1' });
    expect(await select('SELECT id, status FROM visits ORDER BY id')).toEqual([
      { id: 1, status: 'completed' },
      { id: 2, status: 'scheduled' },
    ]);
  });

  it('keeps the encounter and rejects with the update error when marking the visit fails', async () => {
    await execute("INSERT INTO visits (patient_name, phone) VALUES ('A', '1')");
    await execute("CREATE TRIGGER refuse_status BEFORE UPDATE ON visits BEGIN SELECT RAISE(ABORT, 'status refused'); END");
    await expect(db.saveEncounter({ visitId: 1, patientName: 'A', phone: '1' })).rejects.toContain('status refused');
    expect(await select('SELECT visit_id FROM encounters')).toEqual([{ visit_id: 1 }]);
  });

  it.each([
    ['patient', { patientId: 999 }],
    ['visit', { visitId: 999 }],
  ])('refuses a %s id that names no row, and stores nothing', async (_, link) => {
    const refused = await db.saveEncounter({ patientName: 'A', phone: '1', ...link }).catch((error: unknown) => error);
    expect(typeof refused).toBe('string');
    expect(refused).toContain('FOREIGN KEY');
    expect(await select('SELECT COUNT(*) AS n FROM encounters')).toEqual([{ n: 0 }]);
  });
});

describe('the past-visits queries', () => {
  it('count and page only encounters stamped up to now, newest first, paged by limit and offset', async () => {
    const [older, newer, , , oldest] = await storeEncounters([
      ['Ana', '1', null, '2026-01-02 10:00:00'],
      ['Ben', '2', null, '2026-01-03 10:00:00'],
      ['Future', '3', null, '2999-01-01 00:00:00'],
      ['Unstamped', '4', null, null],
      ['Cen', '5', null, '2025-12-31 23:59:59'],
    ]);
    expect(await db.getEncountersCount()).toBe(3);
    expect(await db.getEncountersCount('   ')).toBe(3);
    expect((await db.getEncountersPage(0, 20)).map(({ id }) => id)).toEqual([newer, older, oldest]);
    expect((await db.getEncountersPage(1, 2, ' ')).map(({ id }) => id)).toEqual([oldest]);
    expect(await db.getEncountersPage(2, 2)).toEqual([]);
  });

  it('answers every field but the services under its camelCase name', async () => {
    await db.saveEncounter({ patientName: 'Ana', phone: '1', services: '[]', heartRate: 0, plan: 'P' });
    await execute("UPDATE encounters SET created_at = '2026-01-01 08:00:00'");
    const [encounter] = await db.getEncountersPage(0, 20);
    expect(encounter).toEqual({
      id: 1, visitId: null, patientId: null, patientName: 'Ana', phone: '1', subjective: null, objective: null,
      assessment: null, plan: 'P', prescriptions: null, recommendations: null, bp: null, heartRate: 0,
      temperature: null, spo2: null, weight: null, createdAt: '2026-01-01 08:00:00',
    });
  });

  it.each([
    { search: 'ndrit', found: ['Ëndrit Çela'] },
    { search: '  ÇELA ', found: ['Ëndrit Çela'] }, // trimmed
    { search: '  çela ', found: ['Ëndrit Çela'] }, // every letter in any case
    { search: 'ëNDRIT', found: ['Ëndrit Çela'] },
    { search: 'endrit', found: [] }, // accents count
    { search: 'ana', found: ['Ana Krasniqi'] },
    { search: '4400', found: ['Ëndrit Çela'] },
    { search: 'Kollë', found: [] }, // SOAP texts are not searched
    { search: '_', found: ['Ana Krasniqi', 'Ëndrit Çela'] }, // a LIKE wildcard
    { search: '%', found: ['Ana Krasniqi', 'Ëndrit Çela'] },
  ])('finds by name or phone only: "$search"', async ({ search, found }) => {
    await storeEncounters([
      ['Ëndrit Çela', '+3834400', 'Kollë', '2026-01-02 10:00:00'],
      ['Ana Krasniqi', '049', 'Kollë', '2026-01-01 10:00:00'],
      ['Future Ana', '4400', null, '2999-01-01 00:00:00'],
    ]);
    expect((await db.getEncountersPage(0, 20, search)).map(({ patientName }) => patientName).sort()).toEqual(found);
    expect(await db.getEncountersCount(search)).toBe(found.length);
  });
});

describe('drug suggestions and their use', () => {
  it('answers the fifty seeds with weight 0 right after the first start; a used one comes first', async () => {
    const seeded = await db.getDrugs();
    expect(seeded).toHaveLength(50);
    expect(seeded.every(({ weight }) => weight === 0)).toBe(true);
    expect(seeded.map(({ name }) => name).sort()).toEqual(
      [
        'Amoxicillin', 'Amoxicillin + Clavulanate', 'Azithromycin', 'Ciprofloxacin', 'Metronidazole',
        'Doxycycline', 'Cefalexin', 'Trimethoprim-Sulfamethoxazole', 'Ibuprofen', 'Paracetamol', 'Aspirin',
        'Diclofenac', 'Naproxen', 'Tramadol', 'Omeprazole', 'Pantoprazole', 'Ranitidine', 'Metoclopramide',
        'Metformin', 'Glibenclamide', 'Sitagliptin', 'Amlodipine', 'Lisinopril', 'Enalapril', 'Metoprolol',
        'Atenolol', 'Bisoprolol', 'Atorvastatin', 'Simvastatin', 'Rosuvastatin', 'Furosemide',
        'Hydrochlorothiazide', 'Spironolactone', 'Salbutamol', 'Fluticasone', 'Montelukast', 'Budesonide',
        'Cetirizine', 'Loratadine', 'Desloratadine', 'Vitamin D3', 'Ferrous Sulfate', 'Folic Acid', 'Vitamin B12',
        'Warfarin', 'Aspirin 100mg', 'Clopidogrel', 'Levothyroxine', 'Prednisolone', 'Methylprednisolone',
      ].sort(),
    );

    await db.recordDrugUsage('Metronidazole');
    const [first, ...rest] = await db.getDrugs();
    expect(first).toMatchObject({ name: 'Metronidazole', weight: 1 });
    expect(first!.last_used_at).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    expect(rest).toHaveLength(49);
  });

  it('counts uses on one row whatever the letter case, keeping the stored name', async () => {
    await db.recordDrugUsage('Paracetamol');
    await db.recordDrugUsage('paracetamol');
    await db.recordDrugUsage('Vitaminë D3');
    expect(await select("SELECT name, weight FROM drugs WHERE name IN ('paracetamol', 'Vitaminë D3') ORDER BY name")).toEqual([
      { name: 'Paracetamol', weight: 2 },
      { name: 'Vitaminë D3', weight: 1 },
    ]);
  });

  it('leaves out the least used beyond fifty, and among equal weights those used longest ago', async () => {
    await db.recordDrugUsage('New drug');
    // Seeds stamped apart, so "longest ago" is defined: Amoxicillin is the oldest.
    await execute("UPDATE drugs SET last_used_at = '2026-01-01 00:00:00' WHERE weight = 0");
    await execute("UPDATE drugs SET last_used_at = '2025-01-01 00:00:00' WHERE name = 'Amoxicillin'");
    const names = (await db.getDrugs()).map(({ name }) => name);
    expect(names).toHaveLength(50);
    expect(names[0]).toBe('New drug');
    expect(names).not.toContain('Amoxicillin');
  });

  it('keeps a new name at weight 0 when raising it fails', async () => {
    await execute("CREATE TRIGGER refuse_use BEFORE UPDATE ON drugs BEGIN SELECT RAISE(ABORT, 'use refused'); END");
    await expect(db.recordDrugUsage('Brand new')).rejects.toContain('use refused');
    expect(await select("SELECT weight FROM drugs WHERE name = 'Brand new'")).toEqual([{ weight: 0 }]);
  });
});

describe('the catalogues', () => {
  it('answers services by code then name (empty codes first) and users by name', async () => {
    await execute(
      "INSERT INTO services (name, code, price) VALUES ('Vizitë', 'B1', 25), ('EKG', 'A2', 12.5), ('Analiza', 'B1', 0), ('Këshillë', '', 0)",
    );
    await execute("INSERT INTO users (name, role, color) VALUES ('Zana', 'nurse', ''), ('Arben', 'doctor', '#0f6cbd')");
    expect(await db.getServices()).toEqual([
      { id: 4, name: 'Këshillë', code: '', price: 0 },
      { id: 2, name: 'EKG', code: 'A2', price: 12.5 },
      { id: 3, name: 'Analiza', code: 'B1', price: 0 },
      { id: 1, name: 'Vizitë', code: 'B1', price: 25 },
    ]);
    expect(await db.getUsers()).toEqual([
      { id: 2, name: 'Arben', role: 'doctor', color: '#0f6cbd' },
      { id: 1, name: 'Zana', role: 'nurse', color: '' },
    ]);
  });
});

it('sends every encounter value through numbered placeholders introduced in ascending order', async () => {
  await execute("INSERT INTO visits (patient_name, phone) VALUES ('A', '1')");
  await db.saveEncounter({ visitId: 1, patientName: 'A', phone: '1', heartRate: 70 });
  await Promise.all([
    db.getEncountersCount(),
    db.getEncountersCount('a'),
    db.getEncountersPage(0, 20),
    db.getEncountersPage(1, 20, 'a'),
    db.getDrugs(),
    db.recordDrugUsage('Aspirin'),
    db.getServices(),
    db.getUsers(),
  ]);
  const problems = host.calls
    .filter(({ cmd }) => cmd !== 'plugin:sql|load')
    .map(({ args }) => placeholderProblem(String(args.query), args.values as unknown[]))
    .filter((problem) => problem !== null);
  expect(problems).toEqual([]);
  expect(host.calls.length).toBeGreaterThanOrEqual(11);
});
