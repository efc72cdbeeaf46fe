import { describe, expect, it } from 'vitest';
import { dateTextOf, dateValueOf } from './dateText';

describe('date fields', () => {
  it.each([
    ['05121990', '1990-12-05'],
    ['05.12.1990', '1990-12-05'],
    ['5.12.1990', '1990-12-05'],
    [' 5/12/1990 ', '1990-12-05'],
    ['5-12-1990', '1990-12-05'],
    ['5 12 1990', '1990-12-05'],
    ['1990-12-05', '1990-12-05'],
    ['29.02.2024', '2024-02-29'],
    ['', ''],
    ['   ', ''],
    // Kept as typed: no stored-date check accepts these.
    ['29.02.2023', '29.02.2023'],
    ['15.13.1990', '15.13.1990'],
    ['15.03.90', '15.03.90'],
    ['5121990', '5121990'],
    ['05.12.1990x', '05.12.1990x'],
  ])('report %j as %j', (typed, value) => {
    expect(dateValueOf(typed)).toBe(value);
  });

  it.each([
    ['1990-12-05', '05.12.1990'],
    ['0090-03-15', '15.03.0090'],
    ['', ''],
    ['1990/5/3', '1990/5/3'],
  ])('show the value %j as %j', (value, text) => {
    expect(dateTextOf(value)).toBe(text);
  });
});
