import { storedDateParts } from './stamps';

/**
 * A date as the user types it, day first: "05.12.1990", "5.12.1990", "05/12/1990", "05-12-1990",
 * "5 12 1990" or the digits alone, "05121990" (six digits, "051290", give a two-digit year).
 * The stored form "1990-12-05", pasted from elsewhere, reads year first. `yearDigits` is how
 * many digits the year was typed with, so a short year (90) can be refused as such.
 */
export interface TypedDate {
  year: number;
  month: number;
  day: number;
  yearDigits: number;
}

const DIGITS_ONLY = /^(\d{2})(\d{2})(\d{2}|\d{4})$/;
const DAY_FIRST = /^(\d{1,2})[./\-\s]+(\d{1,2})[./\-\s]+(\d{1,4})$/;
const YEAR_FIRST = /^(\d{4})-(\d{1,2})-(\d{1,2})$/;

const pad = (value: number, length: number) => String(value).padStart(length, '0');

/** The day, month and year texts of a text in one of the forms a date field reads, else null. */
function dateFormParts(text: string): [day: string, month: string, year: string] | null {
  const trimmed = text.trim();
  const match = YEAR_FIRST.exec(trimmed);
  if (match) return [match[3]!, match[2]!, match[1]!];
  const dayFirst = DIGITS_ONLY.exec(trimmed) ?? DAY_FIRST.exec(trimmed);
  return dayFirst ? [dayFirst[1]!, dayFirst[2]!, dayFirst[3]!] : null;
}

/** The day, month and year of a typed date; null when the text reads as no calendar day. */
export function readTypedDate(text: string): TypedDate | null {
  const parts = dateFormParts(text);
  if (!parts) return null;
  const [day, month, year] = parts.map(Number) as [number, number, number];
  // The calendar check of the stored form, on the year as typed (a short year is checked as
  // written; it is refused later, by whoever needs four digits).
  if (!storedDateParts(`${pad(year, 4)}-${pad(month, 2)}-${pad(day, 2)}`)) return null;
  return { year, month, day, yearDigits: parts[2].length };
}

/**
 * The value a date field reports for its text: the stored form YYYY-MM-DD when the text is a
 * calendar day with a four-digit year, the empty text when the field is blank, and otherwise
 * the text as typed, which no stored-date check accepts.
 */
export function dateValueOf(text: string): string {
  if (text.trim() === '') return '';
  const date = readTypedDate(text);
  if (!date || date.yearDigits !== 4) return text;
  return `${pad(date.year, 4)}-${pad(date.month, 2)}-${pad(date.day, 2)}`;
}

/** What a date field shows for a value: DD.MM.YYYY for a stored date, any other text as it is. */
export function dateTextOf(value: string): string {
  const parts = storedDateParts(value);
  return parts ? `${pad(parts.day, 2)}.${pad(parts.month, 2)}.${pad(parts.year, 4)}` : value;
}

/**
 * Why a date field's value is no date: `noSuchDay` when it is written in a form the field
 * reads but names no day of the calendar (31.02.1990, 15.13.1990), so the message can say
 * that rather than ask for the form; `unreadable` for any other text; null for a stored date
 * or the empty text.
 */
export function dateValueProblem(value: string): 'unreadable' | 'noSuchDay' | null {
  if (isDateOrEmpty(value) || readTypedDate(value)) return null;
  return dateFormParts(value) ? 'noSuchDay' : 'unreadable';
}

/** Whether a field's value is the empty text or a stored date YYYY-MM-DD. */
export function isDateOrEmpty(value: string): boolean {
  return value === '' || storedDateParts(value) !== null;
}
