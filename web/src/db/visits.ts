import { openDatabase } from './database';
import { nullWhenEmpty, VISIT_COLUMNS, type Visit } from './patients';
import { randomUuid } from './uuid';

/** What the booking dialog hands over; a field left out is stored as its column's empty value. */
export interface NewVisit {
  patientName: string;
  phone: string;
  /** Local wall-clock start, YYYY-MM-DDTHH:MM; absent or empty stores no start. */
  scheduledAt?: string;
  /** The linked patient; absent or 0 links none. */
  patientId?: number;
  /** Minutes; 15 when absent. */
  durationMinutes?: number;
  bp?: string;
  heartRate?: number;
  temperature?: number;
  spo2?: number;
  weight?: number;
}

// "Upcoming" for the page and for its count alike: still scheduled and starting after the
// current local minute ($1). A start stored with a blank instead of the "T" compares as if it
// had the "T", so both stored forms order by time against the bound minute. Every such start
// is today or later, so it is also no less than today's date ($1's first ten characters):
// that bound lets the start index hand over only today's and later visits.
const UPCOMING_CONDITION =
  "status = 'scheduled' AND scheduled_at >= substr($1, 1, 10) AND replace(scheduled_at, ' ', 'T') > $1";

const pad2 = (value: number) => String(value).padStart(2, '0');

/**
 * The current local minute as YYYY-MM-DDTHH:MM, the stored form of a start. Local wall-clock
 * fields, never UTC: starts are stored as the clinic's wall-clock time.
 */
function currentLocalMinute(now: Date = new Date()): string {
  return (
    `${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}` +
    `T${pad2(now.getHours())}:${pad2(now.getMinutes())}`
  );
}

/** Books a visit with status "scheduled" and answers its id (0 when the shell reports none). */
export async function scheduleVisit(visit: NewVisit): Promise<number> {
  const { connection, deviceId } = await openDatabase();
  const result = await connection.execute(
    'INSERT INTO visits (patient_name, phone, scheduled_at, patient_id, duration_minutes, bp, heart_rate, ' +
      'temperature, spo2, weight, sync_id, device_id, needs_sync) ' +
      'VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, 1)',
    [
      visit.patientName,
      visit.phone,
      nullWhenEmpty(visit.scheduledAt),
      visit.patientId === undefined || visit.patientId === 0 ? null : visit.patientId,
      visit.durationMinutes ?? 15,
      nullWhenEmpty(visit.bp),
      // A measured 0 is a value, not an absent one.
      visit.heartRate ?? null,
      visit.temperature ?? null,
      visit.spo2 ?? null,
      visit.weight ?? null,
      randomUuid(),
      deviceId,
    ],
  );
  return result.lastInsertId ?? 0;
}

/**
 * The visits that are not cancelled and start from `from` up to but not including `to`, in
 * start order. Both bounds are local date keys YYYY-MM-DD (a Monday and the Monday after), so
 * every start of the seven days sorts inside them.
 */
export async function getWeekVisits(from: string, to: string): Promise<Visit[]> {
  const { connection } = await openDatabase();
  return connection.select<Visit>(
    `SELECT ${VISIT_COLUMNS} FROM visits WHERE status != 'cancelled' AND scheduled_at IS NOT NULL ` +
      'AND scheduled_at >= $1 AND scheduled_at < $2 ORDER BY scheduled_at ASC',
    [from, to],
  );
}

/** One page of the scheduled visits that start after the current local minute, in start order. */
export async function getUpcomingVisits(offset: number, limit: number): Promise<Visit[]> {
  const { connection } = await openDatabase();
  return connection.select<Visit>(
    `SELECT ${VISIT_COLUMNS} FROM visits WHERE ${UPCOMING_CONDITION} ORDER BY scheduled_at ASC LIMIT $2 OFFSET $3`,
    [currentLocalMinute(), limit, offset],
  );
}

/** How many visits `getUpcomingVisits` would page through now. */
export async function getUpcomingVisitsCount(): Promise<number> {
  const { connection } = await openDatabase();
  const rows = await connection.select<{ n: number }>(`SELECT COUNT(*) as n FROM visits WHERE ${UPCOMING_CONDITION}`, [
    currentLocalMinute(),
  ]);
  return rows[0]?.n ?? 0;
}

// Neither status change touches `updated_at`: it keeps the stamp of the insert.

/** Marks the visit completed, whatever its status; an unknown id changes nothing. */
export async function markVisitCompleted(id: number): Promise<void> {
  const { connection } = await openDatabase();
  await connection.execute("UPDATE visits SET status = 'completed', needs_sync = 1 WHERE id = $1", [id]);
}

/** Marks the visit cancelled, whatever its status; an unknown id changes nothing. */
export async function cancelVisit(id: number): Promise<void> {
  const { connection } = await openDatabase();
  await connection.execute("UPDATE visits SET status = 'cancelled', needs_sync = 1 WHERE id = $1", [id]);
}
