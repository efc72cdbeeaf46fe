import { storedDateParts, storedStampToDate } from '../shared/stamps';

// Options rather than cached formatters, so each call takes the zone in force at that moment.
const LONG_DATE: Intl.DateTimeFormatOptions = { day: '2-digit', month: 'long', year: 'numeric' };

function isValidDate(value: Date): boolean {
  return !Number.isNaN(value.getTime());
}

function longLocalDay(year: number, month: number, day: number): string {
  const midnight = new Date(2000, month - 1, day);
  midnight.setFullYear(year); // years below 100 stay as written
  return midnight.toLocaleDateString('en-GB', LONG_DATE);
}

/**
 * A date as "05 March 2026" in local time. A stored calendar date "YYYY-MM-DD" keeps its own
 * day in every zone; a stored UTC stamp "YYYY-MM-DD HH:MM:SS" gives its local date. Any other
 * text comes back as it stands, and an invalid date as the empty text: a patient's odd data
 * must never stop a document.
 */
export function formatLongDate(value: Date | string): string {
  if (typeof value !== 'string') return isValidDate(value) ? value.toLocaleDateString('en-GB', LONG_DATE) : '';
  const day = storedDateParts(value);
  if (day) return longLocalDay(day.year, day.month, day.day);
  const instant = storedStampToDate(value);
  return instant ? instant.toLocaleDateString('en-GB', LONG_DATE) : value;
}

const DATE_TIME: Intl.DateTimeFormatOptions = { ...LONG_DATE, hour: '2-digit', minute: '2-digit', hour12: false };

/** A moment as "05 March 2026 at 14:07" in local time; the empty text for an invalid date. */
export function formatDateTime(value: Date): string {
  return isValidDate(value) ? value.toLocaleString('en-GB', DATE_TIME) : '';
}

/**
 * A stored calendar date in the Albanian numeric form "5.3.2026", built from its digits so no
 * zone shifts the day. A text that is no such date comes back as it stands.
 */
export function formatNumericDateSq(stored: string): string {
  const day = storedDateParts(stored);
  return day ? `${day.day}.${day.month}.${day.year}` : stored;
}
