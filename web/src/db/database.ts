import { SqlConnection } from '../shell';
import {
  COLUMN_UPGRADES,
  PLAIN_INDEXES,
  REPLICATED_TABLES,
  SEED_DRUG_NAMES,
  SYNC_ID_INDEX_CREATES,
  SYNC_ID_INDEX_DROPS,
  TABLES,
  createTableStatement,
  storedIndexSql,
  type TableName,
} from './schema';
import { randomUuid } from './uuid';

export const DATABASE_URL = 'sqlite:patients.db';

/** The data layer's state once the schema is ready. */
export interface OpenDatabase {
  connection: SqlConnection;
  /** The installation id, written into `device_id` of every inserted row. */
  deviceId: string;
}

// The one connection and installation id of this page; set only when every step has run.
let dbConnection: SqlConnection | undefined;
let deviceId = '';
let sharedInitialisation: Promise<void> | undefined;

/**
 * The column names of each table as far as this run has read them. Only this run's own
 * ALTER statements change a table's columns while it runs, so a table's layout is read once,
 * at its first upgrade, and kept up to date as columns are added.
 */
type TableLayouts = Map<TableName, Set<string>>;

async function ensureColumn(
  connection: SqlConnection,
  layouts: TableLayouts,
  table: TableName,
  column: string,
  definition: string,
): Promise<void> {
  let columns = layouts.get(table);
  if (!columns) {
    const rows = await connection.select<{ name: string }>(`PRAGMA table_info(${table})`);
    columns = new Set(rows.map((row) => row.name));
    layouts.set(table, columns);
  }
  if (columns.has(column)) return;
  await connection.execute(`ALTER TABLE ${table} ADD COLUMN ${column} ${definition}`);
  columns.add(column);
}

async function readOrCreateDeviceId(connection: SqlConnection): Promise<string> {
  const rows = await connection.select<{ value: unknown }>(
    "SELECT value FROM settings WHERE key = 'device_id'",
  );
  const stored = rows[0]?.value;
  if (typeof stored === 'string' && stored !== '') return stored;
  const created = randomUuid();
  await connection.execute(
    "INSERT INTO settings (key, value) VALUES ('device_id', $1) ON CONFLICT(key) DO UPDATE SET value = $1",
    [created],
  );
  return created;
}

async function backfillReplicationColumns(connection: SqlConnection, installationId: string): Promise<void> {
  for (const table of REPLICATED_TABLES) {
    const rows = await connection.select<{ id: number }>(`SELECT id FROM ${table} WHERE sync_id IS NULL`);
    for (const row of rows) {
      await connection.execute(
        `UPDATE ${table} SET sync_id = $1, device_id = $2, needs_sync = 1 WHERE id = $3`,
        [randomUuid(), installationId, row.id],
      );
    }
  }
}

/** Performance entry name of one initialisation run, read by the start-up benchmark. */
export const INIT_DATABASE_MEASURE = 'sanelo:initDatabase';

/** The file's schema as it stands: each table, view and index by name, with its type and text. */
type StoredSchema = Map<string, { type: string; sql: string | null }>;

async function readStoredSchema(connection: SqlConnection): Promise<StoredSchema> {
  const rows = await connection.select<{ type: string; name: string; sql: string | null }>(
    'SELECT type, name, sql FROM sqlite_master',
  );
  return new Map(rows.map(({ type, name, sql }) => [name, { type, sql }]));
}

/**
 * Whether "CREATE TABLE IF NOT EXISTS" would find the name taken by a table or view, and so do
 * nothing (a name taken by an index would make it fail, so that one is sent).
 */
function tableStored(stored: StoredSchema, name: string): boolean {
  const found = stored.get(name);
  return found?.type === 'table' || found?.type === 'view';
}

/** Whether "CREATE [UNIQUE] INDEX IF NOT EXISTS" would find its index and do nothing. */
function indexStored(stored: StoredSchema, statement: string): boolean {
  return stored.get(storedIndexSql(statement).name)?.type === 'index';
}

/**
 * Whether every unique `sync_id` index is already stored exactly as its statement would
 * build it, so that dropping and building them again would leave the file as it is.
 */
function syncIdIndexesInPlace(stored: StoredSchema): boolean {
  return SYNC_ID_INDEX_CREATES.every((statement) => {
    const wanted = storedIndexSql(statement);
    const found = stored.get(wanted.name);
    return found?.type === 'index' && found.sql === wanted.sql;
  });
}

/** Whether every seed name is stored already (in any letter case: the column ignores it). */
async function seedDrugsInPlace(connection: SqlConnection): Promise<boolean> {
  const placeholders = SEED_DRUG_NAMES.map((_, index) => `$${index + 1}`).join(', ');
  const rows = await connection.select<{ n: number }>(
    `SELECT COUNT(*) as n FROM drugs WHERE name IN (${placeholders})`,
    SEED_DRUG_NAMES,
  );
  return rows[0]?.n === SEED_DRUG_NAMES.length;
}

async function runInitialisation(): Promise<void> {
  const startedAt = performance.now();
  const connection = await SqlConnection.load(DATABASE_URL);
  // Statements that would find their work already done in the file are not sent: each write
  // is a transaction of its own with its journal syncs, so a start on an up-to-date file then
  // writes nothing at all, and each statement left out saves the page a round trip. The schema
  // read here stays true for the checks below: the steps before them only create what is
  // missing and add columns.
  const stored = await readStoredSchema(connection);
  for (const table of TABLES) {
    if (!tableStored(stored, table.name)) await connection.execute(createTableStatement(table));
  }
  const layouts: TableLayouts = new Map();
  for (const { table, column, definition } of COLUMN_UPGRADES) {
    await ensureColumn(connection, layouts, table, column, definition);
  }
  for (const statement of PLAIN_INDEXES) {
    if (!indexStored(stored, statement)) await connection.execute(statement);
  }
  if (!syncIdIndexesInPlace(stored)) {
    for (const statement of [...SYNC_ID_INDEX_DROPS, ...SYNC_ID_INDEX_CREATES]) await connection.execute(statement);
  }
  const installationId = await readOrCreateDeviceId(connection);
  await backfillReplicationColumns(connection, installationId);
  // An ignored seed still raises the table's id counter, so the seeds go only to a file that
  // lacks one of them.
  if (!(await seedDrugsInPlace(connection))) {
    for (const name of SEED_DRUG_NAMES) {
      await connection.execute(
        'INSERT OR IGNORE INTO drugs (name, weight, last_used_at) VALUES ($1, 0, CURRENT_TIMESTAMP)',
        [name],
      );
    }
  }
  console.log('Database initialized successfully');
  deviceId = installationId;
  dbConnection = connection;
  try {
    performance.measure(INIT_DATABASE_MEASURE, { start: startedAt, end: performance.now() });
  } catch {
    // A timing entry is only for benchmarks; its absence never fails the start.
  }
}

/**
 * Opens the clinic database and brings its schema up to date, once per page. Concurrent
 * callers share one run; after a failure the next call starts over (every step is safe to
 * repeat). Rejects with the failing step's error text unchanged.
 */
export function initDatabase(): Promise<void> {
  if (!sharedInitialisation) {
    const run = runInitialisation();
    sharedInitialisation = run;
    run.catch(() => {
      if (sharedInitialisation === run) sharedInitialisation = undefined;
    });
  }
  return sharedInitialisation;
}

/** Awaits the shared initialisation and hands out the ready connection. */
export async function openDatabase(): Promise<OpenDatabase> {
  await initDatabase();
  if (!dbConnection) throw 'database initialisation finished without a connection';
  return { connection: dbConnection, deviceId };
}
