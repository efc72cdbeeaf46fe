// The past-visits list's reads through the real SQL group: what the screen pages, counts and
// exports must be the same consultations.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clinicStatements, startClinicDatabase, type SqlHost } from '../test/sqlHost';
import { PAST_VISITS_PAGE_SIZE } from './PastVisitsScreen';
import { buildVisitsCsv } from './visitsCsv';

type ClinicDatabaseModule = typeof import('../db/ClinicDatabase');

let host: SqlHost;
let db: ClinicDatabaseModule;
let execute: ReturnType<typeof clinicStatements>['execute'];

beforeEach(async () => {
  ({ host, db } = await startClinicDatabase());
  ({ execute } = clinicStatements(host));
});

afterEach(async () => {
  vi.restoreAllMocks();
  await host?.stop();
});

/** Stores consultations as [name, phone, created_at expression]; the stamp is SQL, so it can be relative to now. */
async function storeEncounters(rows: [name: string, phone: string, stamp: string][]) {
  for (const [name, phone, stamp] of rows)
    await execute(`INSERT INTO encounters (patient_name, phone, created_at) VALUES ($1, $2, ${stamp})`, [name, phone]);
}

/** Every page of a search joined, read the way the screen reads them, until one comes back short. */
async function allPages(search: string, pageSize: number) {
  const joined = [];
  for (let page = 0; ; page++) {
    const rows = await db.getEncountersPage(page, pageSize, search);
    joined.push(...rows);
    if (rows.length < pageSize) return joined;
  }
}

describe('the past-visits reads', () => {
  beforeEach(async () => {
    // One a minute back from an hour ago, so the order is known: index 0 is the newest.
    const past = (index: number) => `datetime('now', '-1 hour', '-${index} minutes')`;
    await storeEncounters([
      ['Ëndrit Çela', '+38344123456', past(0)],
      ['Arta Berisha', '049555111', past(1)],
      ['arta krasniqi', '044987654', past(2)],
      ['Besnik 100%', '045_000', past(3)],
      ...Array.from({ length: 41 }, (_, index): [string, string, string] => [`Vizitor ${index}`, `0440${index}`, past(4 + index)]),
      // Neither listed, counted nor exported: stamped in the future, or without a stamp.
      ['Arta e ardhshme', '044123456', "datetime('now', '+1 day')"],
      ['Arta pa datë', '044123456', 'NULL'],
    ]);
  });

  it.each([
    { what: 'no search', search: '', count: 45, first: 'Ëndrit Çela' },
    { what: 'blanks only', search: '   ', count: 45, first: 'Ëndrit Çela' },
    { what: 'part of a name, ASCII letters in any case', search: ' ARTA ', count: 2, first: 'Arta Berisha' },
    { what: 'part of a name, every letter in any case', search: 'çELA', count: 1, first: 'Ëndrit Çela' },
    { what: 'part of a phone', search: '4412', count: 1, first: 'Ëndrit Çela' },
    { what: 'a per cent sign, acting as a wildcard', search: '%', count: 45, first: 'Ëndrit Çela' },
    { what: 'nothing that matches', search: 'Zana', count: 0, first: undefined },
  ])('counts what it pages for $what, newest first, and the export set is the pages joined', async ({ search, count, first }) => {
    const [counted, firstPage] = await Promise.all([
      db.getEncountersCount(search),
      db.getEncountersPage(0, PAST_VISITS_PAGE_SIZE, search),
    ]);
    const joined = await allPages(search, PAST_VISITS_PAGE_SIZE);
    expect(counted).toBe(count);
    expect(joined).toHaveLength(count);
    expect(firstPage[0]?.patientName).toBe(first);
    expect(joined.every((entry) => !entry.patientName.startsWith('Arta e') && !entry.patientName.startsWith('Arta pa'))).toBe(true);

    const exportSet = await db.getEncountersPage(0, counted, search);
    expect(exportSet).toEqual(joined);
    expect(buildVisitsCsv(exportSet, '', '').count).toBe(count);
  });

  it('pages 45 consultations as 20, 20 and 5, and a page past the end is empty', async () => {
    const pages = await Promise.all([0, 1, 2, 3].map((page) => db.getEncountersPage(page, PAST_VISITS_PAGE_SIZE, '')));
    expect(pages.map((rows) => rows.length)).toEqual([20, 20, 5, 0]);
    const stamps = pages.flat().map((entry) => entry.createdAt);
    expect(stamps).toEqual([...stamps].sort().reverse());
  });
});
