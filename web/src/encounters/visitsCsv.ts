import type { EncounterListItem } from '../db/ClinicDatabase';
import { readPrescriptionItems } from '../shared/prescriptions';
import { storedDateParts, storedStampToDate } from '../shared/stamps';
import type { PrescriptionItem } from '../shared/visitRecord';

const HEADER = ['Date & Time', 'Patient', 'Phone', 'Subjective', 'Objective', 'Assessment', 'Plan', 'Prescriptions'];

/** Every field quoted, inner quotes doubled; commas and line breaks stay inside the quotes. */
function quoted(value: string | null | undefined): string {
  return `"${(value ?? '').replaceAll('"', '""')}"`;
}

/** What a spreadsheet reads as the start of a formula. */
const FORMULA_START = /^[=+\-@\t\r]/;
/** A phone number as the phone field keeps it: "+" and digits only, which no spreadsheet runs. */
const PLAIN_PHONE = /^\+\d+$/;

/**
 * A text cell that a spreadsheet would take for a formula gets a leading apostrophe, so that a
 * name or a note typed for a patient is shown as text, never run, in the clinic's spreadsheet.
 */
function textCell(value: string | null | undefined): string {
  const text = value ?? '';
  return FORMULA_START.test(text) ? `'${text}` : text;
}

function phoneCell(value: string | null | undefined): string {
  return PLAIN_PHONE.test(value ?? '') ? (value as string) : textCell(value);
}

const twoDigits = (value: number) => String(value).padStart(2, '0');

/**
 * A stored UTC creation stamp as local "dd/mm/yyyy HH:MM" (24-hour, 00 to 23); a stamp that
 * reads as no date comes back as stored.
 */
export function visitStampCell(stamp: string | null | undefined): string {
  const date = storedStampToDate(stamp);
  if (!date) return stamp ?? '';
  return (
    `${twoDigits(date.getDate())}/${twoDigits(date.getMonth() + 1)}/${date.getFullYear()} ` +
    `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`
  );
}

/** One item as its non-empty drug, dose, frequency, duration and instructions, blank-separated. */
function prescriptionText(item: PrescriptionItem): string {
  return [item.drug, item.dose, item.frequency, item.duration, item.instructions]
    .filter((part): part is string => typeof part === 'string' && part !== '')
    .join(' ');
}

type DateKey = [year: number, month: number, day: number];

function compareDates(a: DateKey, b: DateKey): number {
  return a[0] - b[0] || a[1] - b[1] || a[2] - b[2];
}

/** A date input's YYYY-MM-DD text as a comparable key; an empty text (no bound) gives null. */
function boundKey(text: string): DateKey | null {
  const parts = storedDateParts(text);
  return parts ? [parts.year, parts.month, parts.day] : null;
}

/**
 * Whether an entry's local creation date lies between the bounds, both inclusive. Comparing
 * calendar days (not instants) keeps an entry whose "Date & Time" cell shows the To date in,
 * whatever the zone's offset; a stamp that reads as no date passes no bound.
 */
function passesDateFilter(stamp: string | null | undefined, from: DateKey | null, to: DateKey | null): boolean {
  if (!from && !to) return true;
  const date = storedStampToDate(stamp);
  if (!date) return false;
  const local: DateKey = [date.getFullYear(), date.getMonth() + 1, date.getDate()];
  return (!from || compareDates(local, from) >= 0) && (!to || compareDates(local, to) <= 0);
}

/** The entries whose local creation date lies between `from` and `to` (either empty for no bound), in order. */
export function visitsInDateRange<Entry extends Pick<EncounterListItem, 'createdAt'>>(
  entries: readonly Entry[],
  from: string,
  to: string,
): Entry[] {
  const fromKey = boundKey(from);
  const toKey = boundKey(to);
  return entries.filter((entry) => passesDateFilter(entry.createdAt, fromKey, toKey));
}

/**
 * The CSV of the entries whose local creation date lies between `from` and `to` (YYYY-MM-DD,
 * either empty for no bound), in the given order: a header line, one line per entry, LF between
 * lines and none after the last. A cell that starts like a formula gets a leading apostrophe
 * (a phone of "+" and digits stays as it is); every other value is written as stored.
 */
export function buildVisitsCsv(
  entries: readonly EncounterListItem[],
  from: string,
  to: string,
): { csv: string; count: number } {
  const kept = visitsInDateRange(entries, from, to);
  const lines = [
    HEADER.map(quoted).join(','),
    ...kept.map((entry) =>
      [
        textCell(visitStampCell(entry.createdAt)),
        textCell(entry.patientName),
        phoneCell(entry.phone),
        textCell(entry.subjective),
        textCell(entry.objective),
        textCell(entry.assessment),
        textCell(entry.plan),
        textCell(readPrescriptionItems(entry.prescriptions).map(prescriptionText).join('; ')),
      ]
        .map(quoted)
        .join(','),
    ),
  ];
  return { csv: lines.join('\n'), count: kept.length };
}

/** "visits-" + both dates joined by "_", the one date set, or "all", + ".csv". */
export function visitsCsvFileName(from: string, to: string): string {
  const range = from && to ? `${from}_${to}` : from || to || 'all';
  return `visits-${range}.csv`;
}

/** The export dialog's count line. */
export function exportCountLine(count: number): string {
  return `${count} encounter${count === 1 ? '' : 's'} will be exported. Leave dates blank to export all.`;
}
