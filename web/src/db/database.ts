import { SqlConnection, type SqlValue } from '../shell';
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
 * The column names of each upgraded table as far as this run has read them. Only this run's
 * own ALTER statements change a table's columns while it runs, so the layouts are read once,
 * before the first upgrade, and kept up to date as columns are added.
 */
type TableLayouts = Map<TableName, Set<string>>;

/** The tables that the column upgrades touch, in the order of their first upgrade. */
const UPGRADED_TABLES: readonly TableName[] = [...new Set(COLUMN_UPGRADES.map(({ table }) => table))];

/**
 * The layouts of every upgraded table in one read: what "PRAGMA table_info" answers for each
 * of them, as many statements would.
 */
async function readTableLayouts(connection: SqlConnection): Promise<TableLayouts> {
  const rows = await connection.select<{ tableName: TableName; name: string }>(
    UPGRADED_TABLES.map((table) => `SELECT '${table}' AS tableName, name FROM pragma_table_info('${table}')`).join(
      ' UNION ALL ',
    ),
  );
  const layouts: TableLayouts = new Map(UPGRADED_TABLES.map((table) => [table, new Set<string>()]));
  for (const { tableName, name } of rows) layouts.get(tableName)?.add(name);
  return layouts;
}

async function ensureColumn(
  start: StartSequence,
  layouts: TableLayouts,
  table: TableName,
  column: string,
  definition: string,
): Promise<void> {
  const columns = layouts.get(table);
  if (!columns) throw `the layout of ${table} was not read`;
  if (columns.has(column)) return;
  await start.execute(`ALTER TABLE ${table} ADD COLUMN ${column} ${definition}`);
  columns.add(column);
}

/** The stored rows that the installation id and drug seed steps look at. */
interface StoredRowsState {
  /** The stored installation id, or null when there is no row for it. */
  storedDeviceId: unknown;
  /** How many of the seed names are stored (in any letter case: the column ignores it). */
  storedSeeds: number;
}

/**
 * Reads the installation id and counts the stored seed names in one statement. Neither the
 * installation id write nor the back-fill touches `drugs`, so the count read here is what the
 * seed step would read after them.
 */
async function readStoredRowsState(connection: SqlConnection): Promise<StoredRowsState> {
  const placeholders = SEED_DRUG_NAMES.map((_, index) => `$${index + 1}`).join(', ');
  const rows = await connection.select<StoredRowsState>(
    "SELECT (SELECT value FROM settings WHERE key = 'device_id') AS storedDeviceId, " +
      `(SELECT COUNT(*) FROM drugs WHERE name IN (${placeholders})) AS storedSeeds`,
    SEED_DRUG_NAMES,
  );
  return rows[0] ?? { storedDeviceId: null, storedSeeds: 0 };
}

async function storeNewDeviceId(start: StartSequence): Promise<string> {
  const created = randomUuid();
  await start.execute(
    "INSERT INTO settings (key, value) VALUES ('device_id', $1) ON CONFLICT(key) DO UPDATE SET value = $1",
    [created],
  );
  return created;
}

type ReplicatedTable = (typeof REPLICATED_TABLES)[number];

/** The replicated tables that hold a row without a `sync_id`, in table order, in one read. */
async function readTablesWithoutSyncId(connection: SqlConnection): Promise<ReplicatedTable[]> {
  const rows = await connection.select<{ tableName: ReplicatedTable }>(
    REPLICATED_TABLES.map(
      (table) => `SELECT '${table}' AS tableName WHERE EXISTS (SELECT 1 FROM ${table} WHERE sync_id IS NULL)`,
    ).join(' UNION ALL '),
  );
  return rows.map(({ tableName }) => tableName);
}

/**
 * A new random version-4 UUID for each row it is evaluated for, in the same 36-character
 * lower-case text form as `randomUuid`: 122 random bits from SQLite's randomness source
 * (seeded from the operating system's), the version nibble 4 and a variant of 8, 9, a or b.
 */
const SQL_RANDOM_UUID =
  "lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || substr(lower(hex(randomblob(2))), 2)" +
  " || '-' || substr('89ab', 1 + (random() & 3), 1) || substr(lower(hex(randomblob(2))), 2)" +
  " || '-' || lower(hex(randomblob(6)))";

/**
 * Gives every row without a `sync_id` its own, this installation's id and `needs_sync` 1: one
 * statement per table that has such rows, so that a file of tens of thousands of imported rows
 * is filled in one transaction per table rather than one per row. Rows with a `sync_id` keep
 * theirs, whatever their `device_id`.
 */
async function backfillReplicationColumns(
  start: StartSequence,
  tables: readonly ReplicatedTable[],
  installationId: string,
): Promise<void> {
  for (const table of tables) {
    await start.execute(
      `UPDATE ${table} SET sync_id = ${SQL_RANDOM_UUID}, device_id = $1, needs_sync = 1 WHERE sync_id IS NULL`,
      [installationId],
    );
  }
}

/** A read sent ahead of its place in the start: its answer, or that it failed. */
type ReadAhead<T> = Promise<{ answered: true; value: T } | { answered: false }>;

function sendAhead<T>(read: Promise<T>): ReadAhead<T> {
  // A failed early read is only set aside (on a new file the tables it reads do not exist yet):
  // the read sent again in its place is the one whose failure would end the start.
  return read.then(
    (value) => ({ answered: true as const, value }),
    () => ({ answered: false as const }),
  );
}

/**
 * The statements of one start. The reads that a start on an up-to-date file needs are all sent
 * at once, right after the open, so such a start waits for one round trip instead of one per
 * read. A read's early answer is what it would answer in its place only while the start has
 * written nothing, so once a write has been sent every later read is sent again in its place.
 * The first write waits until every early read has answered: the shell may run statements sent
 * together on different connections, and none of them is to run beside a write.
 */
class StartSequence {
  private wrote = false;

  constructor(
    private readonly connection: SqlConnection,
    private readonly readsAhead: readonly ReadAhead<unknown>[],
  ) {}

  async execute(query: string, values?: readonly SqlValue[]): Promise<void> {
    if (!this.wrote) {
      this.wrote = true;
      await Promise.all(this.readsAhead);
    }
    await this.connection.execute(query, values);
  }

  /** The early answer while nothing was written and it came; otherwise the read, sent now. */
  async read<T>(ahead: ReadAhead<T>, readNow: (connection: SqlConnection) => Promise<T>): Promise<T> {
    if (!this.wrote) {
      const early = await ahead;
      if (early.answered) return early.value;
    }
    return readNow(this.connection);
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

async function runInitialisation(): Promise<void> {
  const startedAt = performance.now();
  const connection = await SqlConnection.load(DATABASE_URL);
  const schemaAhead = sendAhead(readStoredSchema(connection));
  const layoutsAhead = sendAhead(readTableLayouts(connection));
  const rowsStateAhead = sendAhead(readStoredRowsState(connection));
  const withoutSyncIdAhead = sendAhead(readTablesWithoutSyncId(connection));
  const start = new StartSequence(connection, [schemaAhead, layoutsAhead, rowsStateAhead, withoutSyncIdAhead]);
  // Statements that would find their work already done in the file are not sent: each write
  // is a transaction of its own with its journal syncs, so a start on an up-to-date file then
  // writes nothing at all, and each statement left out saves the page a round trip. The schema
  // read here stays true for the checks below: the steps before them only create what is
  // missing and add columns.
  const stored = await start.read(schemaAhead, readStoredSchema);
  for (const table of TABLES) {
    if (!tableStored(stored, table.name)) await start.execute(createTableStatement(table));
  }
  const layouts = await start.read(layoutsAhead, readTableLayouts);
  for (const { table, column, definition } of COLUMN_UPGRADES) {
    await ensureColumn(start, layouts, table, column, definition);
  }
  for (const statement of PLAIN_INDEXES) {
    if (!indexStored(stored, statement)) await start.execute(statement);
  }
  if (!syncIdIndexesInPlace(stored)) {
    for (const statement of [...SYNC_ID_INDEX_DROPS, ...SYNC_ID_INDEX_CREATES]) await start.execute(statement);
  }
  const { storedDeviceId, storedSeeds } = await start.read(rowsStateAhead, readStoredRowsState);
  const installationId =
    typeof storedDeviceId === 'string' && storedDeviceId !== '' ? storedDeviceId : await storeNewDeviceId(start);
  const withoutSyncId = await start.read(withoutSyncIdAhead, readTablesWithoutSyncId);
  await backfillReplicationColumns(start, withoutSyncId, installationId);
  // An ignored seed still raises the table's id counter, so the seeds go only to a file that
  // lacks one of them.
  if (storedSeeds !== SEED_DRUG_NAMES.length) {
    for (const name of SEED_DRUG_NAMES) {
      await start.execute(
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
