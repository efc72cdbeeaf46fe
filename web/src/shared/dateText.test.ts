import { describe, expect, it } from 'vitest';
import { dateTextOf, dateValueOf, dateValueProblem } from './dateText';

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

  it.each([
    ['1990-12-05', null],
    ['', null],
    // A short year reads as a day; the year is the caller's rule.
    ['15.03.90', null],
    ['31.02.1990', 'noSuchDay'],
    ['29.02.2023', 'noSuchDay'],
    ['00.12.1990', 'noSuchDay'],
    ['31041990', 'noSuchDay'],
    ['1990-02-30', 'noSuchDay'],
    ['15.3', 'unreadable'],
    ['5121990', 'unreadable'],
    ['05.12.1990x', 'unreadable'],
  ])('call the value %j %j', (value, problem) => {
    expect(dateValueProblem(value)).toBe(problem);
  });
});
