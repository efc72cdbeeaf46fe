import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Visit } from '../db/ClinicDatabase';
import { visitRecord } from '../test/visits';
import {
  addDays,
  addMinutesToTime,
  formatShortDate,
  formatTime,
  formatTimeRange,
  formatWeekRange,
  isPastSlot,
  noOccupants,
  slotOccupants,
  timeSlots,
  toDateKey,
  weekDays,
  weekOccupancy,
  weekStart,
} from './week';

const zones = ['Europe/Tirane', 'America/Los_Angeles'];

function visit(scheduledAt: string | null, durationMinutes?: number, id = 1): Visit {
  return visitRecord({ id, patientName: `Vizitor ${id}`, phone: '044', scheduledAt, durationMinutes: durationMinutes as number });
}

describe.each(zones)('in %s', (zone) => {
  const previousZone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    process.env.TZ = previousZone;
  });

  // [local moment, its week's Monday, the Monday after, the week label]
  it.each([
    ['2026-12-14T00:00', '2026-12-14', '2026-12-21', 'Dec 14 – Dec 20, 2026'],
    ['2026-12-14T23:59', '2026-12-14', '2026-12-21', 'Dec 14 – Dec 20, 2026'],
    ['2026-12-20T23:45', '2026-12-14', '2026-12-21', 'Dec 14 – Dec 20, 2026'],
    ['2026-01-01T12:00', '2025-12-29', '2026-01-05', 'Dec 29 – Jan 4, 2026'],
    ['2027-01-03T08:00', '2026-12-28', '2027-01-04', 'Dec 28 – Jan 3, 2027'],
    // Spring forward: Los Angeles on Sunday 8 March, Tirane on Sunday 29 March.
    ['2026-03-08T03:30', '2026-03-02', '2026-03-09', 'Mar 2 – Mar 8, 2026'],
    ['2026-03-29T23:30', '2026-03-23', '2026-03-30', 'Mar 23 – Mar 29, 2026'],
    ['2026-03-30T00:00', '2026-03-30', '2026-04-06', 'Mar 30 – Apr 5, 2026'],
    // Fall back: Tirane on Sunday 25 October, Los Angeles on Sunday 1 November.
    ['2026-10-25T23:59', '2026-10-19', '2026-10-26', 'Oct 19 – Oct 25, 2026'],
    ['2026-11-01T01:30', '2026-10-26', '2026-11-02', 'Oct 26 – Nov 1, 2026'],
  ])('%s lies in the week of %s', (moment, monday, nextMonday, label) => {
    const start = weekStart(new Date(moment));
    expect([start.getDay(), start.getHours(), start.getMinutes(), start.getMilliseconds()]).toEqual([1, 0, 0, 0]);
    expect(toDateKey(start)).toBe(monday);
    expect(toDateKey(addDays(start, 7))).toBe(nextMonday);
    expect(formatWeekRange(start)).toBe(label);
    const days = weekDays(start);
    expect(days.map((day) => day.getDay())).toEqual([1, 2, 3, 4, 5, 6, 0]);
    expect(days.every((day) => day.getHours() === 0)).toBe(true);
    expect(toDateKey(days[6]!)).toBe(toDateKey(addDays(new Date(`${nextMonday}T12:00`), -1)));
  });

  it('moves a whole year week by week, back and forth, from Monday midnight to Monday midnight', () => {
    const first = weekStart(new Date('2025-12-31T12:00'));
    let shown = first;
    const keys = [toDateKey(shown)];
    for (let step = 0; step < 53; step++) {
      shown = addDays(shown, 7);
      expect([shown.getDay(), shown.getHours()]).toEqual([1, 0]);
      keys.push(toDateKey(shown));
    }
    expect(keys.at(-1)).toBe('2027-01-04');
    for (let step = 0; step < 53; step++) shown = addDays(shown, -7);
    expect(shown.getTime()).toBe(first.getTime());
    expect(new Set(keys).size).toBe(keys.length);
  });

  it('keys a late evening by its local date, not by the UTC one', () => {
    expect(toDateKey(new Date('2026-12-14T23:30'))).toBe('2026-12-14');
    expect(toDateKey(new Date('2026-12-14T00:30'))).toBe('2026-12-14');
  });

  it('places visits in the 15-minute slots their half-open span covers', () => {
    const monday = new Date('2026-12-14T00:00');
    const coveredLabels = (visits: Visit[], day: Date = monday) =>
      timeSlots.filter(({ hour, minute }) => slotOccupants(visits, day, hour, minute).length > 0).map((s) => s.label);

    const cases: [Visit, string[]][] = [
      [visit('2026-12-14T09:10', 15), ['09:15']],
      [visit('2026-12-14T06:45', 30), ['07:00']],
      [visit('2026-12-14T19:30', 60), ['19:30', '19:45']],
      [visit('2026-12-14T09:00', 60), ['09:00', '09:15', '09:30', '09:45']],
      [visit('2026-12-14T09:00', 0), []],
      [visit('2026-12-14T09:15'), ['09:15']],
      [visit('2026-12-14 09:15', 30), ['09:15', '09:30']],
      [visit('2026-12-14T09:15:59', 15), ['09:15']],
      [visit('2026-12-14T09', 15), ['09:00']],
      [visit('2026-12-14', 60), []],
      [visit('2026-12-14T', 60), []],
      [visit('2026-12-14Tnine:15', 60), []],
      [visit('2026-12-14T09:xx', 60), []],
      [visit('2026-12-14T20:00', 60), []],
      [visit('', 60), []],
      [visit(null, 60), []],
    ];
    // The whole week placed at once puts each visit exactly where the slot-by-slot reading does,
    // in the visits' order; a slot nobody covers holds the one shared empty list.
    const days = weekDays(monday);
    const all = [
      ...cases.map(([booked], index) => ({ ...booked, id: index + 1 })),
      visit('2026-12-20T19:45', 15, 90),
      visit('2026-12-21T07:00', 15, 91),
      visit('2026-12-14T09:00', 30, 92),
    ];
    const occupancy = weekOccupancy(all, days);
    days.forEach((day, column) => {
      timeSlots.forEach(({ hour, minute }, row) => {
        const placed = occupancy[column]![row]!;
        expect(placed).toEqual(slotOccupants(all, day, hour, minute));
        if (placed.length === 0) expect(placed).toBe(noOccupants);
      });
    });
    expect(occupancy.flat().filter((placed) => placed.length > 0)).not.toHaveLength(0);

    for (const [booked, expected] of cases) {
      expect({ at: booked.scheduledAt, covers: coveredLabels([booked]) }).toEqual({
        at: booked.scheduledAt,
        covers: expected,
      });
      expect(coveredLabels([booked], addDays(monday, 1))).toEqual([]);
    }

    const long = visit('2026-12-14T09:00', 30, 1);
    const short = visit('2026-12-14T09:15', 15, 2);
    expect(slotOccupants([short, long], monday, 9, 15)).toEqual([short, long]);
    expect(slotOccupants([short, long], monday, 9, 0)).toEqual([long]);
  });

  it('counts a slot as past from the millisecond after it begins', () => {
    const monday = new Date('2026-12-14T00:00');
    const slotStart = new Date('2026-12-14T10:30').getTime();
    expect(isPastSlot(monday, 10, 30, new Date(slotStart))).toBe(false);
    expect(isPastSlot(monday, 10, 30, new Date(slotStart + 1))).toBe(true);
    expect(isPastSlot(monday, 10, 45, new Date(slotStart + 5_000))).toBe(false);

    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      vi.setSystemTime(new Date('2026-12-14T10:30:05'));
      expect(isPastSlot(monday, 10, 30)).toBe(true);
      expect(isPastSlot(addDays(monday, 1), 7, 0)).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });
});

it.each([
  ['09:15', 45, '10:00'],
  ['19:45', 120, '21:45'],
  ['23:30', 60, '24:30'],
  ['9', 30, '09:30'],
])('addMinutesToTime(%s, %i) is %s', (time, minutes, expected) => {
  expect(addMinutesToTime(time, minutes)).toBe(expected);
});

it.each([
  ['2026-12-14T09:15', 45, '09:15 – 10:00'],
  ['2026-12-14 09:15', 30, '09:15 – 09:45'],
  ['2026-12-14T09:15', undefined, '09:15 – 09:30'],
  ['2026-12-14T23:30', 60, '23:30 – 24:30'],
  ['2026-12-14', 60, '2026-12-14'],
])('formatTimeRange(%s, %s) is %s', (start, duration, expected) => {
  expect(formatTimeRange(start, duration)).toBe(expected);
});

it.each([
  ['2026-12-05', 'Dec 5, 2026', ''],
  ['2026-12-05T08:00', 'Dec 5, 2026', '08:00'],
  ['2026-03-05 10:00', 'Mar 5, 2026', '10:00'],
  ['2026-01-31T00:00', 'Jan 31, 2026', '00:00'],
  ['2026', 'Jan 1, 2026', ''],
])('%s shows as the date %s and the time "%s"', (text, date, time) => {
  expect(formatShortDate(text)).toBe(date);
  expect(formatTime(text)).toBe(time);
});
