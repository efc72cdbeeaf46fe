/** A calendar date as stored, read from its digits. `month` runs from 1 to 12. */
export interface StoredDateParts {
  year: number;
  month: number;
  day: number;
}

const STORED_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
// SQLite writes "YYYY-MM-DD HH:MM:SS"; the ISO "T" and fractions of a second are read too.
const STORED_STAMP = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?Z?$/;

function isCalendarDay(year: number, month: number, day: number): boolean {
  if (month < 1 || month > 12 || day < 1) return false;
  const leap = year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
  const length = month === 2 ? (leap ? 29 : 28) : [4, 6, 9, 11].includes(month) ? 30 : 31;
  return day <= length;
}

/**
 * The year, month and day of a stored calendar date "YYYY-MM-DD" (a birth date), taken from
 * its digits so that no time zone can shift the day; null when the value is no such date.
 */
export function storedDateParts(value: string | null | undefined): StoredDateParts | null {
  const match = typeof value === 'string' ? STORED_DATE.exec(value) : null;
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  return isCalendarDay(year, month, day) ? { year, month, day } : null;
}

/**
 * The instant of a stored creation or change stamp. SQLite writes these in UTC, so the digits
 * are read as UTC; callers format the result in local time. Null when the value is no stamp.
 */
export function storedStampToDate(stamp: string | null | undefined): Date | null {
  const match = typeof stamp === 'string' ? STORED_STAMP.exec(stamp) : null;
  if (!match) return null;
  const [year, month, day, hour, minute] = [1, 2, 3, 4, 5].map((index) => Number(match[index])) as [
    number, number, number, number, number,
  ];
  const second = Number(match[6] ?? 0);
  const millisecond = Number((match[7] ?? '0').padEnd(3, '0'));
  if (!isCalendarDay(year, month, day) || hour > 23 || minute > 59 || second > 59) return null;
  const instant = new Date(0);
  // setUTCFullYear keeps years below 100 as written (Date.UTC would map them to 19xx).
  instant.setUTCFullYear(year, month - 1, day);
  instant.setUTCHours(hour, minute, second, millisecond);
  return instant;
}
