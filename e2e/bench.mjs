// What the page-side benchmarks share: their command-line options, the figures they print and
// one SQL call through the bridge. Importing it runs nothing.
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { invoke, runSync } from './harness.mjs';
import { DB } from './patientScreens.mjs';

/** The number after `--name` on the command line, or `fallback`. */
export function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return index > 0 ? Number(process.argv[index + 1]) : fallback;
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

export const ms = (value) => `${value.toFixed(1).padStart(8)} ms`;

/** The `share` quantile (0 to 1) of `values`, between the two nearest when it falls between. */
export const quantile = (values, share) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (sorted.length - 1) * share;
  const below = Math.floor(at);
  return sorted[below] + (sorted[Math.min(below + 1, sorted.length - 1)] - sorted[below]) * (at - below);
};

/**
 * Runs `rounds` rounds in which every measure runs once, the order rotated from round to round,
 * so that the machine's drift (load, clock, caches) falls on a figure and its baseline alike.
 * `measures`: name -> async function answering one measurement (ms). Answers name -> the
 * measurements, one per round, in round order, for `pairedRatio`.
 */
export async function interleavedRounds(rounds, measures) {
  const names = Object.keys(measures);
  const results = Object.fromEntries(names.map((name) => [name, []]));
  for (let round = 0; round < rounds; round++) {
    for (let index = 0; index < names.length; index++) {
      const name = names[(round + index) % names.length];
      results[name].push(await measures[name]());
    }
  }
  return results;
}

/**
 * A figure against its baseline measured in the same rounds: the ratio of each round, and of
 * those the median with their spread (the 10th to 90th percentile). Answers
 * { median, low, high, figure, baseline } (the last two: median ms of each).
 */
export function pairedRatio(figures, baselines) {
  if (figures.length !== baselines.length) throw new Error('a figure and its baseline need the same rounds');
  const ratios = figures.map((value, round) => value / baselines[round]);
  return {
    median: median(ratios), low: quantile(ratios, 0.1), high: quantile(ratios, 0.9),
    figure: median(figures), baseline: median(baselines),
  };
}

/** "  1.23x (1.10-1.41)": a paired ratio and its spread. */
export const pairedText = ({ median: middle, low, high }, digits = 2) =>
  `${middle.toFixed(digits).padStart(6)}x (${low.toFixed(digits)}-${high.toFixed(digits)})`;

/**
 * How many calls a block needs to last at least `targetMs`, so that the page's clock (1 ms
 * steps: the page is not cross-origin isolated) moves the block's time by 1 % at most.
 * `timeBlock(count)` answers the ms that `count` calls took; the count doubles until it is long
 * enough.
 */
export async function callsPerBlock(timeBlock, targetMs = 100) {
  for (let count = 1; ; count *= 2) {
    if ((await timeBlock(count)) >= targetMs || count >= 1 << 20) return count;
  }
}

/** `value` as a multiple of `base`, with `digits` decimals, padded to `width`. */
export const ratio = (value, base, digits = 1, width = 7) => `${(value / base).toFixed(digits).padStart(width)}x`;

/** Runs `query` through the bridge's `cmd` on the clinic database; answers its answer or throws. */
export async function sql(driver, cmd, query, values = []) {
  const answer = await invoke(driver, cmd, { db: DB, query, values });
  if ('error' in answer) throw new Error(`${query}: ${answer.error}`);
  return answer.ok;
}

/**
 * Records the bridge calls of the program it is given to (test build: SANELO_TEST_CALL_LOG),
 * so that a benchmark replays exactly the statements the data layer sent. Pass `env` to
 * launchApp; `mark()` notes how far the log has come, `sqlSince(mark)` answers the SQL
 * statements sent after it, as { cmd, query, values }.
 */
export function callRecorder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'sanelo-calls-'));
  const file = path.join(folder, 'calls.jsonl');
  const lines = () => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean) : []);
  return {
    env: { SANELO_TEST_CALL_LOG: file },
    mark: () => lines().length,
    sqlSince: (mark = 0) =>
      lines()
        .slice(mark)
        .map((line) => JSON.parse(line))
        .filter(({ cmd }) => cmd === 'plugin:sql|select' || cmd === 'plugin:sql|execute')
        .map(({ cmd, args }) => ({ cmd, query: args.query, values: args.values })),
    remove: () => fs.rmSync(folder, { recursive: true, force: true }),
  };
}

/**
 * Runs recorded statements straight in SQLite on `file` (tools/replay_statements.py): answers
 * { total, each, rows } (median ms of all of them, per statement, and each one's rows).
 * `copy` runs them on a fresh copy of the file each time, for statements that may write;
 * `together` runs each on a connection of its own, all at once, as a screen's reads sent
 * together run on the pool's connections; `withOpen` times the file's open too.
 */
export function replayInSqlite(file, statements, repetitions, { copy = false, together = false, withOpen = false } = {}) {
  const script = new URL('./tools/replay_statements.py', import.meta.url).pathname;
  const mode = [copy ? 'copy' : 'readonly', String(repetitions), ...(together ? ['together'] : []), ...(withOpen ? ['with-open'] : [])];
  const result = runSync('python3', [script, file, ...mode], {
    input: JSON.stringify(statements.map(({ query, values }) => ({ query, values }))),
    maxBuffer: 1 << 28,
  });
  if (result.status !== 0) throw new Error(result.stderr);
  return JSON.parse(result.stdout);
}

/** The statements a figure was measured with, printed beside it. */
export function printStatements(title, statements) {
  console.log(`  ${title}:`);
  for (const { query, values } of statements) {
    const shown = JSON.stringify(values);
    console.log(`    ${query.replace(/\s+/g, ' ')}   ${shown.length > 200 ? `${shown.slice(0, 200)}...` : shown}`);
  }
}

/** SHA-256 (hex) of a value's JSON text, as the page computes it in replayThroughBridge. */
export const answerDigest = (value) => crypto.createHash('sha256').update(JSON.stringify(value)).digest('hex');

/**
 * Sends recorded statements through the page's bridge, one after another or all together as a
 * screen sends them; answers { ms, digests }: the time from the first call to the last answer
 * and, per statement, the SHA-256 of its answer's JSON text (answers themselves can be large).
 * With `uncompressed` a large answer comes as it is instead of gzip-compressed (test build).
 * With `repeat` the statements go `repeat` times one round after another and `ms` is the time
 * of one round: a block long enough for the page's 1 ms clock (see callsPerBlock).
 */
export async function replayThroughBridge(driver, statements, { together = false, uncompressed = false, repeat = 1 } = {}) {
  const result = await driver.executeAsyncScript(
    `const [statements, together, uncompressed, repeat, done] = arguments;
     const shell = window.__SHELL_INTERNALS__;
     // The test build's shell answers such a call without compressing it, however large.
     const options = uncompressed ? { headers: { 'Sanelo-Test-Plain-Answer': '1' } } : undefined;
     const send = ({ cmd, query, values }) => shell.invoke(cmd, { db: 'sqlite:patients.db', query, values }, options);
     const once = () => together ? Promise.all(statements.map(send)) : (async () => {
       const answers = [];
       for (const statement of statements) answers.push(await send(statement));
       return answers;
     })();
     const started = performance.now();
     const all = (async () => {
       const answers = await once();
       for (let round = 1; round < repeat; round++) await once();
       return answers;
     })();
     all.then(async (answers) => {
       const ms = (performance.now() - started) / repeat;
       const digests = [];
       for (const answer of answers) {
         const bytes = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(JSON.stringify(answer)));
         digests.push([...new Uint8Array(bytes)].map((b) => b.toString(16).padStart(2, '0')).join(''));
       }
       done({ ms, digests });
     }, (error) => done({ error: String(error) }));`,
    statements,
    together,
    uncompressed,
    repeat,
  );
  if (result.error) throw new Error(result.error);
  return result;
}

/**
 * Throws unless every select's answer through the bridge is, row for row, what SQLite answered
 * directly (`direct` from replayInSqlite); executes answer counts of their own connection.
 */
export function checkSameAnswers(what, statements, bridged, direct) {
  statements.forEach(({ cmd, query }, index) => {
    if (cmd !== 'plugin:sql|select') return;
    if (bridged.digests[index] !== answerDigest(direct.rows[index])) {
      throw new Error(`${what}: SQLite's direct answer differs from the bridge's for ${query}`);
    }
  });
}
