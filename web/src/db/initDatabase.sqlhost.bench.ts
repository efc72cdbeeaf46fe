import { afterAll, expect, it, vi } from 'vitest';
import { performance } from 'node:perf_hooks';
import { startSqlHost, type SqlHost } from '../test/sqlHost';
import { median } from '../test/benchStats';

// Prints how long the start-up initialisation takes against the real SQL group, as ratios to
// plain statement round trips measured in the same run. Figures only; nothing here passes or
// fails on time.

const RUNS = 5;
const hosts: SqlHost[] = [];

/** Times one page load's initialisation against `host`'s database. */
async function timeInitialisation(host: SqlHost): Promise<{ ms: number; statements: number }> {
  vi.resetModules();
  const db = await import('./ClinicDatabase');
  const before = host.calls.length;
  const started = performance.now();
  await db.initDatabase();
  return { ms: performance.now() - started, statements: host.calls.length - before };
}


afterAll(async () => {
  for (const host of hosts) await host.stop();
});

it('initDatabase on a new and on an existing file', async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  const fresh: number[] = [];
  const existing: number[] = [];
  const withRows: number[] = [];
  const roundTrips: number[] = [];
  let statements = 0;

  for (let run = 0; run < RUNS; run++) {
    const host = await startSqlHost();
    hosts.push(host);
    host.installBridge();
    fresh.push((await timeInitialisation(host)).ms);
    const second = await timeInitialisation(host);
    existing.push(second.ms);
    statements = second.statements;

    // Baseline: the same number of trivial statements, one after another.
    const started = performance.now();
    for (let i = 0; i < statements; i++) {
      await host.send('plugin:sql|select', { db: 'sqlite:patients.db', query: 'SELECT 1', values: [] });
    }
    roundTrips.push(performance.now() - started);

    // A start that rebuilt the unique sync_id indexes would grow with the tables; it no longer does.
    await host.send('plugin:sql|execute', {
      db: 'sqlite:patients.db',
      query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
              INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city, sync_id)
              SELECT 'Emri', 'Mbiemri', 'P' || i, '1980-01-01', 'other', '044' || i, 'Prishtinë', 'sync-' || i FROM n`,
      values: [],
    });
    withRows.push((await timeInitialisation(host)).ms);
    await hosts.pop()!.stop();
  }

  const baseline = median(roundTrips);
  const line = (label: string, values: number[]) =>
    `${label.padEnd(44)} ${median(values).toFixed(1).padStart(8)} ms  ${(median(values) / baseline).toFixed(2)}x baseline`;
  console.info(
    [
      `initDatabase, median of ${RUNS} runs (${statements} statements on an existing file)`,
      line(`baseline: ${statements} plain SELECT 1 round trips`, roundTrips),
      line('new file', fresh),
      line('existing file', existing),
      line('existing file with 20,000 patients', withRows),
    ].join('\n'),
  );
  expect(statements).toBeGreaterThan(0);
});
