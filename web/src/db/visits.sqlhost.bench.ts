import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import { afterAll, expect, it } from 'vitest';
import { clinicStatements, startClinicDatabase, type RecordedCall, type SqlHost } from '../test/sqlHost';
import { median, quantile } from '../test/benchStats';

// Prints how long the schedule's visit queries take through the real SQL group, beside the
// very same statements and values run by the SQLite command-line shell over the same file in
// the same run. Figures only; nothing here passes or fails on time.

const VISITS = 100_000;
const VISITS_PER_WEEK = 480;
const WEEKS_BEFORE_NOW = 104;
const RUNS = 31;
const WARM_UP = 3;


/** The median of each run's own ratio, with the 10th to 90th percentile of those ratios. */
function pairedRatio(figures: number[], baselines: number[]): string {
  // The shell's timer counts in steps of a millisecond's thousandth: a shorter baseline reads 0.
  if (baselines.some((baseline) => baseline === 0)) return 'baseline below the timer';
  const ratios = figures.map((figure, run) => figure / baselines[run]!);
  return `${median(ratios).toFixed(2)}x, ${quantile(ratios, 0.1).toFixed(2)}-${quantile(ratios, 0.9).toFixed(2)}`;
}

/** The SQLite shell over one file, answering statements as JSON; one request at a time. */
class DirectSqlite {
  private readonly child: ChildProcessWithoutNullStreams;
  private buffered = '';
  private waiting: ((text: string) => void) | undefined;
  private static readonly endMark = '"bench_end_mark"';

  constructor(file: string) {
    this.child = spawn('sqlite3', ['-batch', file]);
    this.child.stdout.on('data', (chunk: Buffer) => {
      this.buffered += chunk.toString();
      const end = this.buffered.indexOf(DirectSqlite.endMark);
      if (end < 0 || !this.waiting) return;
      const answer = this.buffered.slice(0, this.buffered.lastIndexOf('[', end));
      this.buffered = '';
      const deliver = this.waiting;
      this.waiting = undefined;
      deliver(answer);
    });
    this.child.stdin.write('.mode json\n.timer on\n');
  }

  /**
   * Runs the recorded statements one after another; answers each one's rows and the time
   * SQLite itself reported for them (the shell's timer, in ms), without the pipe and the JSON.
   */
  run(calls: readonly RecordedCall[]): Promise<{ rows: unknown[][]; engineMs: number }> {
    const script = calls
      .map(({ args }) => {
        const values = (args.values as (string | number | null)[]).map((value, index) => {
          const literal =
            value === null ? 'NULL' : typeof value === 'number' ? String(value) : `'${value.replaceAll("'", "''")}'`;
          return `.parameter set $${index + 1} "${literal}"\n`;
        });
        return `.parameter clear\n${values.join('')}${String(args.query)};\nSELECT 'x' AS marker;\n`;
      })
      .join('');
    return new Promise((resolve) => {
      this.waiting = (text) => {
        const parts = text.split(/\[\{"marker":"x"\}\]\s*/).slice(0, calls.length);
        let engineMs = 0;
        const rows = parts.map((part) => {
          // Each part ends with its statement's timer line; a part after a marker starts with the marker's.
          const timers = [...part.matchAll(/Run Time: real ([\d.]+).*\n?/g)];
          engineMs += Number(timers.at(-1)?.[1] ?? 0) * 1000;
          const json = part.replace(/Run Time: real .*\n?/g, '').trim();
          return json === '' ? [] : (JSON.parse(json) as unknown[]);
        });
        resolve({ rows, engineMs });
      };
      this.child.stdin.write(`${script}SELECT 1 AS bench_end_mark;\n`);
    });
  }

  async stop(): Promise<void> {
    const ended = new Promise<void>((resolve) => this.child.once('exit', () => resolve()));
    this.child.stdin.end();
    await ended;
  }
}

let host: SqlHost | undefined;
let direct: DirectSqlite | undefined;

afterAll(async () => {
  await direct?.stop();
  await host?.stop();
});

/** The local calendar day `days` after the Monday that begins this week, as YYYY-MM-DD. */
function dayOfThisWeek(days: number): string {
  const day = new Date();
  day.setDate(day.getDate() - ((day.getDay() + 6) % 7) + days);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${day.getFullYear()}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`;
}

it('week and upcoming queries over 100,000 visits, through the bridge and in SQLite directly', async () => {
  const started = await startClinicDatabase();
  host = started.host;
  const { db } = started;

  // Four years around now, about 500 a week in the grid's slots; one in twenty cancelled and one
  // in twenty completed, so the week holds both kinds and half of the rest is upcoming.
  const firstMonday = dayOfThisWeek(-7 * WEEKS_BEFORE_NOW);
  await clinicStatements(host).execute(
    `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $1 - 1)
            INSERT INTO visits (patient_name, phone, scheduled_at, status, duration_minutes)
            SELECT 'Pacient ' || i, '044' || i,
                   strftime('%Y-%m-%dT%H:%M', $2, '+' || ((i / $3) * 7 + (i % $3) % 7) || ' days',
                            '+' || (420 + ((i % $3) / 7 % 52) * 15) || ' minutes'),
                   CASE i % 20 WHEN 0 THEN 'cancelled' WHEN 1 THEN 'completed' ELSE 'scheduled' END,
                   15 + (i % 4) * 15
            FROM n`,
    [VISITS, firstMonday, VISITS_PER_WEEK],
  );
  const databaseFile = host.databaseFile;
  direct = new DirectSqlite(databaseFile);

  const busyWeek = [dayOfThisWeek(0), dayOfThisWeek(7)] as const;
  const emptyWeek = [dayOfThisWeek(7 * 300), dayOfThisWeek(7 * 301)] as const;
  const cases: { label: string; throughBridge: () => Promise<unknown> }[] = [
    { label: `getWeekVisits, a busy week`, throughBridge: () => db.getWeekVisits(...busyWeek) },
    { label: 'getWeekVisits, an empty week', throughBridge: () => db.getWeekVisits(...emptyWeek) },
    {
      label: 'first upcoming page + count',
      throughBridge: () => Promise.all([db.getUpcomingVisits(0, 20), db.getUpcomingVisitsCount()]),
    },
  ];

  const lines: string[] = [];
  for (const { label, throughBridge } of cases) {
    // The statements exactly as the data layer sent them, replayed on the shell.
    host.calls.length = 0;
    const answer = await throughBridge();
    const statements = [...host.calls];
    const directAnswer = await direct.run(statements);
    const bridgeRows = Array.isArray((answer as unknown[])[0]) ? (answer as unknown[][])[0]! : (answer as unknown[]);
    expect(directAnswer.rows[0]).toEqual(bridgeRows);

    const bridgeMs: number[] = [];
    const directMs: number[] = [];
    const engineMs: number[] = [];
    const timeBridge = async () => {
      const started = performance.now();
      await throughBridge();
      return performance.now() - started;
    };
    const timeDirect = async () => {
      const started = performance.now();
      const { engineMs: engine } = await direct!.run(statements);
      return { plain: performance.now() - started, engine };
    };
    for (let run = 0; run < WARM_UP + RUNS; run++) {
      // The order turns each run, so that neither always follows the other.
      let bridge: number;
      let plain: number;
      let engine: number;
      if (run % 2) {
        ({ plain, engine } = await timeDirect());
        bridge = await timeBridge();
      } else {
        bridge = await timeBridge();
        ({ plain, engine } = await timeDirect());
      }
      if (run >= WARM_UP) {
        bridgeMs.push(bridge);
        directMs.push(plain);
        engineMs.push(engine);
      }
    }
    const rows = bridgeRows.length;
    lines.push(
      `${label.padEnd(30)} ${String(rows).padStart(4)} rows  bridge ${median(bridgeMs).toFixed(2).padStart(7)} ms` +
        `  shell ${median(directMs).toFixed(2).padStart(7)} ms (${pairedRatio(bridgeMs, directMs)})` +
        `  SQLite alone ${median(engineMs).toFixed(2).padStart(7)} ms (${pairedRatio(bridgeMs, engineMs)})`,
    );
  }
  const count = await db.getUpcomingVisitsCount();
  console.info(
    [
      `Visit queries over ${VISITS.toLocaleString('en')} visits (${count} upcoming), median of ${RUNS} runs, ` +
        'ratios: the median of each run\'s bridge/baseline ratio with their 10th-90th percentile; ' +
        'shell = the same statements and values sent to the SQLite shell over the same file (pipe and JSON ' +
        'included, statements one after another); SQLite alone = the time the shell reports for the statements; ' +
        'the bridge sends the page and the count together, as the schedule does',
      ...lines,
    ].join('\n'),
  );
});
