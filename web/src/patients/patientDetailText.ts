import type { Encounter, Patient, PatientFormValues, Visit } from '../db/ClinicDatabase';
import { storedStampToDate } from '../shared/stamps';

/** Month abbreviations of the patient detail's dates, English in both interface languages. */
export const monthNames = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'] as const;

/** The edit form's blood-type choices, in the order the drop-down lists them. */
export const detailBloodTypes = ['A+', 'A-', 'B+', 'B-', 'O+', 'O-', 'AB+', 'AB-'] as const;

/** The whole number written at the start of a text ("05 10:00" reads 5), or null when none is. */
function leadingNumber(text: string | undefined): number | null {
  const digits = /^\d+/.exec(text ?? '');
  return digits ? Number(digits[0]) : null;
}

function shortDate(year: number, month: number, day: number): string {
  return `${monthNames[month - 1]} ${day}, ${year}`;
}

/**
 * "May 12, 1990" for a calendar date or a visit start (YYYY-MM-DD, YYYY-MM-DDTHH:MM), read from
 * its digits so no time zone moves it. A missing month or day counts as 1. Empty or missing
 * gives the empty text; a text whose first piece is not a year of digits alone, or whose month is
 * outside 1 to 12, is no date and comes back as stored.
 */
export function formatShortDate(text: string | null | undefined): string {
  const stored = text ?? '';
  if (stored === '') return '';
  const [yearPiece = '', monthPiece, dayPiece] = stored.split('T')[0]!.split('-');
  // The year stands alone before the first "-": "12.05.1990" is no date, not the year 12.
  const year = /^\d+$/.test(yearPiece) ? Number(yearPiece) : null;
  const month = monthPiece === undefined ? 1 : leadingNumber(monthPiece);
  const day = dayPiece === undefined ? 1 : leadingNumber(dayPiece);
  if (year === null || month === null || day === null || month < 1 || month > 12) return stored;
  return shortDate(year, month, day);
}

/**
 * The local calendar date of a stored UTC creation stamp, as `formatShortDate` writes dates: the
 * stamp 2025-03-05 23:40:12 is Mar 6, 2025 in Tirana. A stamp that is no instant is read as
 * `formatShortDate` reads a date.
 */
export function formatCreatedDate(stamp: string | null | undefined): string {
  const instant = storedStampToDate(stamp);
  if (!instant) return formatShortDate(stamp);
  return shortDate(instant.getFullYear(), instant.getMonth() + 1, instant.getDate());
}

const DEFAULT_DURATION_MINUTES = 15;

const pad2 = (value: number) => String(value).padStart(2, '0');

/**
 * "09:30 – 10:15" for a visit start and its duration (15 minutes when it has none); the end does
 * not wrap at midnight. A start without "T", or without HH:MM after it, comes back unchanged.
 */
export function formatTimeRange(start: string, durationMinutes: number | null | undefined): string {
  const separator = start.indexOf('T');
  if (separator < 0) return start;
  const from = start.slice(separator + 1, separator + 6);
  const time = /^(\d{2}):(\d{2})$/.exec(from);
  if (!time) return start;
  const total = Number(time[1]) * 60 + Number(time[2]) + (durationMinutes ?? DEFAULT_DURATION_MINUTES);
  return `${from} – ${pad2(Math.floor(total / 60))}:${pad2(total % 60)}`;
}

/** The avatar's letters: the first character of each name, upper case; an empty name gives none. */
export function initials(firstName: string | null | undefined, lastName: string | null | undefined): string {
  const first = (name: string | null | undefined) => Array.from(name ?? '')[0] ?? '';
  return (first(firstName) + first(lastName)).toUpperCase();
}

export const PREVIEW_LENGTH = 80;

/**
 * An encounter entry's one-line preview: the assessment, else the subjective text, cut at 80
 * UTF-16 code units with "…" after a cut; "—" when both are empty.
 */
export function encounterPreview(encounter: Pick<Encounter, 'assessment' | 'subjective'>): string {
  const source = encounter.assessment || encounter.subjective;
  if (!source) return '—';
  return source.length > PREVIEW_LENGTH ? `${source.slice(0, PREVIEW_LENGTH)}…` : source;
}

/** A visit start (YYYY-MM-DDTHH:MM, a blank in place of the "T" too) as a local instant, or null. */
function localStart(scheduledAt: string): Date | null {
  const parts = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})/.exec(scheduledAt);
  if (!parts) return null;
  const [year, month, day, hour, minute] = parts.slice(1).map(Number) as [number, number, number, number, number];
  return new Date(year, month - 1, day, hour, minute);
}

export interface VisitSplit {
  upcoming: Visit[];
  past: Visit[];
}

/**
 * Upcoming: scheduled visits whose start, read as local time, lies after `now`. Past: every
 * other status, and scheduled visits whose start has come. A scheduled visit without a start
 * (or with one that is no time) is in neither. Both keep the given order.
 */
export function splitVisits(visits: readonly Visit[], now: Date): VisitSplit {
  const upcoming: Visit[] = [];
  const past: Visit[] = [];
  for (const visit of visits) {
    const start = visit.scheduledAt ? localStart(visit.scheduledAt) : null;
    if (visit.status !== 'scheduled') past.push(visit);
    else if (start && start.getTime() > now.getTime()) upcoming.push(visit);
    else if (start) past.push(visit);
  }
  return { upcoming, past };
}

/** The edit form's values: the patient's eleven fields, null where the patient has none. */
export type PatientEditValues = { [Field in keyof PatientFormValues]: string | null };

/** The edit values copied from the patient as editing starts. */
export function editValuesOf(patient: Patient): PatientEditValues {
  return {
    firstName: patient.firstName ?? null,
    lastName: patient.lastName ?? null,
    personalNumber: patient.personalNumber ?? null,
    dateOfBirth: patient.dateOfBirth ?? null,
    gender: patient.gender ?? null,
    email: patient.email ?? null,
    phone: patient.phone ?? null,
    city: patient.city ?? null,
    bloodType: patient.bloodType ?? null,
    allergies: patient.allergies ?? null,
    medicalHistory: patient.medicalHistory ?? null,
  };
}
