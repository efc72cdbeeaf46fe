import type { SqlConnection, SqlValue } from '../shell';
import { openDatabase } from './database';

/** One table row under its column names, as `SELECT *` answers it and the backup file holds it. */
export type TableRow = Record<string, unknown>;

/** The backup object; its keys are written in this order. */
export interface BackupFile {
  version: string;
  /** ISO-8601 UTC with milliseconds. */
  exportedAt: string;
  app: string;
  data: {
    patients: TableRow[];
    visits: TableRow[];
    encounters: TableRow[];
  };
}

export const BACKUP_VERSION = '1.0';
export const BACKUP_APP = 'velmora-v2';

/** Rows processed so far and each table's length; a row counts once its insert has answered. */
export interface ImportProgress {
  patients: number;
  totalPatients: number;
  visits: number;
  totalVisits: number;
  encounters: number;
  totalEncounters: number;
}

/** Owned by the caller: set to true to stop the import before its next row. */
export interface CancelToken {
  cancelled: boolean;
}

export interface ImportResult {
  cancelled: boolean;
}

type ClinicalTable = 'patients' | 'visits' | 'encounters';

interface ImportTable {
  name: ClinicalTable;
  /** The columns written, in placeholder order. Only these names ever enter SQL. */
  columns: readonly string[];
  /** Columns whose NULL makes SQLite skip the row (NOT NULL without a default the import relies on). */
  required: readonly string[];
  /** A value for a column the row lacks altogether. */
  absentDefaults?: Readonly<Record<string, SqlValue>>;
}

const PATIENTS: ImportTable = {
  name: 'patients',
  columns: [
    'id', 'first_name', 'last_name', 'personal_number', 'date_of_birth', 'gender', 'email', 'phone', 'city',
    'blood_type', 'allergies', 'medical_history', 'created_at', 'updated_at',
  ],
  required: ['first_name', 'last_name', 'personal_number', 'date_of_birth', 'gender', 'phone', 'city'],
};

const VISITS: ImportTable = {
  name: 'visits',
  columns: [
    'id', 'patient_name', 'phone', 'scheduled_at', 'status', 'created_at', 'updated_at', 'patient_id',
    'duration_minutes', 'bp', 'heart_rate', 'temperature', 'spo2', 'weight',
  ],
  required: ['patient_name', 'phone', 'status', 'duration_minutes'],
  absentDefaults: { duration_minutes: 15 },
};

const ENCOUNTERS: ImportTable = {
  name: 'encounters',
  columns: [
    'id', 'visit_id', 'patient_id', 'patient_name', 'phone', 'subjective', 'objective', 'assessment', 'plan',
    'prescriptions', 'recommendations', 'services', 'bp', 'heart_rate', 'temperature', 'spo2', 'weight',
    'created_at', 'updated_at',
  ],
  required: ['patient_name', 'phone'],
};

const IMPORT_TABLES = [PATIENTS, VISITS, ENCOUNTERS] as const;

/** One multi-row insert of `rowCount` rows; row r's values take placeholders r * width + 1 onwards. */
function insertStatement(table: ImportTable, rowCount: number): string {
  const width = table.columns.length;
  const rows = Array.from(
    { length: rowCount },
    (_, row) => `(${table.columns.map((_, column) => `$${row * width + column + 1}`).join(',')})`,
  );
  return `INSERT OR IGNORE INTO ${table.name} (${table.columns.join(', ')}) VALUES ${rows.join(',')}`;
}

/** The row's value of `column`, as it is bound: a missing column is NULL unless it has a default. */
function columnValue(table: ImportTable, row: TableRow, column: string): SqlValue {
  if (!(column in row)) return table.absentDefaults?.[column] ?? null;
  return row[column] as SqlValue;
}

function rowValues(table: ImportTable, row: TableRow): SqlValue[] {
  return table.columns.map((column) => columnValue(table, row, column));
}

/** Every patient, visit and encounter as whole rows in ascending id order, stamped with the export time. */
export async function exportAllData(): Promise<BackupFile> {
  const { connection } = await openDatabase();
  const [patients, visits, encounters] = await Promise.all([
    connection.select<TableRow>('SELECT * FROM patients ORDER BY id ASC'),
    connection.select<TableRow>('SELECT * FROM visits ORDER BY id ASC'),
    connection.select<TableRow>('SELECT * FROM encounters ORDER BY id ASC'),
  ]);
  return {
    version: BACKUP_VERSION,
    exportedAt: new Date().toISOString(),
    app: BACKUP_APP,
    data: { patients, visits, encounters },
  };
}

/** Deletes every encounter, visit and patient, children first; id counters stay as they are. */
export async function clearAllData(): Promise<void> {
  const { connection } = await openDatabase();
  await connection.execute('DELETE FROM encounters');
  await connection.execute('DELETE FROM visits');
  await connection.execute('DELETE FROM patients');
}

const isRowObject = (value: unknown): value is TableRow =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * The bridge accepts a command's arguments nested at most 256 levels deep, and the array of
 * bound values is the first of those levels: one value may nest 255 levels.
 */
export const MAX_IMPORT_VALUE_DEPTH = 255;

/** The most text, in UTF-8 bytes, that one column of an imported row may hold. */
export const MAX_IMPORT_TEXT_BYTES = 1024 * 1024;

/**
 * The highest id a backup row may carry. The page holds ids as doubles, exact only below 2^53;
 * a row under this id leaves its table's counter 2^52 further ids before that limit, so no
 * amount of later use brings two rows onto one id as the page sees it. Negative ids never
 * raise a counter.
 */
export const MAX_IMPORT_ID = 2 ** 52;

/** A UTF-16 surrogate without its partner: such text has no UTF-8 form, and the shell refuses it. */
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

const utf8 = new TextEncoder();

/** Whether `text` takes more than MAX_IMPORT_TEXT_BYTES in UTF-8 (one to three bytes per UTF-16 unit). */
function overTextLimit(text: string): boolean {
  if (text.length > MAX_IMPORT_TEXT_BYTES) return true;
  if (text.length * 3 <= MAX_IMPORT_TEXT_BYTES) return false;
  return utf8.encode(text).length > MAX_IMPORT_TEXT_BYTES;
}

const NOT_WELL_FORMED = 'holds text that is not well-formed Unicode';
const NOT_FINITE = 'holds a number that JSON cannot carry';
const TOO_LONG = 'holds more than 1 MiB of text';

/**
 * Why one column value of a row cannot reach the database as it stands, or null when it can.
 * A value travels to the shell as JSON: a non-finite number would arrive as null, text with a
 * lone surrogate or a value nested past the bridge's limit would fail the whole statement. An
 * array or object is stored as its JSON text, so that text is what the length limit measures.
 */
function valueProblem(value: unknown): string | null {
  if (value === null || value === undefined || typeof value === 'boolean') return null;
  if (typeof value === 'number') return Number.isFinite(value) ? null : NOT_FINITE;
  if (typeof value === 'string') {
    if (LONE_SURROGATE.test(value)) return NOT_WELL_FORMED;
    return overTextLimit(value) ? TOO_LONG : null;
  }
  // An array or object: walked without recursion, so no file can exhaust the page's stack.
  const pending: [item: object, depth: number][] = [[value as object, 1]];
  while (pending.length > 0) {
    const [item, depth] = pending.pop()!;
    if (depth > MAX_IMPORT_VALUE_DEPTH) return `is nested deeper than ${MAX_IMPORT_VALUE_DEPTH} levels`;
    const isArray = Array.isArray(item);
    for (const [key, child] of Object.entries(item)) {
      if (!isArray && LONE_SURROGATE.test(key)) return NOT_WELL_FORMED;
      if (typeof child === 'string' && LONE_SURROGATE.test(child)) return NOT_WELL_FORMED;
      if (typeof child === 'number' && !Number.isFinite(child)) return NOT_FINITE;
      if (typeof child === 'object' && child !== null) pending.push([child, depth + 1]);
    }
  }
  return overTextLimit(JSON.stringify(value)) ? TOO_LONG : null;
}

/** What the import will find under one id of a table once the rows before it have been written. */
interface HeldId {
  /** The record's identity: a patient's personal number, a visit's or encounter's `created_at`. */
  identity: unknown;
  /** A visit's patient, which its encounters must share; null when it names none. */
  patientId?: unknown;
}

/** The part of a table the pre-flight knows: stored ids and, for patients, stored personal numbers. */
interface TableModel {
  held: Map<number, HeldId>;
  /** The id the next row without an id receives. */
  nextId: number;
}

/** The rejection text of a refused file: which table and row, and why. */
function refusal(table: ClinicalTable, row: TableRow | null, index: number, reason: string): string {
  const id = row?.id;
  const which =
    row === null ? '' : id === undefined || id === null ? ` row ${index + 1} (no id)` : ` id ${String(id)}`;
  return `Backup refused, nothing was written: ${table}${which}: ${reason}`;
}

const REFERENCE_COLUMNS = ['id', 'patient_id', 'visit_id'] as const;

/** A reference that is absent, null or a whole number; anything else would fail its insert. */
const isIdValue = (value: unknown): boolean =>
  value === undefined || value === null || (typeof value === 'number' && Number.isSafeInteger(value));

const idOf = (row: TableRow): number | null => (typeof row.id === 'number' ? row.id : null);

const identityMatches = (stored: unknown, fromFile: unknown): boolean => (stored ?? null) === (fromFile ?? null);

async function loadModel(
  connection: SqlConnection,
  table: ClinicalTable,
  identityColumn: 'personal_number' | 'created_at',
): Promise<TableModel> {
  // Table and column names are constants of this module.
  const patientColumn = table === 'visits' ? ', patient_id AS patientId' : '';
  const [rows, sequence] = await Promise.all([
    connection.select<{ id: number; identity: unknown; patientId?: unknown }>(
      `SELECT id, ${identityColumn} AS identity${patientColumn} FROM ${table}`,
    ),
    connection.select<{ seq: number }>('SELECT seq FROM sqlite_sequence WHERE name = $1', [table]),
  ]);
  let highest = sequence[0]?.seq ?? 0;
  const held = new Map<number, HeldId>();
  for (const row of rows) {
    held.set(row.id, { identity: row.identity, patientId: row.patientId });
    highest = Math.max(highest, row.id);
  }
  return { held, nextId: highest + 1 };
}

/** Values per statement when the shell's database asks how it stores values. */
const STORED_FORM_CHUNK = 1_000;

/**
 * The personal number each patient row will be stored with. The column is TEXT, so a number,
 * true/false or a JSON array or object is stored as text that SQLite and the shell make (7 is
 * stored as "7.0"); the database itself is asked for that text, through the same binding.
 */
async function storedPersonalNumbers(connection: SqlConnection, rows: TableRow[]): Promise<unknown[]> {
  const stored: unknown[] = rows.map((row) => row.personal_number ?? null);
  const converted = stored.flatMap((value, index) => (value === null || typeof value === 'string' ? [] : [index]));
  for (let start = 0; start < converted.length; start += STORED_FORM_CHUNK) {
    const chunk = converted.slice(start, start + STORED_FORM_CHUNK);
    const pairs = chunk.map((_, index) => `($${2 * index + 1},$${2 * index + 2})`).join(',');
    const answers = await connection.select<{ position: number; text: string | null }>(
      `SELECT column1 AS position, CAST(column2 AS TEXT) AS text FROM (VALUES ${pairs})`,
      chunk.flatMap((rowIndex, position) => [position, stored[rowIndex] as SqlValue]),
    );
    for (const answer of answers) stored[chunk[answer.position]!] = answer.text;
  }
  return stored;
}

/**
 * Walks the file as the import will write it, against what is stored, and refuses the whole file
 * before any row is written when a row would file a record under someone else's id, point at a
 * record that will not exist, link a consultation to another person's visit, or make an insert
 * fail halfway. It judges every row on the values
 * the database will store, not on the page's: every written value must reach the shell intact
 * (see `valueProblem`), and personal numbers are compared in their stored form. Rows the import
 * skips (true duplicates, taken personal numbers, missing required values) pass as they are.
 */
async function preflight(connection: SqlConnection, data: BackupFile['data']): Promise<void> {
  for (const table of IMPORT_TABLES) {
    const rows: unknown = data[table.name];
    if (!Array.isArray(rows)) throw refusal(table.name, null, -1, 'the backup holds no array of rows');
    rows.forEach((row: unknown, index) => {
      if (!isRowObject(row)) throw refusal(table.name, null, index, `row ${index + 1} is not an object`);
      for (const column of REFERENCE_COLUMNS) {
        if (!isIdValue(row[column])) {
          throw refusal(table.name, row, index, `${column} is not a whole number`);
        }
      }
      if (typeof row.id === 'number' && row.id > MAX_IMPORT_ID) {
        throw refusal(table.name, row, index, `id is above ${MAX_IMPORT_ID}, the highest id a backup may hold`);
      }
      // Every row is sent, the ones the database will skip too, so every written value counts.
      for (const column of table.columns) {
        const problem = valueProblem(row[column]);
        if (problem !== null) throw refusal(table.name, row, index, `${column} ${problem}`);
      }
    });
  }

  const [patients, visits, encounters, personalNumbers] = await Promise.all([
    loadModel(connection, 'patients', 'personal_number'),
    loadModel(connection, 'visits', 'created_at'),
    loadModel(connection, 'encounters', 'created_at'),
    storedPersonalNumbers(connection, data.patients),
  ]);

  const lacksRequired = (table: ImportTable, row: TableRow) =>
    table.required.some((column) => columnValue(table, row, column) == null);

  /**
   * Plays one table's rows into its model; answers the ids the import writes. `identity` names the
   * column that tells whether a held id is the same record; `admit` checks a row about to be written.
   */
  const playTable = (
    table: ImportTable,
    model: TableModel,
    identity: 'personal_number' | 'created_at',
    admit: (row: TableRow, index: number) => void,
    onSkippedFresh?: (row: TableRow) => void,
  ) => {
    const takenPersonalNumbers =
      identity === 'personal_number'
        ? new Set([...model.held.values()].map((held) => held.identity))
        : undefined;
    (data[table.name] as TableRow[]).forEach((row, index) => {
      const id = idOf(row);
      const fileIdentity =
        identity === 'personal_number' ? personalNumbers[index] : columnValue(table, row, identity);
      if (id !== null && model.held.has(id)) {
        if (!identityMatches(model.held.get(id)!.identity, fileIdentity)) {
          throw refusal(
            table.name,
            row,
            index,
            identity === 'personal_number'
              ? 'the id is held by a patient with another personal number'
              : 'the id is held by a record created at another time',
          );
        }
        return; // the same record: skipped
      }
      if (lacksRequired(table, row)) return; // skipped by SQLite
      if (takenPersonalNumbers?.has(fileIdentity)) {
        onSkippedFresh?.(row);
        return;
      }
      admit(row, index);
      const writtenId = id ?? model.nextId;
      model.held.set(writtenId, { identity: fileIdentity, patientId: row.patient_id });
      model.nextId = Math.max(model.nextId, writtenId + 1);
      takenPersonalNumbers?.add(fileIdentity);
    });
  };

  // Patient ids of the file that the import skips because their personal number is taken.
  const skippedForPersonalNumber = new Set<number>();
  playTable(PATIENTS, patients, 'personal_number', () => {}, (row) => {
    const id = idOf(row);
    if (id !== null) skippedForPersonalNumber.add(id);
  });

  const checkReference = (
    table: ImportTable,
    row: TableRow,
    index: number,
    column: 'patient_id' | 'visit_id',
    parent: TableModel,
    parentName: string,
  ) => {
    const target = row[column];
    if (typeof target !== 'number') return;
    if (column === 'patient_id' && skippedForPersonalNumber.has(target)) {
      throw refusal(
        table.name,
        row,
        index,
        `${parentName} ${target} is skipped because its personal number is stored under another id`,
      );
    }
    if (!parent.held.has(target)) {
      throw refusal(
        table.name,
        row,
        index,
        `${parentName} ${target} exists neither in the backup nor in the database`,
      );
    }
  };

  playTable(VISITS, visits, 'created_at', (row, index) =>
    checkReference(VISITS, row, index, 'patient_id', patients, 'patient'),
  );
  playTable(ENCOUNTERS, encounters, 'created_at', (row, index) => {
    checkReference(ENCOUNTERS, row, index, 'patient_id', patients, 'patient');
    checkReference(ENCOUNTERS, row, index, 'visit_id', visits, 'visit');
    // A consultation and the visit it completes are one person's: linked to another person's
    // visit, it would hang between two records.
    const { patient_id: patientId, visit_id: visitId } = row;
    if (typeof patientId !== 'number' || typeof visitId !== 'number') return;
    const visitPatient = visits.held.get(visitId)?.patientId;
    if (typeof visitPatient === 'number' && visitPatient !== patientId) {
      throw refusal(
        ENCOUNTERS.name,
        row,
        index,
        `visit ${visitId} belongs to patient ${visitPatient}, not to patient ${patientId}`,
      );
    }
  });
}

const reportInterval = (total: number) => Math.max(50, Math.floor(total / 100));

/**
 * The most rows one insert carries. Every insert has a power of two of rows up to this, so an
 * import of any file prepares at most nine statements per table: the shell keeps prepared
 * statements for reuse, and one per batch size would keep (and prepare again for each file)
 * megabytes of statements that are never used again. 256 rows of the widest table stay far
 * below SQLite's placeholder limit.
 */
const MAX_BATCH_ROWS = 256;

/**
 * The most text one batch carries, in UTF-16 units: rows of long notes are split over more
 * statements, so one request stays a few megabytes however long the notes are.
 */
const MAX_BATCH_TEXT = 4 * 1024 * 1024;

function textSize(values: readonly SqlValue[]): number {
  let size = 0;
  for (const value of values) {
    if (typeof value === 'string') size += value.length;
    else if (typeof value === 'object' && value !== null) size += JSON.stringify(value).length;
    else size += 8;
  }
  return size;
}

/** The largest power of two that is at most `rows` (at least 1) and at most MAX_BATCH_ROWS. */
function batchShape(rows: number): number {
  let shape = MAX_BATCH_ROWS;
  while (shape > rows && shape > 1) shape /= 2;
  return shape;
}

/** The insert texts of the shapes used so far, one per table and power of two. */
const statements = new Map<string, string>();

function batchStatement(table: ImportTable, rowCount: number): string {
  const key = `${table.name} ${rowCount}`;
  let statement = statements.get(key);
  if (statement === undefined) {
    statement = insertStatement(table, rowCount);
    statements.set(key, statement);
  }
  return statement;
}

/**
 * Adds the backup's rows, patients then visits then encounters, skipping rows whose id or
 * personal number is taken or that lack a required value. A file that would link a row to
 * another person's record or fail halfway is refused whole, with a text naming the table, the
 * id and the reason, before any row is written.
 *
 * The rows of one report interval (max(50, n / 100) rows) go out as a few multi-row inserts of
 * a power of two of rows each (at most MAX_BATCH_ROWS, fewer where long notes would make a
 * request of more than a few megabytes), each of which SQLite runs as one transaction of its
 * own; no transaction spans two statements, so a failed import keeps the statements written
 * before it. The token is read before each interval, so a cancelled import keeps whole
 * intervals; progress is reported at the end of each interval, the table's last row included.
 */
export async function importAllData(
  backup: BackupFile,
  token?: CancelToken,
  onProgress?: (progress: ImportProgress) => void,
): Promise<ImportResult> {
  const { connection } = await openDatabase();
  const data: unknown = backup?.data;
  if (!isRowObject(data)) throw 'Backup refused, nothing was written: the backup holds no data';
  await preflight(connection, data as BackupFile['data']);

  const { patients, visits, encounters } = data as BackupFile['data'];
  const progress: ImportProgress = {
    patients: 0,
    totalPatients: patients.length,
    visits: 0,
    totalVisits: visits.length,
    encounters: 0,
    totalEncounters: encounters.length,
  };
  for (const table of IMPORT_TABLES) {
    const rows = data[table.name] as TableRow[];
    const interval = reportInterval(rows.length);
    let done = 0;
    while (done < rows.length) {
      if (token?.cancelled) return { cancelled: true };
      const reportAt = Math.min(rows.length, done + interval);
      while (done < reportAt) {
        // The largest shape that the interval's rows fill, cut down to the rows whose text fits.
        const fitting: SqlValue[][] = [];
        const shape = batchShape(reportAt - done);
        let text = 0;
        for (let row = done; row < done + shape; row++) {
          const values = rowValues(table, rows[row]!);
          text += textSize(values);
          if (fitting.length > 0 && text > MAX_BATCH_TEXT) break;
          fitting.push(values);
        }
        const count = batchShape(fitting.length);
        await connection.execute(batchStatement(table, count), fitting.slice(0, count).flat());
        done += count;
        progress[table.name] = done;
      }
      onProgress?.({ ...progress });
    }
  }
  return { cancelled: false };
}
