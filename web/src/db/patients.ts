import type { SqlValue } from '../shell';
import { openDatabase } from './database';
import { randomUuid } from './uuid';

/** The eleven text fields of the patient form; an empty field holds the empty text. */
export interface PatientFormValues {
  firstName: string;
  lastName: string;
  personalNumber: string;
  /** YYYY-MM-DD. */
  dateOfBirth: string;
  gender: string;
  email: string;
  phone: string;
  city: string;
  bloodType: string;
  allergies: string;
  medicalHistory: string;
}

/** One registered patient as the screens read it. */
export interface Patient {
  id: number;
  firstName: string;
  lastName: string;
  personalNumber: string;
  /** YYYY-MM-DD. */
  dateOfBirth: string;
  gender: string;
  email: string | null;
  phone: string;
  city: string;
  bloodType: string | null;
  allergies: string | null;
  medicalHistory: string | null;
  /** UTC stamp, YYYY-MM-DD HH:MM:SS. */
  createdAt: string;
}

/** What patient searches and the phone look-up answer, and what a link to a patient holds. */
export interface PatientSummary {
  id: number;
  firstName: string;
  lastName: string;
  phone: string;
  personalNumber: string;
}

/** One row of `patients` under its own column names. */
export interface PatientRow {
  id: number;
  first_name: string;
  last_name: string;
  personal_number: string;
  date_of_birth: string;
  gender: string;
  email: string | null;
  phone: string;
  city: string;
  blood_type: string | null;
  allergies: string | null;
  medical_history: string | null;
  created_at: string | null;
  updated_at: string | null;
  sync_id: string | null;
  device_id: string | null;
  needs_sync: number | null;
  synced_at: string | null;
}

/** One booked appointment. */
export interface Visit {
  id: number;
  patientName: string;
  phone: string;
  /** Local wall-clock start, YYYY-MM-DDTHH:MM, or null. */
  scheduledAt: string | null;
  durationMinutes: number;
  status: 'scheduled' | 'completed' | 'cancelled';
  createdAt: string;
  patientId: number | null;
  bp: string | null;
  heartRate: number | null;
  temperature: number | null;
  spo2: number | null;
  weight: number | null;
}

/** The columns of a visits row, named as the fields of `Visit`. */
export const VISIT_COLUMNS =
  'id, patient_name as patientName, phone, scheduled_at as scheduledAt, duration_minutes as durationMinutes, ' +
  'status, created_at as createdAt, patient_id as patientId, bp, heart_rate as heartRate, temperature, spo2, weight';

/** One recorded consultation; the two JSON lists are handed on unparsed. */
export interface Encounter {
  id: number;
  visitId: number | null;
  patientId: number | null;
  patientName: string;
  phone: string;
  subjective: string | null;
  objective: string | null;
  assessment: string | null;
  plan: string | null;
  prescriptions: string | null;
  recommendations: string | null;
  services: string | null;
  bp: string | null;
  heartRate: number | null;
  temperature: number | null;
  spo2: number | null;
  weight: number | null;
  createdAt: string;
}

const SUMMARY_COLUMNS =
  'id, first_name as firstName, last_name as lastName, phone, personal_number as personalNumber';

// The conditions shared by the list's count and its pages, so the two always agree.
const LIST_SEARCH_CONDITION =
  "first_name LIKE $1 OR last_name LIKE $1 OR (first_name || ' ' || last_name) LIKE $1 OR " +
  "(last_name || ' ' || first_name) LIKE $1 OR personal_number LIKE $1 OR phone LIKE $1 OR city LIKE $1";

const LIST_ORDER = 'ORDER BY updated_at DESC, created_at DESC';

/** The LIKE pattern of a search text: found anywhere in the column. */
function searchPattern(text: string): string {
  return `%${text}%`;
}

/** NULL for an absent or empty optional text. */
export function nullWhenEmpty(value: string | null | undefined): string | null {
  return value === undefined || value === null || value === '' ? null : value;
}

/** The trimmed search, or null when there is nothing to search for. */
function listSearch(search: string | undefined): string | null {
  const trimmed = search?.trim() ?? '';
  return trimmed === '' ? null : trimmed;
}

/** Registers a patient and answers the new id (0 when the shell reports none). */
export async function addPatient(values: PatientFormValues): Promise<number> {
  const { connection, deviceId } = await openDatabase();
  const result = await connection.execute(
    'INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, email, phone, city, ' +
      'blood_type, allergies, medical_history, sync_id, device_id, needs_sync) ' +
      'VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, 1)',
    [
      values.firstName,
      values.lastName,
      values.personalNumber,
      values.dateOfBirth,
      values.gender,
      nullWhenEmpty(values.email),
      values.phone,
      values.city,
      nullWhenEmpty(values.bloodType),
      nullWhenEmpty(values.allergies),
      nullWhenEmpty(values.medicalHistory),
      randomUuid(),
      deviceId,
    ],
  );
  return result.lastInsertId ?? 0;
}

/** How many patients match the search; all of them when it is absent or blank. */
export async function getPatientsCount(search?: string): Promise<number> {
  const { connection } = await openDatabase();
  const text = listSearch(search);
  const rows =
    text === null
      ? await connection.select<{ n: number }>('SELECT COUNT(*) as n FROM patients')
      : await connection.select<{ n: number }>(`SELECT COUNT(*) as n FROM patients WHERE ${LIST_SEARCH_CONDITION}`, [
          searchPattern(text),
        ]);
  return rows[0]?.n ?? 0;
}

/** One page (from 0) of the patients that match the search, most recently changed first. */
export async function getPatientsPage(page: number, pageSize: number, search?: string): Promise<PatientRow[]> {
  const { connection } = await openDatabase();
  const offset = page * pageSize;
  const text = listSearch(search);
  if (text === null) {
    return connection.select<PatientRow>(`SELECT * FROM patients ${LIST_ORDER} LIMIT $1 OFFSET $2`, [
      pageSize,
      offset,
    ]);
  }
  return connection.select<PatientRow>(
    `SELECT * FROM patients WHERE ${LIST_SEARCH_CONDITION} ${LIST_ORDER} LIMIT $2 OFFSET $3`,
    [searchPattern(text), pageSize, offset],
  );
}

/**
 * The one patient with exactly this phone, or null. With several (a family sharing a phone)
 * it answers null too: linking any one of them would file a consultation under the wrong
 * person, so the caller leaves the choice to the user.
 */
export async function getPatientByPhone(phone: string): Promise<PatientSummary | null> {
  const { connection } = await openDatabase();
  const rows = await connection.select<PatientSummary>(
    `SELECT ${SUMMARY_COLUMNS} FROM patients WHERE phone = $1 LIMIT 2`,
    [phone],
  );
  return rows.length === 1 ? rows[0]! : null;
}

/**
 * At most ten patients whose names, phone or personal number hold the text, by name. The
 * text is used as given: callers trim it.
 */
export async function searchPatients(text: string): Promise<PatientSummary[]> {
  const { connection } = await openDatabase();
  return connection.select<PatientSummary>(
    `SELECT ${SUMMARY_COLUMNS} FROM patients WHERE first_name LIKE $1 OR last_name LIKE $1 OR ` +
      "(first_name || ' ' || last_name) LIKE $1 OR (last_name || ' ' || first_name) LIKE $1 OR " +
      'phone LIKE $1 OR personal_number LIKE $1 ORDER BY first_name, last_name LIMIT 10',
    [searchPattern(text)],
  );
}

type PatchField = keyof PatientFormValues;

// Fixed order of the assignments; optional fields store an empty value as NULL.
const PATCH_COLUMNS: readonly (readonly [field: PatchField, column: string, emptyIsNull: boolean])[] = [
  ['firstName', 'first_name', false],
  ['lastName', 'last_name', false],
  ['personalNumber', 'personal_number', false],
  ['dateOfBirth', 'date_of_birth', false],
  ['gender', 'gender', false],
  ['email', 'email', true],
  ['phone', 'phone', false],
  ['city', 'city', false],
  ['bloodType', 'blood_type', true],
  ['allergies', 'allergies', true],
  ['medicalHistory', 'medical_history', true],
];

/** A change to some of a patient's fields; a field present with null asks for NULL. */
export type PatientPatch = { [Field in PatchField]?: string | null };

/**
 * Sets the fields present in the patch (also when empty or null) and marks the row changed.
 * An empty patch still marks it.
 */
export async function updatePatient(id: number, patch: PatientPatch): Promise<void> {
  const { connection } = await openDatabase();
  const assignments: string[] = [];
  const values: SqlValue[] = [];
  for (const [field, column, emptyIsNull] of PATCH_COLUMNS) {
    if (!Object.hasOwn(patch, field)) continue;
    const value = patch[field];
    values.push(emptyIsNull ? nullWhenEmpty(value) : (value ?? null));
    assignments.push(`${column} = $${values.length}`);
  }
  assignments.push('updated_at = CURRENT_TIMESTAMP', 'needs_sync = 1');
  values.push(id);
  await connection.execute(`UPDATE patients SET ${assignments.join(', ')} WHERE id = $${values.length}`, values);
}

export async function getPatientById(id: number): Promise<Patient | null> {
  const { connection } = await openDatabase();
  const rows = await connection.select<Patient>(
    'SELECT id, first_name as firstName, last_name as lastName, personal_number as personalNumber, ' +
      'date_of_birth as dateOfBirth, gender, email, phone, city, blood_type as bloodType, allergies, ' +
      'medical_history as medicalHistory, created_at as createdAt FROM patients WHERE id = $1',
    [id],
  );
  return rows[0] ?? null;
}

/** Every visit linked to the patient, latest start first; visits without a start come last. */
export async function getPatientVisits(patientId: number): Promise<Visit[]> {
  const { connection } = await openDatabase();
  return connection.select<Visit>(
    `SELECT ${VISIT_COLUMNS} FROM visits WHERE patient_id = $1 ORDER BY scheduled_at DESC, created_at DESC`,
    [patientId],
  );
}

/** Every encounter linked to the patient by id, newest first. */
export async function getPatientEncounters(patientId: number): Promise<Encounter[]> {
  const { connection } = await openDatabase();
  return connection.select<Encounter>(
    'SELECT id, visit_id as visitId, patient_id as patientId, patient_name as patientName, phone, subjective, ' +
      'objective, assessment, plan, prescriptions, recommendations, services, bp, heart_rate as heartRate, ' +
      'temperature, spo2, weight, created_at as createdAt FROM encounters WHERE patient_id = $1 ' +
      'ORDER BY created_at DESC',
    [patientId],
  );
}
