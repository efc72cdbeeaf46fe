import { openDatabase } from './database';
import { nullWhenEmpty, type Encounter } from './patients';
import { randomUuid } from './uuid';
import { markVisitCompleted } from './visits';

/**
 * One consultation to store. The two JSON lists are texts that the screens build and read;
 * the data layer stores them exactly as given and never parses them.
 */
export interface NewEncounter {
  /** The booked visit this consultation completes; absent or 0 links none. */
  visitId?: number;
  /** The linked patient; absent or 0 links none. */
  patientId?: number;
  patientName: string;
  phone: string;
  subjective?: string;
  objective?: string;
  assessment?: string;
  plan?: string;
  /** JSON text of a `PrescriptionItem` array. */
  prescriptions?: string;
  recommendations?: string;
  /** JSON text of a `ServiceItem` array. */
  services?: string;
  bp?: string;
  heartRate?: number;
  temperature?: number;
  spo2?: number;
  weight?: number;
}

/** An encounter as the past-visits list reads it: every field but the services. */
export type EncounterListItem = Omit<Encounter, 'services'>;

/** One drug name offered by the prescription completion, under its column names. */
export interface DrugRow {
  name: string;
  /** How many times it was prescribed. */
  weight: number;
  /** UTC stamp of the last use, or of the seeding. */
  last_used_at: string;
}

/** One row of the service catalogue; a copy of it is kept in an encounter's services list. */
export interface ServiceRow {
  id: number;
  name: string;
  code: string;
  /** Euros. */
  price: number;
}

/** One staff profile. */
export interface StaffProfile {
  id: number;
  name: string;
  role: string;
  color: string;
}

const optionalId = (id: number | undefined) => (id === undefined || id === 0 ? null : id);

/**
 * Stores one consultation and answers its id (0 when the shell reports none). An empty text
 * is stored as NULL, a measured 0 as 0. With a visit id the visit is then marked completed;
 * when only that fails, the encounter stays stored and the failure is answered.
 */
export async function saveEncounter(encounter: NewEncounter): Promise<number> {
  const { connection, deviceId } = await openDatabase();
  const result = await connection.execute(
    'INSERT INTO encounters (visit_id, patient_id, patient_name, phone, subjective, objective, assessment, plan, ' +
      'prescriptions, recommendations, services, bp, heart_rate, temperature, spo2, weight, sync_id, device_id, ' +
      'needs_sync) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, 1)',
    [
      optionalId(encounter.visitId),
      optionalId(encounter.patientId),
      encounter.patientName,
      encounter.phone,
      nullWhenEmpty(encounter.subjective),
      nullWhenEmpty(encounter.objective),
      nullWhenEmpty(encounter.assessment),
      nullWhenEmpty(encounter.plan),
      nullWhenEmpty(encounter.prescriptions),
      nullWhenEmpty(encounter.recommendations),
      nullWhenEmpty(encounter.services),
      nullWhenEmpty(encounter.bp),
      encounter.heartRate ?? null,
      encounter.temperature ?? null,
      encounter.spo2 ?? null,
      encounter.weight ?? null,
      randomUuid(),
      deviceId,
    ],
  );
  const visitId = optionalId(encounter.visitId);
  if (visitId !== null) await markVisitCompleted(visitId);
  return result.lastInsertId ?? 0;
}

// Encounters stamped in the future (or never) are neither listed nor counted; both stamps are
// UTC texts of one form, so they compare as texts.
const NOT_IN_FUTURE = "created_at <= datetime('now')";
const PAST_VISITS_SEARCH = '(patient_name LIKE $1 OR phone LIKE $1)';

const LIST_COLUMNS =
  'id, visit_id as visitId, patient_id as patientId, patient_name as patientName, phone, subjective, objective, ' +
  'assessment, plan, prescriptions, recommendations, bp, heart_rate as heartRate, temperature, spo2, weight, ' +
  'created_at as createdAt';

/** The LIKE pattern of a past-visits search, or null when the trimmed text is empty. */
function pastVisitsPattern(search: string | undefined): string | null {
  const trimmed = search?.trim() ?? '';
  return trimmed === '' ? null : `%${trimmed}%`;
}

/** How many encounters up to now match the search on name or phone; all when it is blank. */
export async function getEncountersCount(search?: string): Promise<number> {
  const { connection } = await openDatabase();
  const pattern = pastVisitsPattern(search);
  const rows =
    pattern === null
      ? await connection.select<{ n: number }>(`SELECT COUNT(*) as n FROM encounters WHERE ${NOT_IN_FUTURE}`)
      : await connection.select<{ n: number }>(
          `SELECT COUNT(*) as n FROM encounters WHERE ${NOT_IN_FUTURE} AND ${PAST_VISITS_SEARCH}`,
          [pattern],
        );
  return rows[0]?.n ?? 0;
}

/** One page (from 0) of the encounters that `getEncountersCount` counts, newest first. */
export async function getEncountersPage(page: number, pageSize: number, search?: string): Promise<EncounterListItem[]> {
  const { connection } = await openDatabase();
  const offset = page * pageSize;
  const pattern = pastVisitsPattern(search);
  if (pattern === null) {
    return connection.select<EncounterListItem>(
      `SELECT ${LIST_COLUMNS} FROM encounters WHERE ${NOT_IN_FUTURE} ORDER BY created_at DESC LIMIT $1 OFFSET $2`,
      [pageSize, offset],
    );
  }
  return connection.select<EncounterListItem>(
    `SELECT ${LIST_COLUMNS} FROM encounters WHERE ${NOT_IN_FUTURE} AND ${PAST_VISITS_SEARCH} ` +
      'ORDER BY created_at DESC LIMIT $2 OFFSET $3',
    [pattern, pageSize, offset],
  );
}

/** The fifty drug names to suggest: most used first, then most recently used. */
export async function getDrugs(): Promise<DrugRow[]> {
  const { connection } = await openDatabase();
  return connection.select<DrugRow>(
    'SELECT name, weight, last_used_at FROM drugs ORDER BY weight DESC, last_used_at DESC LIMIT 50',
  );
}

/**
 * Counts one use of the drug: a new name is added first. The name column ignores the case of
 * ASCII letters, so a stored name that differs only in case is the row that is raised. The
 * name is used as given (callers trim it).
 */
export async function recordDrugUsage(name: string): Promise<void> {
  const { connection } = await openDatabase();
  await connection.execute(
    'INSERT OR IGNORE INTO drugs (name, weight, last_used_at) VALUES ($1, 0, CURRENT_TIMESTAMP)',
    [name],
  );
  await connection.execute(
    'UPDATE drugs SET weight = weight + 1, last_used_at = CURRENT_TIMESTAMP WHERE name = $1',
    [name],
  );
}

/** The service catalogue by code, then name. */
export async function getServices(): Promise<ServiceRow[]> {
  const { connection } = await openDatabase();
  return connection.select<ServiceRow>('SELECT id, name, code, price FROM services ORDER BY code ASC, name ASC');
}

/** The staff profiles by name. */
export async function getUsers(): Promise<StaffProfile[]> {
  const { connection } = await openDatabase();
  return connection.select<StaffProfile>('SELECT id, name, role, color FROM users ORDER BY name ASC');
}
