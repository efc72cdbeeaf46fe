import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  encounterPreview,
  formatCreatedDate,
  formatShortDate,
  formatTimeRange,
  initials,
} from './patientDetailText';

describe('formatShortDate', () => {
  it.each([
    ['1990-05-12', 'May 12, 1990'],
    ['2025-03-05T09:30', 'Mar 5, 2025'],
    // The date part of a stamp as it stands; a missing month or day counts as 1.
    ['2025-03-05 10:00:00', 'Mar 5, 2025'],
    ['2025', 'Jan 1, 2025'],
    // No date: the empty text stays empty (the screen shows "—"), anything else as stored.
    ['', ''],
    [null, ''],
    ['abc', 'abc'],
    ['2025-13-01', '2025-13-01'],
    ['12.05.1990', '12.05.1990'],
  ])('%j gives %j', (text, shown) => {
    expect(formatShortDate(text)).toBe(shown);
  });
});

describe.each([
  ['Europe/Tirane', 'Mar 6, 2025'],
  ['America/Los_Angeles', 'Mar 5, 2025'],
])('formatCreatedDate in %s', (zone, lateEvening) => {
  const savedZone = process.env.TZ;
  beforeEach(() => {
    process.env.TZ = zone;
  });
  afterEach(() => {
    process.env.TZ = savedZone;
  });

  it('shows a UTC stamp as its local date; no stamp as stored, never NaN', () => {
    expect(formatCreatedDate('2025-03-05 23:40:12')).toBe(lateEvening);
    expect(formatCreatedDate('2025-03-05 12:00:00')).toBe('Mar 5, 2025');
    expect(formatCreatedDate('')).toBe('');
    expect(formatCreatedDate(null)).toBe('');
    expect(formatCreatedDate('abc')).toBe('abc');
  });
});

describe('formatTimeRange', () => {
  it.each([
    ['2025-03-05T09:30', 45, '09:30 – 10:15'],
    ['2025-03-05T09:30', null, '09:30 – 09:45'],
    ['2025-03-05T23:30', 60, '23:30 – 24:30'],
    ['2025-03-05', 15, '2025-03-05'],
    ['2025-03-05Tnoon', 15, '2025-03-05Tnoon'],
  ])('%s for %j minutes gives %j', (start, minutes, shown) => {
    expect(formatTimeRange(start, minutes)).toBe(shown);
  });
});

describe('encounterPreview', () => {
  const a80 = 'a'.repeat(80);
  it.each([
    ['an assessment of 80 whole', { assessment: a80, subjective: 'S' }, a80],
    ['one of 81 cut at 80', { assessment: `${a80}b`, subjective: null }, `${a80}…`],
    ['the subjective text without an assessment', { assessment: '', subjective: 's'.repeat(100) }, `${'s'.repeat(80)}…`],
    ['a dash with neither', { assessment: null, subjective: '' }, '—'],
  ])('%s', (_, encounter, preview) => {
    expect(encounterPreview(encounter)).toBe(preview);
  });
});

describe('initials', () => {
  it.each([
    ['ëndrit', 'çelaj', 'ËÇ'],
    ['', 'Berisha', 'B'],
    [null, '', ''],
  ])('%j %j gives %j', (first, last, shown) => {
    expect(initials(first, last)).toBe(shown);
  });
});
