import { dateValueProblem, readTypedDate } from '../shared/dateText';
import { storedDateParts } from '../shared/stamps';

/** The earliest year a birth date may carry; a year typed short (90 for 1990) falls below it. */
export const EARLIEST_BIRTH_YEAR = 1900;

/**
 * Why a birth date cannot be stored: not a date at all, a date's form naming no calendar day,
 * or a year that is no four-digit year from 1900 on.
 */
export type BirthDateProblem = 'unreadable' | 'noSuchDay' | 'tooEarly';

/**
 * The one birth-date rule of every form that stores one (registration, the detail's edit form,
 * the encounter screen's new-patient dialog): a value is stored only as YYYY-MM-DD with a year
 * from 1900 on. Later dates stay open. The empty value passes; whether it may be empty is the
 * form's own decision.
 */
export function birthDateProblem(value: string | null | undefined): BirthDateProblem | null {
  if (!value) return null;
  const stored = storedDateParts(value);
  if (stored) return stored.year < EARLIEST_BIRTH_YEAR ? 'tooEarly' : null;
  // A date field reports text it cannot store as typed; a real day with a short year is
  // refused for its year, so the message names what to change.
  const typed = readTypedDate(value);
  if (typed) return typed.yearDigits < 4 || typed.year < EARLIEST_BIRTH_YEAR ? 'tooEarly' : null;
  return dateValueProblem(value);
}

/** The translation key of each birth-date refusal. */
export const birthDateProblemKey = {
  unreadable: 'dateField.unreadable',
  noSuchDay: 'dateField.noSuchDay',
  tooEarly: 'patientRegistration.yearFrom1900',
} as const satisfies Record<BirthDateProblem, string>;
