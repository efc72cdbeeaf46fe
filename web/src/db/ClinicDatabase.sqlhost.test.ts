import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { copyFileSync, existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { placeholderProblem, startSqlHost, type SqlHost } from '../test/sqlHost';
import { randomUuid } from './uuid';

type ClinicDatabaseModule = typeof import('./ClinicDatabase');

const DB = 'sqlite:patients.db';
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const REPLICATION = ['sync_id TEXT', 'device_id TEXT', 'needs_sync INTEGER DEFAULT 1', 'synced_at TEXT'];
const STAMP = 'DATETIME DEFAULT CURRENT_TIMESTAMP';

// Column descriptions as "name TYPE [NOT NULL] [DEFAULT x] [PK]", built from the table's own pragma.
const FRESH_COLUMNS: Record<string, string[]> = {
  patients: [
    'id INTEGER PK', 'first_name TEXT NOT NULL', 'last_name TEXT NOT NULL', 'personal_number TEXT NOT NULL',
    'date_of_birth TEXT NOT NULL', 'gender TEXT NOT NULL', 'email TEXT', 'phone TEXT NOT NULL',
    'city TEXT NOT NULL', 'blood_type TEXT', 'allergies TEXT', 'medical_history TEXT',
    `created_at ${STAMP}`, `updated_at ${STAMP}`, ...REPLICATION,
  ],
  visits: [
    'id INTEGER PK', 'patient_name TEXT NOT NULL', 'phone TEXT NOT NULL', 'scheduled_at DATETIME',
    "status TEXT NOT NULL DEFAULT 'scheduled'", `created_at ${STAMP}`, `updated_at ${STAMP}`,
    'patient_id INTEGER', 'duration_minutes INTEGER NOT NULL DEFAULT 15', 'bp TEXT', 'heart_rate INTEGER',
    'temperature REAL', 'spo2 INTEGER', 'weight REAL', ...REPLICATION,
  ],
  encounters: [
    'id INTEGER PK', 'visit_id INTEGER', 'patient_name TEXT NOT NULL', 'phone TEXT NOT NULL',
    'subjective TEXT', 'objective TEXT', 'assessment TEXT', 'plan TEXT', `created_at ${STAMP}`,
    `updated_at ${STAMP}`, 'patient_id INTEGER', 'prescriptions TEXT', 'recommendations TEXT',
    'services TEXT', 'bp TEXT', 'heart_rate INTEGER', 'temperature REAL', 'spo2 INTEGER', 'weight REAL',
    ...REPLICATION,
  ],
  settings: ['key TEXT PK', 'value TEXT NOT NULL'],
  services: [
    'id INTEGER PK', 'name TEXT NOT NULL', "code TEXT NOT NULL DEFAULT ''", 'price REAL NOT NULL DEFAULT 0',
    'created_at DATETIME', 'updated_at DATETIME', ...REPLICATION,
  ],
  users: [
    'id INTEGER PK', 'name TEXT NOT NULL', "role TEXT NOT NULL DEFAULT 'doctor'",
    "color TEXT NOT NULL DEFAULT ''", 'created_at DATETIME', 'updated_at DATETIME', ...REPLICATION,
  ],
  drugs: ['id INTEGER PK', 'name TEXT NOT NULL', 'weight INTEGER NOT NULL DEFAULT 1', `last_used_at ${STAMP}`],
};

const EXPECTED_INDEXES: Record<string, string> = {
  idx_patients_last_name: 'CREATE INDEX idx_patients_last_name  ON patients(last_name)',
  idx_patients_first_name: 'CREATE INDEX idx_patients_first_name ON patients(first_name)',
  idx_patients_personal_number: 'CREATE INDEX idx_patients_personal_number ON patients(personal_number)',
  idx_patients_phone: 'CREATE INDEX idx_patients_phone ON patients(phone)',
  idx_patients_city: 'CREATE INDEX idx_patients_city  ON patients(city)',
  idx_drugs_weight: 'CREATE INDEX idx_drugs_weight ON drugs(weight DESC, last_used_at DESC)',
  idx_encounters_created_at: 'CREATE INDEX idx_encounters_created_at ON encounters(created_at)',
  idx_visits_scheduled_at: 'CREATE INDEX idx_visits_scheduled_at ON visits(scheduled_at)',
  idx_visits_patient_id: 'CREATE INDEX idx_visits_patient_id ON visits(patient_id, scheduled_at DESC, created_at DESC)',
  idx_encounters_patient_id: 'CREATE INDEX idx_encounters_patient_id ON encounters(patient_id, created_at DESC)',
  idx_patients_updated_at: 'CREATE INDEX idx_patients_updated_at ON patients(updated_at DESC, created_at DESC)',
  idx_patients_sync_id: 'CREATE UNIQUE INDEX idx_patients_sync_id ON patients(sync_id)',
  idx_visits_sync_id: 'CREATE UNIQUE INDEX idx_visits_sync_id ON visits(sync_id)',
  idx_encounters_sync_id: 'CREATE UNIQUE INDEX idx_encounters_sync_id ON encounters(sync_id)',
  idx_services_sync_id: 'CREATE UNIQUE INDEX idx_services_sync_id ON services(sync_id)',
  idx_users_sync_id: 'CREATE UNIQUE INDEX idx_users_sync_id ON users(sync_id)',
};

let host: SqlHost;

/** A fresh copy of the data layer, as a new page load would have it. */
async function loadPage(): Promise<ClinicDatabaseModule> {
  vi.resetModules();
  return import('./ClinicDatabase');
}

async function select<Row>(query: string, values: unknown[] = []): Promise<Row[]> {
  return (await host.send('plugin:sql|select', { db: DB, query, values })) as Row[];
}

async function execute(query: string, values: unknown[] = []): Promise<void> {
  await host.send('plugin:sql|execute', { db: DB, query, values });
}

interface ColumnInfo {
  name: string;
  type: string;
  notnull: number;
  dflt_value: string | null;
  pk: number;
}

async function describeColumns(table: string): Promise<string[]> {
  const columns = await select<ColumnInfo>(`PRAGMA table_info(${table})`);
  return columns.map(({ name, type, notnull, dflt_value, pk }) =>
    [name, type, notnull ? 'NOT NULL' : '', dflt_value !== null ? `DEFAULT ${dflt_value}` : '', pk ? 'PK' : '']
      .filter(Boolean)
      .join(' '),
  );
}

async function schemaSnapshot(): Promise<unknown> {
  const objects = await select<{ type: string; name: string; sql: string | null }>(
    "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name",
  );
  const settings = await select('SELECT key, value FROM settings ORDER BY key');
  const drugs = await select('SELECT name, weight, last_used_at FROM drugs ORDER BY id');
  return { objects, settings, drugs };
}

/** A start's statements in sending order, named by kind, with a run of one kind counted. */
function startOutline(calls: readonly { cmd: string; args: Record<string, unknown> }[]): string[] {
  const kind = (query: string): string => {
    if (query === 'SELECT type, name, sql FROM sqlite_master') return 'read schema';
    if (query.includes('FROM pragma_table_info(')) return 'read layouts';
    if (query.includes('AS storedDeviceId')) return 'read installation id and seeds';
    if (query.includes('WHERE sync_id IS NULL) UNION ALL')) return 'read tables without sync_id';
    return /^(CREATE TABLE|ALTER TABLE \w+|CREATE INDEX|DROP INDEX|CREATE UNIQUE INDEX|INSERT INTO settings|UPDATE \w+|INSERT OR IGNORE INTO drugs)/.exec(query)?.[0] ?? query;
  };
  const outline: { kind: string; count: number }[] = [];
  for (const { cmd, args } of calls) {
    if (cmd === 'plugin:sql|load') continue;
    const next = kind(String(args.query));
    const last = outline.at(-1);
    if (last?.kind === next) last.count += 1;
    else outline.push({ kind: next, count: 1 });
  }
  return outline.map(({ kind, count }) => (count > 1 ? `${kind} x${count}` : kind));
}

/**
 * Wraps the installed bridge so that it notes, in order, when each SQL command is sent and
 * when its answer (or failure) reaches the page.
 */
function traceSqlTraffic(): string[] {
  const trace: string[] = [];
  const internals = globalThis.__SHELL_INTERNALS__!;
  const forward = internals.invoke.bind(internals);
  let sent = 0;
  globalThis.__SHELL_INTERNALS__ = {
    ...internals,
    invoke: (cmd, args, options) => {
      if (!cmd.startsWith('plugin:sql|') || cmd === 'plugin:sql|load') return forward(cmd, args, options);
      const number = ++sent;
      const what = `${cmd === 'plugin:sql|execute' ? 'write' : 'read'} ${number}`;
      trace.push(`send ${what}`);
      return forward(cmd, args, options).finally(() => trace.push(`answer ${what}`));
    },
  };
  return trace;
}

beforeEach(async () => {
  host = await startSqlHost();
  host.installBridge();
  await host.send('plugin:sql|load', { db: DB });
});

afterEach(async () => {
  vi.restoreAllMocks();
  await host?.stop();
});

describe('initDatabase on a new file', () => {
  it('creates the file, the seven tables, indexes, seeds and installation id', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const consoleError = vi.spyOn(console, 'error');
    const db = await loadPage();
    host.calls.length = 0;
    const traffic = traceSqlTraffic();
    await db.initDatabase();

    // The reads sent ahead find no tables (three of them fail, quietly); the first write waits
    // for all four answers, and each read is sent again in its place after the writes before it.
    expect(startOutline(host.calls)).toEqual([
      'read schema', 'read layouts', 'read installation id and seeds', 'read tables without sync_id',
      'CREATE TABLE x7', 'read layouts',
      'ALTER TABLE visits x7', 'ALTER TABLE encounters x9', 'ALTER TABLE patients x4', 'ALTER TABLE visits x4',
      'ALTER TABLE encounters x4', 'ALTER TABLE services x6', 'ALTER TABLE users x6',
      'CREATE INDEX x11', 'DROP INDEX x5', 'CREATE UNIQUE INDEX x5',
      'read installation id and seeds', 'INSERT INTO settings', 'read tables without sync_id',
      'INSERT OR IGNORE INTO drugs x50',
    ]);
    const firstWrite = traffic.findIndex((event) => event.startsWith('send write'));
    expect(traffic.slice(0, firstWrite).filter((event) => event.startsWith('answer'))).toHaveLength(4);
    expect(consoleError).not.toHaveBeenCalled();

    expect(existsSync(host.databaseFile)).toBe(true);
    for (const [table, columns] of Object.entries(FRESH_COLUMNS)) {
      expect(await describeColumns(table), table).toEqual(columns);
    }
    const indexes = await select<{ name: string; sql: string }>(
      "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL",
    );
    expect(Object.fromEntries(indexes.map(({ name, sql }) => [name, sql]))).toEqual(EXPECTED_INDEXES);

    const drugs = await select<{ name: string; weight: number }>('SELECT name, weight FROM drugs ORDER BY id');
    expect(drugs).toHaveLength(50);
    expect(drugs[0]).toEqual({ name: 'Amoxicillin', weight: 0 });
    expect(drugs[49]).toEqual({ name: 'Methylprednisolone', weight: 0 });
    expect(drugs.every(({ weight }) => weight === 0)).toBe(true);

    const settings = await select<{ key: string; value: string }>('SELECT key, value FROM settings');
    expect(settings).toHaveLength(1);
    expect(settings[0]!.key).toBe('device_id');
    expect(settings[0]!.value).toMatch(UUID_V4);
    expect(log).toHaveBeenCalledWith('Database initialized successfully');
  });

  it('links visits and encounters to their parents with enforced foreign keys', async () => {
    const db = await loadPage();
    vi.spyOn(console, 'log').mockImplementation(() => {});
    await db.initDatabase();
    const references = async (table: string) =>
      (await select<{ from: string; table: string; to: string }>(`PRAGMA foreign_key_list(${table})`))
        .map((key) => `${key.from}->${key.table}.${key.to}`)
        .sort();
    expect(await references('visits')).toEqual(['patient_id->patients.id']);
    expect(await references('encounters')).toEqual(['patient_id->patients.id', 'visit_id->visits.id']);
  });

  it('sends every value through numbered placeholders introduced in ascending order', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const db = await loadPage();
    await db.initDatabase();
    await db.setSetting('clinic_name', 'Qendra');
    await db.getSetting('clinic_name');
    await db.getAllSettings();
    await db.deleteSetting('clinic_name');

    const statements = host.calls.filter(({ cmd }) => cmd !== 'plugin:sql|load');
    expect(statements.length).toBeGreaterThan(100);
    const problems = statements
      .map(({ args }) => placeholderProblem(String(args.query), args.values as unknown[]))
      .filter((problem) => problem !== null);
    expect(problems).toEqual([]);
  });
});

/**
 * Everything the file holds, value by value with its storage class: every schema row and every
 * row of every table (SQLite's id counters included), in rowid order. With `blankUuids`, a
 * `sync_id` that is a UUID reads as "uuid" (the back-fill makes them at random).
 */
async function dumpDatabase(db = DB, blankUuids = false): Promise<Record<string, string[]>> {
  const read = async <Row>(query: string) => (await host.send('plugin:sql|select', { db, query, values: [] })) as Row[];
  const dump: Record<string, string[]> = {};
  const schema = await read<Record<string, unknown>>(
    'SELECT quote(type) AS type, quote(name) AS name, quote(tbl_name) AS tbl_name, rootpage, quote(sql) AS sql FROM sqlite_master ORDER BY rowid',
  );
  dump.sqlite_master = schema.map((row) => Object.values(row).join('|'));
  const tables = await read<{ name: string }>("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  for (const { name } of tables) {
    const columns = await read<{ name: string }>(`PRAGMA table_info(${name})`);
    const quoted = columns
      .map((column) =>
        blankUuids && column.name === 'sync_id'
          ? `CASE WHEN sync_id GLOB '${'?'.repeat(8)}-????-????-????-${'?'.repeat(12)}' THEN 'uuid' ELSE quote(sync_id) END`
          : `quote(${column.name})`,
      )
      .join(" || '|' || ");
    const rows = await read<{ row: string }>(`SELECT ${quoted} AS row FROM ${name} ORDER BY rowid`);
    dump[name] = rows.map(({ row }) => row);
  }
  return dump;
}

describe('initDatabase on an existing file', () => {
  it('writes nothing to a file that the previous start brought up to date', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    await (await loadPage()).initDatabase();
    // Rows as an import leaves them, without sync_id: the next start fills them in.
    await execute(
      "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city) VALUES ('Ana', 'Gashi', 'P1', '1990-01-01', 'female', '044', 'Pejë')",
    );
    await execute("INSERT INTO visits (patient_name, phone, scheduled_at) VALUES ('Ana', '044', '2026-01-05T09:00')");
    host.calls.length = 0;
    await (await loadPage()).initDatabase();
    // Only the back-fill writes, one statement per table that holds such rows, in table order.
    const backfill = host.calls.filter(({ cmd }) => cmd === 'plugin:sql|execute');
    expect(backfill.map(({ args }) => String(args.query).split(' SET')[0])).toEqual(['UPDATE patients', 'UPDATE visits']);
    const deviceIds = await select<{ value: string }>("SELECT value FROM settings WHERE key = 'device_id'");
    expect(await select('SELECT device_id, needs_sync FROM patients UNION ALL SELECT device_id, needs_sync FROM visits')).toEqual([
      { device_id: deviceIds[0]?.value, needs_sync: 1 },
      { device_id: deviceIds[0]?.value, needs_sync: 1 },
    ]);
    const dumped = await dumpDatabase();
    const bytes = readFileSync(host.databaseFile);

    host.calls.length = 0;
    await (await loadPage()).initDatabase();

    expect(await dumpDatabase()).toEqual(dumped);
    expect(dumped.sqlite_sequence).toContain("'drugs'|50");
    // Not a byte of the file changed, not even SQLite's change counter in its header.
    expect(readFileSync(host.databaseFile).equals(bytes)).toBe(true);
    const queries = host.calls.map(({ args }) => String(args.query ?? ''));
    expect(queries.filter((query) => /^(INSERT|UPDATE|DROP|ALTER|CREATE)/.test(query))).toEqual([]);
  });

  it('creates what a file lacks, rebuilds the sync_id indexes and sends every seed when one is missing', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    await (await loadPage()).initDatabase();
    await execute('DROP INDEX idx_patients_city');
    await execute('DROP INDEX idx_visits_sync_id');
    await execute('CREATE INDEX idx_visits_sync_id ON visits(sync_id)');
    await execute("DELETE FROM drugs WHERE name = 'Warfarin'");
    await execute("UPDATE drugs SET weight = 3 WHERE name = 'Aspirin'");

    host.calls.length = 0;
    await (await loadPage()).initDatabase();

    // The early answers serve up to the first write; the two reads after it are sent again.
    expect(startOutline(host.calls)).toEqual([
      'read schema', 'read layouts', 'read installation id and seeds', 'read tables without sync_id',
      'CREATE INDEX', 'DROP INDEX x5', 'CREATE UNIQUE INDEX x5',
      'read installation id and seeds', 'read tables without sync_id', 'INSERT OR IGNORE INTO drugs x50',
    ]);
    const queries = host.calls.map(({ args }) => String(args.query ?? ''));
    expect(queries.filter((query) => /^CREATE (TABLE|INDEX)/.test(query))).toEqual([
      'CREATE INDEX IF NOT EXISTS idx_patients_city  ON patients(city)',
    ]);
    const rebuilt = queries.filter((query) => /^(DROP|CREATE UNIQUE) INDEX/.test(query));
    expect(rebuilt).toEqual([
      ...['patients', 'visits', 'encounters', 'services', 'users'].map((table) => `DROP INDEX IF EXISTS idx_${table}_sync_id`),
      ...['patients', 'visits', 'encounters', 'services', 'users'].map(
        (table) => `CREATE UNIQUE INDEX IF NOT EXISTS idx_${table}_sync_id ON ${table}(sync_id)`,
      ),
    ]);
    expect(queries.filter((query) => query.startsWith('INSERT OR IGNORE INTO drugs'))).toHaveLength(50);
    for (const name of ['idx_visits_sync_id', 'idx_patients_city']) {
      expect(await select('SELECT sql FROM sqlite_master WHERE name = $1', [name])).toEqual([{ sql: EXPECTED_INDEXES[name] }]);
    }
    expect(await select("SELECT name, weight FROM drugs WHERE name IN ('Warfarin', 'Aspirin') ORDER BY name")).toEqual([
      { name: 'Aspirin', weight: 3 },
      { name: 'Warfarin', weight: 0 },
    ]);
  });

  it('changes nothing on a second page load', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    await (await loadPage()).initDatabase();
    const before = await schemaSnapshot();

    const secondPage = await loadPage();
    host.calls.length = 0;
    const traffic = traceSqlTraffic();
    await secondPage.initDatabase();

    // All four are sent before the first answer comes: the start waits for one round trip.
    expect(traffic.slice(0, 4)).toEqual(['send read 1', 'send read 2', 'send read 3', 'send read 4']);

    expect(await schemaSnapshot()).toEqual(before);
    const alters = host.calls.filter(({ args }) => String(args.query).startsWith('ALTER TABLE'));
    expect(alters).toEqual([]);
    // An up-to-date file costs the open and four reads: the schema, the upgraded tables'
    // layouts, the installation id with the stored seeds, and the tables that hold a row without a sync_id.
    expect(host.calls.map(({ cmd }) => cmd)).toEqual(['plugin:sql|load', ...Array(4).fill('plugin:sql|select')]);
    expect(startOutline(host.calls)).toEqual([
      'read schema', 'read layouts', 'read installation id and seeds', 'read tables without sync_id',
    ]);
    const reads = host.calls.slice(1).map(({ args }) => String(args.query));
    expect(reads[0]).toBe('SELECT type, name, sql FROM sqlite_master');
    expect(reads[1]).toBe(
      ['visits', 'encounters', 'patients', 'services', 'users']
        .map((table) => `SELECT '${table}' AS tableName, name FROM pragma_table_info('${table}')`)
        .join(' UNION ALL '),
    );
    expect(reads[2]).toMatch(/^SELECT \(SELECT value FROM settings WHERE key = 'device_id'\) AS storedDeviceId, /);
    expect(reads[3]).toBe(
      ['patients', 'visits', 'encounters', 'services', 'users']
        .map((table) => `SELECT '${table}' AS tableName WHERE EXISTS (SELECT 1 FROM ${table} WHERE sync_id IS NULL)`)
        .join(' UNION ALL '),
    );
  });

  it('upgrades an earlier release in place and keeps its rows', async () => {
    await execute(`CREATE TABLE visits (
      id INTEGER PRIMARY KEY AUTOINCREMENT, patient_name TEXT NOT NULL, phone TEXT NOT NULL,
      scheduled_at DATETIME, status TEXT NOT NULL DEFAULT 'scheduled',
      created_at DATETIME DEFAULT CURRENT_TIMESTAMP)`);
    await execute("CREATE TABLE services (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, code TEXT NOT NULL DEFAULT '')");
    await execute("INSERT INTO visits (patient_name, phone, scheduled_at) VALUES ('Ana Krasniqi', '+38344111222', '2024-03-04T09:15')");
    await execute("INSERT INTO visits (patient_name, phone, status) VALUES ('Besnik Hoxha', '044333444', 'cancelled')");
    await execute("INSERT INTO services (name, code) VALUES ('Kontroll', 'K1')");

    vi.spyOn(console, 'log').mockImplementation(() => {});
    await (await loadPage()).initDatabase();

    expect(await describeColumns('visits')).toEqual([
      'id INTEGER PK', 'patient_name TEXT NOT NULL', 'phone TEXT NOT NULL', 'scheduled_at DATETIME',
      "status TEXT NOT NULL DEFAULT 'scheduled'", `created_at ${STAMP}`, 'patient_id INTEGER',
      'duration_minutes INTEGER NOT NULL DEFAULT 15', 'bp TEXT', 'heart_rate INTEGER', 'temperature REAL',
      'spo2 INTEGER', 'weight REAL', 'updated_at DATETIME', ...REPLICATION,
    ]);
    expect(await describeColumns('services')).toEqual([
      'id INTEGER PK', 'name TEXT NOT NULL', "code TEXT NOT NULL DEFAULT ''", 'price REAL DEFAULT 0',
      'created_at DATETIME', 'updated_at DATETIME', ...REPLICATION,
    ]);

    const [{ value: deviceId }] = (await select<{ value: string }>(
      "SELECT value FROM settings WHERE key = 'device_id'",
    )) as [{ value: string }];
    const visits = await select<Record<string, unknown>>(
      'SELECT patient_name, status, scheduled_at, duration_minutes, bp, weight, sync_id, device_id, needs_sync FROM visits ORDER BY id',
    );
    expect(visits).toEqual([
      expect.objectContaining({ patient_name: 'Ana Krasniqi', status: 'scheduled', scheduled_at: '2024-03-04T09:15' }),
      expect.objectContaining({ patient_name: 'Besnik Hoxha', status: 'cancelled' }),
    ]);
    for (const visit of visits) {
      expect(visit).toMatchObject({ duration_minutes: 15, bp: null, weight: null, device_id: deviceId, needs_sync: 1 });
      expect(visit.sync_id).toMatch(UUID_V4);
    }
    expect(visits[0]!.sync_id).not.toBe(visits[1]!.sync_id);
    expect(await select('SELECT name, code, price, needs_sync FROM services')).toEqual([
      { name: 'Kontroll', code: 'K1', price: 0, needs_sync: 1 },
    ]);
  });

  it('replaces an empty installation id, keeps a stored one, and leaves synced rows alone', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    await execute('CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)');
    await execute("INSERT INTO settings (key, value) VALUES ('device_id', '')");
    await (await loadPage()).initDatabase();
    const [{ value: created }] = (await select<{ value: string }>(
      "SELECT value FROM settings WHERE key = 'device_id'",
    )) as [{ value: string }];
    expect(created).toMatch(UUID_V4);

    await execute(
      "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city, sync_id, device_id) VALUES ('A', 'B', 'P1', '1990-01-01', 'male', '1', 'Prishtinë', 'kept-sync', 'other-device')",
    );
    await execute(
      "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city) VALUES ('C', 'D', 'P2', '1991-01-01', 'female', '2', 'Pejë')",
    );
    await (await loadPage()).initDatabase();

    expect(await select("SELECT value FROM settings WHERE key = 'device_id'")).toEqual([{ value: created }]);
    const patients = await select<{ sync_id: string; device_id: string }>(
      'SELECT sync_id, device_id FROM patients ORDER BY id',
    );
    expect(patients[0]).toEqual({ sync_id: 'kept-sync', device_id: 'other-device' });
    expect(patients[1]!.sync_id).toMatch(UUID_V4);
    expect(patients[1]!.device_id).toBe(created);
  });

  it('fills rows without a sync_id as the row-by-row back-fill would, each with its own UUID', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    await (await loadPage()).initDatabase();
    // Rows as an import or an earlier release leaves them, in every replicated table, beside
    // rows that were given their ids before and keep them.
    const ROWS = 1500;
    await execute(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ROWS})
      INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city, created_at)
      SELECT 'Emri', 'Mbiemri', 'P' || i, '1980-01-01', 'other', '044', 'Pejë', '2026-01-01 08:00:00' FROM n`);
    await execute(`INSERT INTO visits (patient_name, phone, patient_id, created_at, needs_sync)
      SELECT first_name, phone, id, created_at, 0 FROM patients`);
    await execute(`INSERT INTO encounters (patient_name, phone, patient_id, visit_id, created_at)
      SELECT patient_name, phone, patient_id, id, created_at FROM visits WHERE id % 2 = 0`);
    await execute("INSERT INTO services (name, code, price) VALUES ('Kontroll', 'K1', 15.5), ('EKG', 'E1', 20)");
    await execute("INSERT INTO users (name, role) VALUES ('Dr. Arta', 'doctor')");
    await execute("UPDATE patients SET sync_id = 'kept-' || id, device_id = 'other-device', needs_sync = 0 WHERE id <= 2");
    await execute("UPDATE services SET sync_id = 'kept-service', device_id = NULL WHERE code = 'E1'");
    const [{ value: deviceId }] = (await select<{ value: string }>(
      "SELECT value FROM settings WHERE key = 'device_id'",
    )) as [{ value: string }];

    // The reference: the same file given its ids one row at a time, one statement per row
    // (sent as one text per table, in a transaction, only to keep the test short).
    const reference = 'sqlite:reference.db';
    copyFileSync(host.databaseFile, join(dirname(host.databaseFile), 'reference.db'));
    await host.send('plugin:sql|load', { db: reference });
    for (const table of ['patients', 'visits', 'encounters', 'services', 'users']) {
      const ids = (await host.send('plugin:sql|select', {
        db: reference, query: `SELECT id FROM ${table} WHERE sync_id IS NULL`, values: [],
      })) as { id: number }[];
      const updates = ids.map(
        (_, row) => `UPDATE ${table} SET sync_id = $${2 * row + 2}, device_id = $1, needs_sync = 1 WHERE id = $${2 * row + 3};`,
      );
      await host.send('plugin:sql|execute', {
        db: reference,
        query: ['BEGIN;', ...updates, 'COMMIT;'].join('\n'),
        values: [deviceId, ...ids.flatMap(({ id }) => [randomUuid(), id])],
      });
    }

    await (await loadPage()).initDatabase();

    expect(await dumpDatabase(DB, true)).toEqual(await dumpDatabase(reference, true));
    const filled = await select<{ tableName: string; sync_id: string; device_id: string; needs_sync: number }>(
      ['patients', 'visits', 'encounters', 'services', 'users']
        .map((table) => `SELECT '${table}' AS tableName, sync_id, device_id, needs_sync FROM ${table} WHERE sync_id NOT LIKE 'kept-%'`)
        .join(' UNION ALL '),
    );
    expect(filled).toHaveLength(ROWS - 2 + ROWS + ROWS / 2 + 1 + 1);
    for (const row of filled) expect(row).toEqual({ tableName: row.tableName, sync_id: expect.stringMatching(UUID_V4), device_id: deviceId, needs_sync: 1 });
    const uuids = filled.map(({ sync_id }) => sync_id);
    expect(new Set(uuids).size).toBe(uuids.length);
    // Every random digit varies from row to row, and all four variants occur.
    for (let at = 0; at < 36; at++) {
      if ([8, 13, 14, 18, 19, 23].includes(at)) continue;
      expect(new Set(uuids.map((uuid) => uuid[at])).size, `position ${at}`).toBeGreaterThan(8);
    }
    expect(new Set(uuids.map((uuid) => uuid[19]))).toEqual(new Set(['8', '9', 'a', 'b']));
    expect(await select("SELECT id, sync_id, device_id, needs_sync FROM patients WHERE id <= 2")).toEqual([
      { id: 1, sync_id: 'kept-1', device_id: 'other-device', needs_sync: 0 },
      { id: 2, sync_id: 'kept-2', device_id: 'other-device', needs_sync: 0 },
    ]);
  });

  it('does not seed a drug stored earlier in another letter case', async () => {
    await execute(
      'CREATE TABLE drugs (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE COLLATE NOCASE, weight INTEGER NOT NULL DEFAULT 1, last_used_at DATETIME DEFAULT CURRENT_TIMESTAMP)',
    );
    await execute("INSERT INTO drugs (name, weight, last_used_at) VALUES ('aspirin', 7, '2024-01-02 03:04:05')");
    vi.spyOn(console, 'log').mockImplementation(() => {});
    await (await loadPage()).initDatabase();

    expect(await select("SELECT name, weight, last_used_at FROM drugs WHERE name = 'Aspirin'")).toEqual([
      { name: 'aspirin', weight: 7, last_used_at: '2024-01-02 03:04:05' },
    ]);
    expect(await select('SELECT COUNT(*) AS count FROM drugs')).toEqual([{ count: 50 }]);
  });
});

describe('the shared initialisation', () => {
  it('runs once for concurrent callers, before any of their statements', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const db = await loadPage();
    const [, language, settings] = await Promise.all([
      db.initDatabase(),
      db.getSetting('language'),
      db.getAllSettings(),
      db.initDatabase(),
    ]);
    expect(language).toBeNull();
    expect(Object.keys(settings)).toEqual(['device_id']);

    expect(host.calls.filter(({ cmd }) => cmd === 'plugin:sql|load')).toHaveLength(1);
    const queries = host.calls.map(({ args }) => String(args.query));
    const lastSeed = queries.findLastIndex((query) => query.startsWith('INSERT OR IGNORE INTO drugs'));
    const firstSettingRead = queries.findIndex((query) => query.startsWith('SELECT value FROM settings WHERE key = $1'));
    expect(lastSeed).toBe(queries.length - 3);
    expect(firstSettingRead).toBeGreaterThan(lastSeed);
    expect(queries.filter((query) => query.startsWith('CREATE TABLE'))).toHaveLength(7);
  });

  it('rejects every waiter with the failing step error, then starts over on the next call', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    // Two rows sharing one sync_id make the unique index impossible to build.
    await execute(
      'CREATE TABLE patients (id INTEGER PRIMARY KEY AUTOINCREMENT, first_name TEXT NOT NULL, last_name TEXT NOT NULL, personal_number TEXT NOT NULL UNIQUE, date_of_birth TEXT NOT NULL, gender TEXT NOT NULL, email TEXT, phone TEXT NOT NULL, city TEXT NOT NULL, blood_type TEXT, allergies TEXT, medical_history TEXT, created_at DATETIME DEFAULT CURRENT_TIMESTAMP, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP, sync_id TEXT)',
    );
    for (const number of ['P1', 'P2']) {
      await execute(
        "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city, sync_id) VALUES ('A', 'B', $1, '1990-01-01', 'male', '1', 'Prizren', 'same')",
        [number],
      );
    }
    const db = await loadPage();
    const outcomes = await Promise.allSettled([db.initDatabase(), db.getSetting('language'), db.initDatabase()]);
    const reasons = outcomes.map((outcome) => (outcome.status === 'rejected' ? outcome.reason : 'resolved'));
    expect(typeof reasons[0]).toBe('string');
    expect(reasons[0]).toContain('UNIQUE');
    expect(reasons).toEqual([reasons[0], reasons[0], reasons[0]]);
    expect(host.calls.some(({ args }) => String(args.query).startsWith('SELECT value FROM settings WHERE key = $1'))).toBe(false);

    await execute("UPDATE patients SET sync_id = NULL WHERE personal_number = 'P2'");
    host.calls.length = 0;
    await expect(db.getSetting('language')).resolves.toBeNull();
    expect(host.calls[0]?.cmd).toBe('plugin:sql|load');
    expect(await select('SELECT COUNT(*) AS count FROM patients WHERE sync_id IS NULL')).toEqual([{ count: 0 }]);
  });

  it('rejects with the load error unchanged when the database cannot be opened', async () => {
    const db = await loadPage();
    host.installBridge();
    globalThis.__SHELL_INTERNALS__ = {
      ...globalThis.__SHELL_INTERNALS__!,
      invoke: () => Promise.reject('error returned from database: (code: 14) unable to open database file'),
    };
    await expect(db.initDatabase()).rejects.toBe('error returned from database: (code: 14) unable to open database file');
  });
});

describe('settings store', () => {
  it('reads, writes, replaces and deletes text values by exact key', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const db = await loadPage();

    expect(await db.getSetting('clinic_name')).toBeNull();
    expect(Object.keys(await db.getAllSettings())).toEqual(['device_id']);

    await db.setSetting('clinic_name', '');
    expect(await db.getSetting('clinic_name')).toBe('');
    await db.setSetting('language', 'en');
    await db.setSetting('language', 'sq');
    expect(await select("SELECT value FROM settings WHERE key = 'language'")).toEqual([{ value: 'sq' }]);
    expect(await db.getSetting('Language')).toBeNull();

    await db.deleteSetting('never_written');
    await db.deleteSetting('clinic_name');
    const all = await db.getAllSettings();
    expect(all).toEqual({ device_id: expect.stringMatching(UUID_V4), language: 'sq' });
  });

  it('refuses a null value with the SQL error text', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const db = await loadPage();
    await expect(db.setSetting('clinic_logo', null as unknown as string)).rejects.toMatch(/NOT NULL/);
  });
});
