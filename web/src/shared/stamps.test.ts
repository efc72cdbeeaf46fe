import { afterEach, describe, expect, it } from 'vitest';
import { storedDateParts, storedStampToDate } from './stamps';

const originalZone = process.env.TZ;
afterEach(() => {
  process.env.TZ = originalZone;
});

function localDay(date: Date): string {
  return `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()} ${date.getHours()}:${date.getMinutes()}`;
}

// Tirana is ahead of UTC (the clinic's setting), New York behind it: each direction of shift.
describe.each(['Europe/Tirane', 'America/New_York'])('under TZ=%s', (zone) => {
  it.each([
    { stored: '1990-05-12', parts: { year: 1990, month: 5, day: 12 } },
    { stored: '2024-02-29', parts: { year: 2024, month: 2, day: 29 } },
    { stored: '2023-02-29', parts: null },
    { stored: '1990-13-01', parts: null },
    { stored: '', parts: null },
    { stored: '12/05/1990', parts: null },
    { stored: ' 1990-05-12', parts: null },
    { stored: '1990-05-12 00:00:00', parts: null },
    { stored: null, parts: null },
  ])('a birth date $stored reads as its stored day', ({ stored, parts }) => {
    process.env.TZ = zone;
    expect(storedDateParts(stored)).toEqual(parts);
  });

  it('reads a stored stamp as UTC and shows it in local time', () => {
    process.env.TZ = zone;
    const instant = storedStampToDate('2026-03-05 23:30:00');
    expect(instant?.toISOString()).toBe('2026-03-05T23:30:00.000Z');
    expect(localDay(instant!)).toBe(zone === 'Europe/Tirane' ? '2026-3-6 0:30' : '2026-3-5 18:30');
  });
});

describe('storedStampToDate', () => {
  it.each([
    { stamp: '2026-03-05T23:30:00', iso: '2026-03-05T23:30:00.000Z' },
    { stamp: '2026-03-05T23:30:00.25Z', iso: '2026-03-05T23:30:00.250Z' },
    { stamp: '2026-03-05 23:30', iso: '2026-03-05T23:30:00.000Z' },
    { stamp: '0099-01-01 00:00:00', iso: '0099-01-01T00:00:00.000Z' },
    { stamp: '2026-03-05', iso: null },
    { stamp: '2026-02-30 10:00:00', iso: null },
    { stamp: '2026-03-05 24:00:00', iso: null },
    { stamp: 'yesterday', iso: null },
    { stamp: '', iso: null },
    { stamp: undefined, iso: null },
  ])('reads $stamp', ({ stamp, iso }) => {
    expect(storedStampToDate(stamp)?.toISOString() ?? null).toBe(iso);
  });
});
