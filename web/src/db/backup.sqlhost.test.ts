import { readFileSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clinicStatements, startClinicDatabase, type SqlHost } from '../test/sqlHost';
import type { BackupFile, ImportProgress, TableRow } from './backup';

type ClinicDatabaseModule = typeof import('./ClinicDatabase');

let host: SqlHost;
let db: ClinicDatabaseModule;
let select: ReturnType<typeof clinicStatements>['select'];
let execute: ReturnType<typeof clinicStatements>['execute'];

beforeEach(async () => {
  ({ host, db } = await startClinicDatabase());
  ({ select, execute } = clinicStatements(host));
});

afterEach(async () => {
  vi.restoreAllMocks();
  await host?.stop();
});

const REPLICATION = ['sync_id', 'device_id', 'needs_sync', 'synced_at'];

const patientRow = (id: number | undefined, personalNumber: string, fields: TableRow = {}): TableRow => ({
  ...(id === undefined ? {} : { id }),
  first_name: `Emri ${personalNumber}`,
  last_name: 'Krasniqi-Gashi',
  personal_number: personalNumber,
  date_of_birth: '1980-02-29',
  gender: 'female',
  email: null,
  phone: '+38344000111',
  city: 'Gjakovë',
  blood_type: 'AB-',
  allergies: 'Penicilinë',
  medical_history: null,
  created_at: `2026-01-01 08:00:${String(id ?? 0).padStart(2, '0')}`,
  updated_at: '2026-01-02 08:00:00',
  ...fields,
});

const visitRow = (id: number | undefined, patientId: number | null, fields: TableRow = {}): TableRow => ({
  ...(id === undefined ? {} : { id }),
  patient_name: 'Vizitor Çeliku',
  phone: '044',
  scheduled_at: '2026-12-14T09:15',
  status: 'completed',
  created_at: `2026-02-01 09:00:${String(id ?? 0).padStart(2, '0')}`,
  updated_at: '2026-02-01 09:00:00',
  patient_id: patientId,
  duration_minutes: 45,
  bp: '120/80',
  heart_rate: 72,
  temperature: 36.6,
  spo2: 98,
  weight: 70.5,
  ...fields,
});

const encounterRow = (
  id: number | undefined,
  patientId: number | null,
  visitId: number | null,
  fields: TableRow = {},
): TableRow => ({
  ...(id === undefined ? {} : { id }),
  visit_id: visitId,
  patient_id: patientId,
  patient_name: 'Vizitor Çeliku',
  phone: '044',
  subjective: 'Dhimbje koke',
  objective: null,
  assessment: 'Migrenë',
  plan: 'Pushim',
  prescriptions: '[{"drug":"Ibuprofen","dose":"400 mg"}]',
  recommendations: 'Ujë',
  services: '[{"id":1,"name":"Kontroll","code":"K1","price":15.5}]',
  bp: null,
  heart_rate: 80,
  temperature: 37.2,
  spo2: 97,
  weight: 81,
  created_at: `2026-03-01 10:00:${String(id ?? 0).padStart(2, '0')}`,
  updated_at: '2026-03-01 10:00:00',
  ...fields,
});

const backup = (patients: unknown, visits: unknown = [], encounters: unknown = []): BackupFile =>
  ({ version: '1.0', exportedAt: '2026-12-16T10:00:00.000Z', app: 'velmora-v2', data: { patients, visits, encounters } }) as BackupFile;

/** Row counts and id counters of the three clinical tables: what a refused file must leave alone. */
async function clinicalState() {
  return {
    counts: await select(
      'SELECT (SELECT COUNT(*) FROM patients) AS patients, (SELECT COUNT(*) FROM visits) AS visits, (SELECT COUNT(*) FROM encounters) AS encounters',
    ),
    sequence: await select("SELECT name, seq FROM sqlite_sequence WHERE name IN ('patients', 'visits', 'encounters') ORDER BY name"),
  };
}

/** Writes the rows through the import itself, into an empty database. */
async function seed(patients: TableRow[], visits: TableRow[] = [], encounters: TableRow[] = []) {
  expect(await db.importAllData(backup(patients, visits, encounters))).toEqual({ cancelled: false });
}

const withoutReplication = (rows: TableRow[]) =>
  rows.map((row) => Object.fromEntries(Object.entries(row).filter(([column]) => !REPLICATION.includes(column))));

describe('export, clear and import', () => {
  it('restores every row under its id with every data column, replication columns empty until the next start', async () => {
    const first = await db.addPatient({
      firstName: 'Arta', lastName: 'Berisha', personalNumber: '100', dateOfBirth: '1990-05-01', gender: 'female',
      email: 'arta@shembull.com', phone: '044', city: 'Prishtinë', bloodType: 'O+', allergies: '', medicalHistory: 'Astmë',
    });
    const second = await db.addPatient({
      firstName: 'Besnik', lastName: 'Çela', personalNumber: '200', dateOfBirth: '1970-12-31', gender: 'male',
      email: '', phone: '045', city: 'Pejë', bloodType: '', allergies: '', medicalHistory: '',
    });
    await db.clearAllData(); // the counters stay: the next rows get ids 3 and 4
    const patientIds = [
      await db.addPatient({
        firstName: 'Arta', lastName: 'Berisha', personalNumber: '100', dateOfBirth: '1990-05-01', gender: 'female',
        email: '', phone: '044', city: 'Prishtinë', bloodType: '', allergies: '', medicalHistory: '',
      }),
      await db.addPatient({
        firstName: 'Besnik', lastName: 'Çela', personalNumber: '200', dateOfBirth: '1970-12-31', gender: 'male',
        email: '', phone: '045', city: 'Pejë', bloodType: '', allergies: '', medicalHistory: '',
      }),
    ];
    expect(patientIds).toEqual([first + 2, second + 2]);
    const visitId = await db.scheduleVisit({
      patientName: 'Arta Berisha', phone: '044', scheduledAt: '2026-12-14T09:15', patientId: patientIds[0],
      durationMinutes: 60, bp: '130/85', heartRate: 66, temperature: 36.9, spo2: 99, weight: 58.4,
    });
    await db.scheduleVisit({ patientName: 'Pa lidhje', phone: '049', scheduledAt: '2026-12-15T07:00' });
    await execute(
      `INSERT INTO encounters (visit_id, patient_id, patient_name, phone, subjective, prescriptions, recommendations, services, temperature, sync_id, device_id)
       VALUES ($1, $2, 'Arta Berisha', '044', 'Kollë', '[{"drug":"Paracetamol","dose":"500 mg"}]', 'Çaj', '[{"id":2,"name":"EKG","code":"E","price":20}]', 38.5, 'u-1', 'd-1')`,
      [visitId, patientIds[0]],
    );

    const exported = await db.exportAllData();
    expect(Object.keys(exported)).toEqual(['version', 'exportedAt', 'app', 'data']);
    expect(Object.keys(exported.data)).toEqual(['patients', 'visits', 'encounters']);
    expect(exported).toMatchObject({ version: '1.0', app: 'velmora-v2' });
    expect(exported.exportedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(exported.data.patients.map((row) => row.id)).toEqual(patientIds);
    expect(Object.keys(exported.data.visits[0]!)).toContain('sync_id');

    await db.clearAllData();
    expect(await clinicalState()).toMatchObject({ counts: [{ patients: 0, visits: 0, encounters: 0 }] });
    expect(await db.importAllData(JSON.parse(JSON.stringify(exported)) as BackupFile)).toEqual({ cancelled: false });

    const again = await db.exportAllData();
    for (const table of ['patients', 'visits', 'encounters'] as const) {
      expect(withoutReplication(again.data[table])).toEqual(withoutReplication(exported.data[table]));
      for (const row of again.data[table]) {
        expect(row).toMatchObject({ sync_id: null, device_id: null, needs_sync: 1, synced_at: null });
      }
    }
  });

  it('clears only the clinical tables and keeps the id counters above every earlier id', async () => {
    await seed([patientRow(7, 'A'), patientRow(40, 'B')], [visitRow(9, 40)], [encounterRow(12, 40, 9)]);
    await execute("INSERT INTO services (name, code, price) VALUES ('Kontroll', 'K', 10)");
    await execute("INSERT INTO users (name, role, color) VALUES ('Dr. Arbër', 'doctor', '#123456')");
    await execute("INSERT INTO settings (key, value) VALUES ('clinic_name', 'Klinika Ëma')");
    await execute("UPDATE drugs SET weight = 9 WHERE name = 'Aspirin'");
    const kept = async () => ({
      settings: await select('SELECT * FROM settings ORDER BY key'),
      drugs: await select('SELECT * FROM drugs ORDER BY id'),
      services: await select('SELECT * FROM services'),
      users: await select('SELECT * FROM users'),
    });
    const before = await kept();

    await db.clearAllData();
    expect(await clinicalState()).toMatchObject({ counts: [{ patients: 0, visits: 0, encounters: 0 }] });
    expect(host.calls.slice(-3).map((call) => call.args.query)).toEqual([
      'DELETE FROM encounters', 'DELETE FROM visits', 'DELETE FROM patients',
    ]);
    expect(await kept()).toEqual(before);
    const next = await db.addPatient({
      firstName: 'Re', lastName: 'E', personalNumber: 'C', dateOfBirth: '2000-01-01', gender: 'other',
      email: '', phone: '1', city: 'X', bloodType: '', allergies: '', medicalHistory: '',
    });
    expect(next).toBe(41);
  });
});

describe('importAllData', () => {
  it('sends only the fixed column lists, so a row key is never SQL', async () => {
    const hostile = patientRow(1, 'Z', { 'x) VALUES (1); DROP TABLE patients;--': 'boom', extra: 5 });
    await seed([hostile]);
    const inserts = host.calls.filter((call) => String(call.args.query).startsWith('INSERT'));
    expect(inserts.map((call) => call.args.query)).toEqual([
      'INSERT OR IGNORE INTO patients (id, first_name, last_name, personal_number, date_of_birth, gender, email, phone, city, blood_type, allergies, medical_history, created_at, updated_at) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14)',
    ]);
    expect(await select('SELECT id, personal_number FROM patients')).toEqual([{ id: 1, personal_number: 'Z' }]);
  });

  it('writes each report interval as inserts of a power of two of rows, splitting what would make a huge request', async () => {
    const patients = Array.from({ length: 120 }, (_, index) => patientRow(index + 1, `P${index}`));
    // Ten consultations of long notes: one interval, sent as statements of a few megabytes.
    const note = 'ë'.repeat(450 * 1024);
    const visits = [visitRow(1, 1)];
    const encounters = Array.from({ length: 10 }, (_, index) => encounterRow(index + 1, 1, 1, { subjective: note }));
    const seen: ImportProgress[] = [];
    await db.importAllData(backup(patients, visits, encounters), { cancelled: false }, (progress) => seen.push(progress));

    const inserts = host.calls.filter((call) => String(call.args.query).startsWith('INSERT'));
    const rowsPerStatement = inserts.map((call) => [
      /INTO (\w+)/.exec(String(call.args.query))![1],
      (String(call.args.query).match(/\(\$/g) ?? []).length,
    ]);
    // Each interval of 50 rows as 32 + 16 + 2, the last 20 as 16 + 4: only a few statement
    // texts ever reach the shell, whatever the file.
    expect(rowsPerStatement).toEqual([
      ['patients', 32], ['patients', 16], ['patients', 2], ['patients', 32], ['patients', 16], ['patients', 2],
      ['patients', 16], ['patients', 4], ['visits', 1], ['encounters', 8], ['encounters', 2],
    ]);
    expect(String(inserts[1]!.args.query)).toMatch(/VALUES \(\$1,\$2,[^)]*\$14\),\(\$15,.*\(\$211,[^)]*\$224\)$/);
    expect(seen.map(({ patients: p, visits: v, encounters: e }) => [p, v, e])).toEqual([
      [50, 0, 0], [100, 0, 0], [120, 0, 0], [120, 1, 0], [120, 1, 10],
    ]);
    expect(await select('SELECT COUNT(*) AS n, MIN(length(subjective)) AS shortest FROM encounters')).toEqual([
      { n: 10, shortest: note.length },
    ]);
    expect(host.calls.some((call) => /BEGIN|COMMIT|SAVEPOINT/i.test(String(call.args.query)))).toBe(false);
  });

  it.each([
    { rows: 0, reports: [] },
    { rows: 120, reports: [50, 100, 120] },
    { rows: 12_345, reports: [...Array.from({ length: 100 }, (_, index) => (index + 1) * 123), 12_345] },
  ])('reports $rows visit rows at $reports.length points', async ({ rows, reports }) => {
    // The rows are stored first, in one statement, so the import skips them: every written row
    // costs the disk a sync, and a skipped one is counted and reported the same way.
    if (rows > 0) {
      await execute(
        `WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n WHERE id < $1)
         INSERT INTO visits (id, patient_name, phone, status, created_at) SELECT id, 'Vizitor', '044', 'completed', NULL FROM n`,
        [rows],
      );
    }
    const visits = Array.from({ length: rows }, (_, index) => visitRow(index + 1, null, { created_at: null }));
    const seen: ImportProgress[] = [];
    expect(await db.importAllData(backup([], visits), { cancelled: false }, (progress) => seen.push(progress))).toEqual({
      cancelled: false,
    });
    expect(seen.map((progress) => progress.visits)).toEqual(reports);
    expect(seen.every((progress) => progress.totalVisits === rows && progress.patients === 0)).toBe(true);
    expect(await select('SELECT COUNT(*) AS n FROM visits')).toEqual([{ n: rows }]);
  }, 120_000);

  it('skips every row of a file imported again and reports as it did the first time', async () => {
    const patients = Array.from({ length: 60 }, (_, index) => patientRow(index + 1, `P${index}`));
    // Stored as the text "7.0": the second run must know it as the same patient.
    patients[59]!.personal_number = 7;
    const file = backup(patients, [visitRow(1, 60), visitRow(2, null)], [encounterRow(1, 60, 1), encounterRow(2, null, null)]);
    const runs: ImportProgress[][] = [[], []];
    for (const seen of runs) await db.importAllData(file, { cancelled: false }, (progress) => seen.push(progress));
    expect(runs[1]).toEqual(runs[0]);
    expect(runs[0]!.at(-1)).toEqual({
      patients: 60, totalPatients: 60, visits: 2, totalVisits: 2, encounters: 2, totalEncounters: 2,
    });
    expect(await clinicalState()).toMatchObject({ counts: [{ patients: 60, visits: 2, encounters: 2 }] });
    expect(await select('SELECT personal_number FROM patients WHERE id = 60')).toEqual([{ personal_number: '7.0' }]);
  });

  it('stops before the next row once the token is set, leaving what was written', async () => {
    const patients = Array.from({ length: 120 }, (_, index) => patientRow(index + 1, `P${index}`));
    const visits = Array.from({ length: 200 }, (_, index) => visitRow(index + 1, (index % 120) + 1));
    const encounters = [encounterRow(1, 1, 1)];
    const token = { cancelled: false };
    const result = await db.importAllData(backup(patients, visits, encounters), token, (progress) => {
      if (progress.visits === 100) token.cancelled = true;
    });
    expect(result).toEqual({ cancelled: true });
    expect(await clinicalState()).toMatchObject({ counts: [{ patients: 120, visits: 100, encounters: 0 }] });
  });

  it('keeps the statements before one the database refuses, and none of that statement', async () => {
    // A refusal the pre-check cannot foresee, such as another program's change between batches.
    // The second interval goes as rows 51-82, 83-98 and 99-100: the second of them is refused.
    await execute("CREATE TRIGGER refuse_visit BEFORE INSERT ON visits WHEN NEW.id = 90 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const visits = Array.from({ length: 120 }, (_, index) => visitRow(index + 1, null));
    const seen: number[] = [];
    await expect(db.importAllData(backup([], visits), { cancelled: false }, (progress) => seen.push(progress.visits))).rejects.toMatch(/refused/);
    expect(seen).toEqual([50]);
    expect(await select('SELECT COUNT(*) AS n, MAX(id) AS last FROM visits')).toEqual([{ n: 82, last: 82 }]);
  });

  it('skips a patient whose personal number is stored under another id when nothing points at it', async () => {
    await seed([patientRow(1, 'TAKEN')]);
    await seed([patientRow(5, 'TAKEN'), patientRow(6, 'FREE')], [visitRow(1, 6)]);
    expect(await select('SELECT id, personal_number FROM patients ORDER BY id')).toEqual([
      { id: 1, personal_number: 'TAKEN' },
      { id: 6, personal_number: 'FREE' },
    ]);
  });

  it('skips rows that lack a required value and gives a visit without a duration 15 minutes', async () => {
    const noDuration = visitRow(2, null);
    delete noDuration.duration_minutes;
    await seed([patientRow(1, 'A', { city: null })], [visitRow(1, null, { status: null }), noDuration]);
    expect(await select('SELECT COUNT(*) AS n FROM patients')).toEqual([{ n: 0 }]);
    expect(await select('SELECT id, duration_minutes FROM visits')).toEqual([{ id: 2, duration_minutes: 15 }]);
  });

  describe('refuses the whole file before writing a row', () => {
    // Two stored patients; the backup holds other people under their ids, and their visits.
    const collision = () =>
      backup(
        [patientRow(1, 'OTHER-1'), patientRow(2, 'OTHER-2')],
        [visitRow(1, 1), visitRow(2, 2)],
        [encounterRow(1, 2, 2)],
      );

    // Two new patients, a visit and a consultation of the first, then the rows under test.
    const withNewRows = (extra: { patients?: TableRow[]; visits?: TableRow[]; encounters?: TableRow[] }) =>
      backup(
        extra.patients ?? [patientRow(101, 'N101'), patientRow(102, 'N102')],
        [visitRow(201, 101), ...(extra.visits ?? [])],
        [encounterRow(301, 101, 201), ...(extra.encounters ?? [])],
      );
    const nested = (depth: number): unknown => JSON.parse('['.repeat(depth) + ']'.repeat(depth));
    const MiB = 1024 * 1024;

    it.each<{ name: string; file: () => BackupFile; reason: RegExp }>([
      { name: 'a note nested 300 deep', file: () => withNewRows({ encounters: [encounterRow(302, 101, 201, { subjective: nested(300) })] }), reason: /encounters id 302: subjective is nested deeper than 255 levels/ },
      { name: 'a note nested 256 deep', file: () => withNewRows({ encounters: [encounterRow(302, 101, 201, { plan: nested(256) })] }), reason: /plan is nested deeper than 255/ },
      { name: 'a lone surrogate', file: () => withNewRows({ encounters: [encounterRow(302, 101, 201, { subjective: 'x\ud800y' })] }), reason: /encounters id 302: subjective holds text that is not well-formed Unicode/ },
      { name: 'a lone surrogate in a key of a value', file: () => withNewRows({ encounters: [encounterRow(302, 101, 201, { services: [{ '\udc00': 1 }] })] }), reason: /services holds text that is not well-formed/ },
      { name: 'a name of 1e999', file: () => withNewRows({ patients: [patientRow(101, 'N101'), patientRow(102, 'N102', { first_name: JSON.parse('1e999') })], visits: [visitRow(202, 102)] }), reason: /patients id 102: first_name holds a number that JSON cannot carry/ },
      { name: 'a nested -1e999', file: () => withNewRows({ encounters: [encounterRow(302, 101, 201, { prescriptions: JSON.parse('[1, -1e999]') })] }), reason: /prescriptions holds a number that JSON cannot carry/ },
      { name: 'personal numbers "7.0" and 7', file: () => withNewRows({ patients: [patientRow(101, '7.0'), patientRow(102, 7 as unknown as string)], visits: [visitRow(202, 102)] }), reason: /visits id 202: patient 102 is skipped because its personal number/ },
      { name: 'a stored personal number "7.0" given as 7 under its id', file: () => backup([patientRow(1, 7 as unknown as string)]), reason: /patients id 1: the id is held by a patient with another personal number/ },
      { name: 'a text of 1 MiB and a byte', file: () => withNewRows({ patients: [patientRow(101, 'N101'), patientRow(102, 'N102', { medical_history: 'ë'.repeat(MiB / 2) + 'a' })] }), reason: /patients id 102: medical_history holds more than 1 MiB of text/ },
      { name: 'a value whose JSON text passes 1 MiB', file: () => withNewRows({ encounters: [encounterRow(302, 101, 201, { prescriptions: ['x'.repeat(MiB - 3)] })] }), reason: /prescriptions holds more than 1 MiB/ },
      { name: 'an id of 2^53 - 1', file: () => withNewRows({ patients: [patientRow(101, 'N101'), patientRow(Number.MAX_SAFE_INTEGER, 'N102')] }), reason: /patients id 9007199254740991: id is above 4503599627370496/ },
      { name: 'an id of 2^52 + 1', file: () => withNewRows({ encounters: [encounterRow(2 ** 52 + 1, 101, 201)] }), reason: /encounters id 4503599627370497: id is above/ },
      { name: 'a missing array', file: () => ({ ...backup([patientRow(3, 'N')]), data: { patients: [patientRow(3, 'N')], visits: [] } }) as unknown as BackupFile, reason: /encounters: the backup holds no array/ },
      { name: 'no data at all', file: () => ({ version: '1.0', app: 'velmora-v2' }) as unknown as BackupFile, reason: /no data/ },
      { name: 'a row that is not an object', file: () => backup([patientRow(3, 'N'), ['x']]), reason: /patients: row 2 is not an object/ },
      { name: 'a null row', file: () => backup([], [null]), reason: /visits: row 1 is not an object/ },
      { name: 'an id of 1.5', file: () => backup([patientRow(3, 'N')], [visitRow(1.5, 3)]), reason: /visits id 1.5: id is not a whole number/ },
      { name: 'a patient id given as text', file: () => backup([patientRow(3, 'N')], [visitRow(1, '3' as unknown as number)]), reason: /patient_id is not a whole number/ },
      { name: 'a dangling patient', file: () => backup([patientRow(3, 'N')], [visitRow(1, 3), visitRow(2, 99)]), reason: /visits id 2: patient 99 exists neither/ },
      { name: 'a dangling visit', file: () => backup([patientRow(3, 'N')], [visitRow(1, 3)], [encounterRow(5, 3, 8)]), reason: /encounters id 5: visit 8 exists neither/ },
      { name: 'a parent the import skips for a missing value', file: () => backup([patientRow(3, 'N', { phone: null })], [visitRow(5, 3)]), reason: /patient 3 exists neither/ },
      { name: "an encounter of one patient at another patient's visit in the file", file: () => withNewRows({ visits: [visitRow(202, 102)], encounters: [encounterRow(302, 101, 202)] }), reason: /encounters id 302: visit 202 belongs to patient 102, not to patient 101/ },
      { name: "an encounter of a new patient at a stored patient's visit", file: () => withNewRows({ encounters: [encounterRow(302, 102, 1)] }), reason: /encounters id 302: visit 1 belongs to patient 1, not to patient 102/ },
      { name: 'an encounter at a stored visit that the file repeats with another patient', file: () => withNewRows({ visits: [visitRow(1, 2)], encounters: [encounterRow(302, 2, 1)] }), reason: /encounters id 302: visit 1 belongs to patient 1, not to patient 2/ },
      { name: 'the collision fixture', file: collision, reason: /patients id 1: the id is held by a patient with another personal number/ },
      { name: 'a visit under a stored visit id', file: () => backup([], [visitRow(1, null, { created_at: '1999-01-01 00:00:00' })]), reason: /visits id 1: the id is held by a record created at another time/ },
      { name: 'a row pointing at a patient skipped for a taken personal number', file: () => backup([patientRow(9, 'A')], [visitRow(5, 9)]), reason: /visits id 5: patient 9 is skipped because its personal number is stored under another id/ },
    ])('$name', async ({ file, reason }) => {
      await seed([patientRow(1, 'A'), patientRow(2, 'B')], [visitRow(1, 1)], [encounterRow(1, 1, 1)]);
      const before = await clinicalState();
      const fileBefore = readFileSync(host.databaseFile);
      const calls = host.calls.length;
      const refused = await db.importAllData(file(), { cancelled: false }).then(
        () => 'resolved',
        (error: unknown) => error,
      );
      expect(typeof refused).toBe('string');
      expect(refused).toMatch(reason);
      expect(host.calls.slice(calls).some((call) => String(call.args.query).startsWith('INSERT'))).toBe(false);
      expect(await clinicalState()).toEqual(before);
      expect(readFileSync(host.databaseFile).equals(fileBefore)).toBe(true);
    });

    it('but takes values at the limits, storing them as the shell binds them', async () => {
      const exactlyOneMiB = 'ë'.repeat(MiB / 2);
      const file = withNewRows({
        patients: [
          patientRow(101, 'N101', { medical_history: exactlyOneMiB }),
          patientRow(2 ** 52, true as unknown as string, { allergies: 7 as unknown as string }),
          patientRow(-5, 'NEG'),
        ],
        encounters: [encounterRow(302, 2 ** 52, null, { subjective: nested(255), services: [{ ë: 'ç' }] })],
      });
      await expect(db.importAllData(file)).resolves.toEqual({ cancelled: false });
      expect(await select('SELECT id, personal_number, allergies, length(medical_history) AS n FROM patients ORDER BY id')).toEqual([
        { id: -5, personal_number: 'NEG', allergies: 'Penicilinë', n: null },
        { id: 101, personal_number: 'N101', allergies: 'Penicilinë', n: MiB / 2 },
        { id: 2 ** 52, personal_number: 'true', allergies: '7.0', n: null },
      ]);
      const [stored] = await select<{ subjective: string; services: string }>('SELECT subjective, services FROM encounters WHERE id = 302');
      expect(stored!.subjective).toBe(JSON.stringify(nested(255)));
      expect(JSON.parse(stored!.services)).toEqual([{ ë: 'ç' }]);
      // Imported again, every row is known as itself.
      await expect(db.importAllData(file)).resolves.toEqual({ cancelled: false });
    });

    it('but links an encounter to a visit when either of them names no patient', async () => {
      const file = withNewRows({
        visits: [visitRow(202, null)],
        encounters: [encounterRow(302, 102, 202), encounterRow(303, null, 201)],
      });
      await expect(db.importAllData(file)).resolves.toEqual({ cancelled: false });
      expect(await select('SELECT id, patient_id, visit_id FROM encounters WHERE id > 300 ORDER BY id')).toEqual([
        { id: 301, patient_id: 101, visit_id: 201 },
        { id: 302, patient_id: 102, visit_id: 202 },
        { id: 303, patient_id: null, visit_id: 201 },
      ]);
    });

    it('but restores the collision fixture into a cleared database', async () => {
      await seed([patientRow(1, 'A'), patientRow(2, 'B')]);
      await db.clearAllData();
      await expect(db.importAllData(collision())).resolves.toEqual({ cancelled: false });
      expect(await select('SELECT patient_id FROM encounters')).toEqual([{ patient_id: 2 }]);
    });
  });
});
