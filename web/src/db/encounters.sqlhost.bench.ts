import { performance } from 'node:perf_hooks';
import { afterAll, it } from 'vitest';
import { DATABASE_URL } from './database';
import { clinicStatements, startClinicDatabase, type SqlHost } from '../test/sqlHost';
import { median } from '../test/benchStats';

// Prints how long the past-visits list's count and pages take over 100,000 encounters through
// the real SQL group, beside one plain COUNT(*) over the same table sent the same way in the
// same run. Figures only; nothing here passes or fails on time.

const ENCOUNTERS = 100_000;
const PAGE_SIZE = 20;
const RUNS = 21;
const WARM_UP = 3;


let host: SqlHost | undefined;

afterAll(async () => {
  await host?.stop();
});

async function timed(run: () => Promise<unknown>): Promise<number> {
  const times: number[] = [];
  for (let index = 0; index < WARM_UP + RUNS; index++) {
    const started = performance.now();
    await run();
    if (index >= WARM_UP) times.push(performance.now() - started);
  }
  return median(times);
}

it('past-visits count and pages over 100,000 encounters, beside a plain COUNT(*)', async () => {
  const started = await startClinicDatabase();
  host = started.host;
  const { db } = started;
  // Two years of stamps up to now, one in a thousand in the future; names and phones vary so a
  // search matches about one encounter in ten.
  await clinicStatements(host).execute(
    `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $1 - 1)
     INSERT INTO encounters (patient_name, phone, subjective, plan, prescriptions, created_at)
     SELECT 'Pacient ' || (i % 10) || ' Krasniqi ' || i, '04' || (i % 10) || i, 'Kollë e thatë ' || i, 'Pushim',
            '[{"drug":"Amoxicillin","dose":"500mg"}]',
            datetime('now', CASE WHEN i % 1000 = 0 THEN '+1 day' ELSE '-' || (i % 730) || ' days' END,
                     '-' || (i % 86400) || ' seconds')
     FROM n`,
    [ENCOUNTERS],
  );
  const total = await db.getEncountersCount();
  const lastPage = Math.ceil(total / PAGE_SIZE) - 1;
  const plainCount = () =>
    host!.send('plugin:sql|select', { db: DATABASE_URL, query: 'SELECT COUNT(*) AS n FROM encounters', values: [] });

  const cases: [string, () => Promise<unknown>][] = [
    ['plain COUNT(*) (baseline)', plainCount],
    ['count', () => db.getEncountersCount()],
    ['first page', () => db.getEncountersPage(0, PAGE_SIZE)],
    ['count + first page', () => Promise.all([db.getEncountersCount(), db.getEncountersPage(0, PAGE_SIZE)])],
    ['count, search "Pacient 3"', () => db.getEncountersCount('Pacient 3')],
    ['first page, search "Pacient 3"', () => db.getEncountersPage(0, PAGE_SIZE, 'Pacient 3')],
    [
      'count + first page, search',
      () => Promise.all([db.getEncountersCount('Pacient 3'), db.getEncountersPage(0, PAGE_SIZE, 'Pacient 3')]),
    ],
    [`last page (${lastPage})`, () => db.getEncountersPage(lastPage, PAGE_SIZE)],
  ];
  const lines: string[] = [];
  const measureAll = async (heading: string) => {
    lines.push(heading);
    let baseline = 0;
    for (const [label, run] of cases) {
      const ms = await timed(run);
      if (baseline === 0) baseline = ms;
      lines.push(`  ${label.padEnd(32)} ${ms.toFixed(2).padStart(8)} ms  ${(ms / baseline).toFixed(2).padStart(7)}x`);
    }
  };
  await measureAll('with the index on the stamp:');
  // Without it the count reads every row and each page sorts the whole table.
  await clinicStatements(host).execute('DROP INDEX idx_encounters_created_at');
  await measureAll('without it (dropped for this run):');
  console.info(
    [
      `Past-visits queries over ${ENCOUNTERS.toLocaleString('en')} encounters (${total} up to now), median of ` +
        `${RUNS} runs through the SQL group; the ratio is against one plain COUNT(*) of the table sent the same way ` +
        '(goal: count and first page within 1.5x)',
      ...lines,
    ].join('\n'),
  );
});
