import type { Visit } from '../db/ClinicDatabase';

// The schedule's week model. Everything is local wall-clock time: a visit's start is stored as
// YYYY-MM-DDTHH:MM without a zone, and the readers below also take a blank in place of the "T".
// Day and month names are fixed English in both interface languages.

export const dayStartHour = 7;
/** The grid ends at this hour; its last slot starts at 19:45. */
const dayEndHour = 20;
/** Height of one slot row of the grid, in pixels. */
export const slotHeight = 28;
const slotMinutes = 15;
const defaultDurationMinutes = 15;

export interface TimeSlot {
  hour: number;
  minute: number;
  /** HH:MM */
  label: string;
}

export const weekdayNames = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'] as const;
const monthNames = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'] as const;

const pad2 = (value: number) => String(value).padStart(2, '0');

/** The 52 slots of a day, 07:00 to 19:45, in time order. */
export const timeSlots: readonly TimeSlot[] = Array.from(
  { length: ((dayEndHour - dayStartHour) * 60) / slotMinutes },
  (_, index) => {
    const hour = dayStartHour + Math.floor((index * slotMinutes) / 60);
    const minute = (index * slotMinutes) % 60;
    return { hour, minute, label: `${pad2(hour)}:${pad2(minute)}` };
  },
);

/**
 * A new date `days` calendar days after `date` (before it when negative), at the same local
 * time of day. Counting calendar days, not 24-hour steps, keeps a week at seven days across a
 * daylight-saving change.
 */
export function addDays(date: Date, days: number): Date {
  const moved = new Date(date);
  moved.setDate(moved.getDate() + days);
  return moved;
}

/** Monday 00:00:00.000 local of the week that holds `date`; Sunday ends the week. */
export function weekStart(date: Date): Date {
  const weekday = date.getDay();
  const monday = addDays(date, weekday === 0 ? -6 : 1 - weekday);
  monday.setHours(0, 0, 0, 0);
  return monday;
}

/** The seven dates of the week that begins at `start`, Monday first. */
export function weekDays(start: Date): Date[] {
  return Array.from({ length: 7 }, (_, index) => addDays(start, index));
}

/** The local calendar date as YYYY-MM-DD. */
export function toDateKey(date: Date): string {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

/** "Dec 14 – Dec 20, 2026": the year once, that of the week's Sunday. */
export function formatWeekRange(start: Date): string {
  const end = addDays(start, 6);
  return (
    `${monthNames[start.getMonth()]} ${start.getDate()} – ` +
    `${monthNames[end.getMonth()]} ${end.getDate()}, ${end.getFullYear()}`
  );
}

/** The start with its first blank read as the "T". */
function withT(start: string): string {
  return start.replace(' ', 'T');
}

/** The date part of a start, before its "T" or first blank; an empty text for a missing start. */
export function startDateKey(start: string | null): string {
  return withT(start ?? '').split('T')[0] ?? '';
}

const wholeNumber = /^\d+$/;

/** Minutes after midnight of a time part HH:MM[...]; null when a field is not a number. */
function minutesOfDay(time: string): number | null {
  const [hours = '0', minutes = '0'] = time.split(':');
  if (!wholeNumber.test(hours) || !wholeNumber.test(minutes)) return null;
  return Number(hours) * 60 + Number(minutes);
}

/** The day and the half-open span [begins, ends) of minutes after midnight that a visit covers. */
interface VisitSpan {
  dateKey: string;
  begins: number;
  ends: number;
}

/**
 * Where a visit lies: the date part of its start, and its span from the start's time for its
 * duration. A missing duration counts as 15 minutes; a start without a time, or with a time that
 * is no number, lies nowhere (null).
 */
function visitSpan(visit: Visit): VisitSpan | null {
  if (!visit.scheduledAt) return null;
  const start = withT(visit.scheduledAt);
  const separator = start.indexOf('T');
  if (separator < 0) return null;
  const begins = minutesOfDay(start.slice(separator + 1).split('T')[0]!);
  if (begins === null) return null;
  return { dateKey: start.slice(0, separator), begins, ends: begins + (visit.durationMinutes ?? defaultDurationMinutes) };
}

/** Whether a span covers the slot that starts `slot` minutes after midnight. */
const spanCovers = (span: VisitSpan, slot: number) => span.begins <= slot && span.ends > slot;

/**
 * The visits, in their given order, that cover the slot at `hour`:`minute` of `day`: those whose
 * half-open span [start, start + duration) holds the slot's start. A missing duration counts
 * as 15 minutes; a duration of 0, a start without a time or a time that is no number covers
 * nothing.
 */
export function slotOccupants(visits: readonly Visit[], day: Date, hour: number, minute: number): Visit[] {
  const key = toDateKey(day);
  return visits.filter((visit) => {
    const span = visitSpan(visit);
    return span !== null && span.dateKey === key && spanCovers(span, hour * 60 + minute);
  });
}

/** The occupants of every slot that no visit covers: one shared, unchanging empty list. */
export const noOccupants: readonly Visit[] = Object.freeze([]);

/**
 * The occupants of every slot of `days`, as occupancy[column][row] for the columns of `days` and
 * the rows of `timeSlots`: for each slot exactly what slotOccupants answers, found by reading
 * each visit's start once. A slot that no visit covers holds `noOccupants`, so an unchanged
 * empty slot keeps the same list from one answer to the next.
 */
export function weekOccupancy(visits: readonly Visit[], days: readonly Date[]): (readonly Visit[])[][] {
  const columnOfDay = new Map(days.map((day, column) => [toDateKey(day), column]));
  const occupancy = days.map(() => timeSlots.map((): Visit[] | readonly Visit[] => noOccupants));
  for (const visit of visits) {
    const span = visitSpan(visit);
    const column = span === null ? undefined : columnOfDay.get(span.dateKey);
    if (span === null || column === undefined) continue;
    const slots = occupancy[column]!;
    timeSlots.forEach(({ hour, minute }, row) => {
      if (!spanCovers(span, hour * 60 + minute)) return;
      const occupants = slots[row]!;
      if (occupants === noOccupants) slots[row] = [visit];
      else (occupants as Visit[]).push(visit);
    });
  }
  return occupancy;
}

/** Whether the slot has begun: its start lies strictly before `now`, so a slot in progress is past. */
export function isPastSlot(day: Date, hour: number, minute: number, now: Date = new Date()): boolean {
  const slotStart = new Date(day);
  slotStart.setHours(hour, minute, 0, 0);
  return slotStart.getTime() < now.getTime();
}

/** HH:MM plus whole minutes, without wrapping at midnight: 23:30 plus 60 gives 24:30. */
export function addMinutesToTime(time: string, minutes: number): string {
  const [hours = '0', ofHour = '0'] = time.split(':');
  const total = Number(hours) * 60 + Number(ofHour) + minutes;
  const wholeHours = Math.floor(total / 60);
  return `${pad2(wholeHours)}:${pad2(total - wholeHours * 60)}`;
}

/** "09:15 – 10:00" for a start text and a duration; a start without a time comes back as given. */
export function formatTimeRange(start: string, durationMinutes?: number | null): string {
  const text = withT(start);
  const separator = text.indexOf('T');
  if (separator < 0) return start;
  const from = text.slice(separator + 1, separator + 6);
  return `${from} – ${addMinutesToTime(from, durationMinutes ?? defaultDurationMinutes)}`;
}

/** "Mar 5, 2026" for a date key or a start text. */
export function formatShortDate(dateOrStart: string): string {
  const [year = '', month = '1', day = '1'] = startDateKey(dateOrStart).split('-');
  const monthName = monthNames[Number.parseInt(month, 10) - 1] ?? '';
  return `${monthName} ${Number.parseInt(day, 10)}, ${Number.parseInt(year, 10)}`;
}

/** HH:MM of a start text, or an empty text when it has no time. */
export function formatTime(start: string): string {
  const text = withT(start);
  const separator = text.indexOf('T');
  return separator < 0 ? '' : text.slice(separator + 1, separator + 6);
}
