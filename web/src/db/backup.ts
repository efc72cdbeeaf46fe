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

function insertStatement(table: ImportTable): string {
  const placeholders = table.columns.map((_, index) => `$${index + 1}`).join(',');
  return `INSERT OR IGNORE INTO ${table.name} (${table.columns.join(', ')}) VALUES (${placeholders})`;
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

/** What the import will find under one id of a table once the rows before it have been written. */
interface HeldId {
  /** The record's identity: a patient's personal number, a visit's or encounter's `created_at`. */
  identity: unknown;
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
  const [rows, sequence] = await Promise.all([
    connection.select<{ id: number; identity: unknown }>(`SELECT id, ${identityColumn} AS identity FROM ${table}`),
    connection.select<{ seq: number }>('SELECT seq FROM sqlite_sequence WHERE name = $1', [table]),
  ]);
  let highest = sequence[0]?.seq ?? 0;
  const held = new Map<number, HeldId>();
  for (const row of rows) {
    held.set(row.id, { identity: row.identity });
    highest = Math.max(highest, row.id);
  }
  return { held, nextId: highest + 1 };
}

/**
 * Walks the file as the import will write it, against what is stored, and refuses the whole file
 * before any row is written when a row would file a record under someone else's id, point at a
 * record that will not exist, or make an insert fail halfway. Rows the import skips (true
 * duplicates, taken personal numbers, missing required values) pass as they are.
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
    });
  }

  const [patients, visits, encounters] = await Promise.all([
    loadModel(connection, 'patients', 'personal_number'),
    loadModel(connection, 'visits', 'created_at'),
    loadModel(connection, 'encounters', 'created_at'),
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
      const fileIdentity = columnValue(table, row, identity);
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
      model.held.set(writtenId, { identity: fileIdentity });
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
  });
}

const reportInterval = (total: number) => Math.max(50, Math.floor(total / 100));

/**
 * Adds the backup's rows, patients then visits then encounters, one insert at a time and without
 * a transaction, skipping rows whose id or personal number is taken or that lack a required value.
 * A file that would link a row to another person's record or fail halfway is refused whole, with
 * a text naming the table, the id and the reason, before any row is written. The token is read
 * before each row; progress is reported every max(50, n / 100) rows and at each table's last row.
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
  const counters = { patients: 'patients', visits: 'visits', encounters: 'encounters' } as const;
  for (const table of IMPORT_TABLES) {
    const rows = data[table.name] as TableRow[];
    const statement = insertStatement(table);
    const interval = reportInterval(rows.length);
    const counter = counters[table.name];
    for (const row of rows) {
      if (token?.cancelled) return { cancelled: true };
      await connection.execute(statement, rowValues(table, row));
      progress[counter] += 1;
      if (progress[counter] % interval === 0 || progress[counter] === rows.length) onProgress?.({ ...progress });
    }
  }
  return { cancelled: false };
}
