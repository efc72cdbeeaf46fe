// Page-side timings of the real program (test build), printed as figures beside a baseline
// measured in the same rounds (a ratio is the median of the per-round ratios, with their 10th-90th
// percentile). Not a test: nothing here passes or fails.
//
//   SANELO_APP=<build>/native/sanelo [SANELO_APP_BEFORE=<an earlier build>] \
//     node bench-frontend.mjs [--runs N] [--patients N, 0 for start-up alone]
//
// 1. Start-up: launch to the hub on screen, the page's first paint, and the database
//    initialisation on a new file and on an existing one, against its own statements replayed
//    straight in SQLite on a copy of the same file after each launch, the file's open included as
//    the initialisation opens it too, plus one bridge round trip (timed in the same launch, over a
//    block of calls long enough for the page's 1 ms clock) per answer that it waits for (the
//    reads it sends together count once);
//    and how often a start on an up-to-date file syncs the database to disk (strace).
//    With SANELO_APP_BEFORE, the two programs start in turns and their figures stand side by
//    side, so both come from the same machine load.
// 2. Patient search with many patients: from the last keystroke (less the 200 ms pause) to
//    the rendered page of results, and the page + count queries through the bridge, sent
//    together and each alone, beside the same two queries run directly in SQLite on the file,
//    together on two connections as the program runs them; all in the same rounds.
// Every statement replayed is one the page sent, recorded from the bridge (this build's
// statements, also when they are sent to the earlier build), and every select's direct answer
// is checked equal to the bridge's.
// The home folder (and so the database) lies under TMPDIR: TMPDIR=/dev/shm measures tmpfs.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { WAIT_MS, appBinary, databaseFile, launchApp, runSync, sleep, waitForPage, removeHome } from './harness.mjs';
import {
  callRecorder, callsPerBlock, checkSameAnswers, median, ms, option, pairedRatio, pairedText, printStatements, replayInSqlite,
  replayThroughBridge, sql,
} from './bench.mjs';

const SEARCH_PAUSE_MS = 200;

const RUNS = option('runs', 5);
const PATIENTS = option('patients', 100_000);

async function until(what, check, timeoutMs = WAIT_MS, everyMs = 5) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(everyMs);
  }
}

/**
 * The statements of the initialisation among those a start sent: all of them before the first
 * statement of another caller, the hub's read of the stored language, which waits for the
 * initialisation.
 */
function initialisationStatements(sent) {
  const language = sent.findIndex(({ query, values }) => /^SELECT value FROM settings WHERE key = \$1/.test(query) && values[0] === 'language');
  if (language < 0) throw new Error('the start sent no read of the stored language');
  return sent.slice(0, language);
}

/**
 * The initialisation's statements as it sends them: the reads that lead it go out together,
 * right after the open (on an up-to-date file they are all it sends); every statement after
 * them waits for the answer of the one before.
 */
function sendingOrder(statements) {
  const firstWrite = statements.findIndex(({ cmd }) => cmd !== 'plugin:sql|select');
  const lead = firstWrite < 0 ? statements.length : firstWrite;
  const together = statements.slice(0, lead);
  const oneByOne = statements.slice(lead);
  return { together, oneByOne, roundTrips: (together.length > 0 ? 1 : 0) + oneByOne.length };
}

/** Sends statements through the page's bridge as the initialisation sends them. */
async function replayAsSent(driver, statements) {
  const { together, oneByOne } = sendingOrder(statements);
  const first = await replayThroughBridge(driver, together, { together: true });
  const rest = await replayThroughBridge(driver, oneByOne);
  return { ms: first.ms + rest.ms, digests: [...first.digests, ...rest.digests] };
}

/**
 * One launch: wall time to the hub, and what the page itself measured. With `recorder`, the
 * initialisation's statements are recorded; they (or the `statements` given) are sent once
 * more through the bridge from the page once it is idle, as the initialisation sends them.
 */
async function measureStart(home, { recorder, statements: given } = {}, binary) {
  const launchedAt = performance.now();
  const mark = recorder?.mark();
  const app = await launchApp({ ...(home ? { home } : {}), ...(binary ? { binary } : {}), env: recorder?.env });
  try {
    await waitForPage(app.driver);
    // Both waits run inside the page, so the driver sends nothing while the start-up runs: a
    // script every few milliseconds would take the page's main thread from the very answers
    // that are measured.
    await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const shown = () => document.querySelectorAll('.fui-Card').length === 6;
      if (shown()) done();
      else {
        const observer = new MutationObserver(() => { if (shown()) { observer.disconnect(); done(); } });
        observer.observe(document.body, { childList: true, subtree: true });
      }`);
    const wallToHub = performance.now() - launchedAt;
    const page = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const check = () => {
        const init = performance.getEntriesByName('sanelo:initDatabase')[0];
        if (!init) return setTimeout(check, 20);
        const paint = performance.getEntriesByType('paint');
        const contentful = paint.find((entry) => entry.name === 'first-contentful-paint') ?? paint[0];
        const navigation = performance.getEntriesByType('navigation')[0];
        done({ firstPaint: contentful ? contentful.startTime : null, initDatabase: init.duration,
               databaseReady: init.startTime + init.duration,
               domContentLoaded: navigation ? navigation.domContentLoadedEventEnd : null });
      };
      check();`);
    // Baseline: one bridge round trip of the smallest statement, timed over a block of calls
    // long enough for the page's 1 ms clock.
    const timeCalls = (count) => app.driver.executeAsyncScript(`
      const [count, done] = arguments;
      const shell = window.__SHELL_INTERNALS__;
      const started = performance.now();
      (async () => {
        for (let i = 0; i < count; i++) await shell.invoke('plugin:sql|select', { db: 'sqlite:patients.db', query: 'SELECT 1', values: [] });
      })().then(() => done(performance.now() - started), () => done(NaN));`, count);
    const calls = await callsPerBlock(timeCalls);
    const roundTrip = (await timeCalls(calls)) / calls;
    let idleReplay = null;
    let replayed = null;
    const statements = recorder ? initialisationStatements(recorder.sqlSince(mark)) : given;
    if (statements) {
      replayed = await replayAsSent(app.driver, statements);
      idleReplay = replayed.ms;
    }
    return { wallToHub, ...page, roundTrip, idleReplay, statements, replayed, home: app.home };
  } finally {
    await app.close({ keepHome: true });
  }
}

/**
 * Starts `binary` on the file of `home` under strace and answers how many fdatasync and fsync
 * calls reached the database or its journal until the initialisation had finished.
 */
async function syncsOfStart(home, binary) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'sanelo-strace-'));
  const log = path.join(folder, 'syscalls.txt');
  const wrapper = path.join(folder, 'sanelo-under-strace');
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec strace -f -qq -y -e trace=fdatasync,fsync -o '${log}' '${binary}' "$@"\n`, { mode: 0o755 });
  const app = await launchApp({ home, binary: wrapper });
  try {
    await waitForPage(app.driver, WAIT_MS);
    await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const check = () => (performance.getEntriesByName('sanelo:initDatabase')[0] ? done() : setTimeout(check, 20));
      check();`);
    const lines = fs.readFileSync(log, 'utf8').split('\n');
    return lines.filter((line) => /^\d+\s+f(data)?sync\(\d+<[^>]*patients\.db/.test(line)).length;
  } finally {
    await app.close({ keepHome: true });
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

/**
 * One program's start-up figures: a new file, then the file that start left behind, whose
 * initialisation's statements (this build's) are recorded and replayed straight in SQLite; and
 * once per program, the disk syncs of a start on that up-to-date file.
 */
async function startRuns(binary, runs, replay) {
  const first = await measureStart(undefined, {}, binary);
  runs.fresh.push(first);
  const existing = await measureStart(first.home, binary ? { statements: replay.value?.statements } : { recorder: replay.recorder }, binary);
  runs.existing.push(existing);
  // This build's statements straight in SQLite on a copy of the file, right after the launch,
  // the open included: the baseline of this launch.
  const statements = existing.statements ?? replay.value?.statements;
  const direct = replayInSqlite(databaseFile(first.home), statements, 1, { copy: true, withOpen: true });
  existing.direct = direct.total;
  if (!binary && !replay.value) {
    checkSameAnswers('the initialisation', existing.statements, existing.replayed, direct);
    replay.value = {
      count: existing.statements.length, roundTrips: sendingOrder(existing.statements).roundTrips, statements: existing.statements,
    };
  }
  runs.syncs ??= await syncsOfStart(first.home, binary ?? appBinary());
  removeHome(first.home.home);
}

const medianOf = (runs, key) => median(runs.map((entry) => entry[key]).filter((value) => value !== null));

function printStart(runs, replay, fileSystem) {
  const { fresh, existing } = runs;
  const of = (list, key) => list.map((entry) => entry[key]);
  const trip = median([...fresh, ...existing].map((entry) => entry.roundTrip));
  const dcl = medianOf(fresh, 'domContentLoaded');
  console.log(`launch to the hub on screen (wall, via the driver)  new file ${ms(medianOf(fresh, 'wallToHub'))}   existing ${ms(medianOf(existing, 'wallToHub'))}`);
  console.log(`page start to first paint of the hub                new file ${ms(medianOf(fresh, 'firstPaint'))}   existing ${ms(medianOf(existing, 'firstPaint'))}   (DOMContentLoaded ${ms(dcl).trim()}: ${pairedText(pairedRatio(of(fresh, 'firstPaint'), of(fresh, 'domContentLoaded'))).trim()})`);
  console.log(`page start to the database ready                    new file ${ms(medianOf(fresh, 'databaseReady'))}   existing ${ms(medianOf(existing, 'databaseReady'))}`);
  const initFresh = medianOf(fresh, 'initDatabase');
  const initExisting = medianOf(existing, 'initDatabase');
  console.log(`initDatabase                                        new file ${ms(initFresh)}   existing ${ms(initExisting)}`);
  console.log(`  against one bridge round trip of its launch (${ms(trip).trim()})   new file ${pairedText(pairedRatio(of(fresh, 'initDatabase'), of(fresh, 'roundTrip')), 1)}   existing ${pairedText(pairedRatio(of(existing, 'initDatabase'), of(existing, 'roundTrip')), 1)}`);
  // The floor of each launch: one round trip for each answer the initialisation waits for (the
  // reads it sends together are one), plus the statements' own time in SQLite with the open.
  const floors = (roundTrips) => existing.map((entry) => roundTrips * entry.roundTrip + entry.direct);
  const floor = median(floors(replay.roundTrips));
  console.log(`existing file (${fileSystem}): this build's ${replay.count} statements in ${replay.roundTrips} round trip(s) + the same statements straight in SQLite, the open included`);
  console.log(`  ${ms(replay.roundTrips * trip).trim()} + ${ms(medianOf(existing, 'direct')).trim()} = ${ms(floor).trim()};  initDatabase ${pairedText(pairedRatio(of(existing, 'initDatabase'), floors(replay.roundTrips))).trim()} of it (goal <= 1.3x)`);
  // initDatabase also opens the database through the bridge (plugin:sql|load) before its first statement.
  console.log(`  counting the open as one more round trip: ${ms(median(floors(replay.roundTrips + 1))).trim()};  initDatabase ${pairedText(pairedRatio(of(existing, 'initDatabase'), floors(replay.roundTrips + 1))).trim()} of it`);
  // The figure as earlier runs printed it, when every statement waited for the one before.
  console.log(`  one round trip per statement, as counted before the reads went together: ${ms(median(floors(replay.count))).trim()};  initDatabase ${pairedText(pairedRatio(of(existing, 'initDatabase'), floors(replay.count))).trim()} of it`);
  const idle = medianOf(existing, 'idleReplay');
  console.log(`  the same statements sent from the page once idle, as the start sends them ${ms(idle)}: the start-up page adds ${ms(initExisting - idle).trim()}`);
  console.log(`  initDatabase against the idle replay of the same launch ${pairedText(pairedRatio(of(existing, 'initDatabase'), of(existing, 'idleReplay'))).trim()}`);
  console.log(`fdatasync and fsync calls on the database file or its journal during a start on an up-to-date file: ${runs.syncs} (goal 0)`);
}

async function benchStart() {
  const before = process.env.SANELO_APP_BEFORE;
  console.log(`\n== Start-up (${RUNS} runs each, medians${before ? ', this build and the earlier one in turns' : ''})`);
  const fileSystem = runSync('findmnt', ['-n', '-o', 'FSTYPE', '-T', process.env.TMPDIR || '/tmp']).stdout.trim();
  const replay = { value: undefined, recorder: callRecorder() };
  const after = { fresh: [], existing: [] };
  const earlier = { fresh: [], existing: [] };
  for (let run = 0; run < RUNS; run++) {
    // Alternate which program starts first, so neither always meets the other's leftovers.
    const order = before && run % 2 ? [[before, earlier], [undefined, after]] : [[undefined, after], ...(before ? [[before, earlier]] : [])];
    for (const [binary, runs] of order) await startRuns(binary, runs, replay);
  }
  console.log(`(load average now ${os.loadavg().map((load) => load.toFixed(1)).join(' ')})`);
  replay.recorder.remove();
  printStatements(`the initialisation's ${replay.value.count} statements on an up-to-date file, as this build sent them`, replay.value.statements);
  if (before) {
    console.log(`\n-- before: ${before}`);
    printStart(earlier, replay.value, fileSystem);
    console.log(`\n-- after: ${process.env.SANELO_APP}`);
  }
  printStart(after, replay.value, fileSystem);
  if (before) {
    console.log('\n-- after against before (same run)');
    for (const [label, key] of [['launch to the hub on screen', 'wallToHub'], ['first paint of the hub', 'firstPaint'],
      ['the database ready', 'databaseReady'], ['initDatabase', 'initDatabase']]) {
      // The two programs start in turns: run by run, a pair.
      const line = ['fresh', 'existing'].map((kind) =>
        `${kind === 'fresh' ? 'new file' : 'existing'} ${ms(medianOf(after[kind], key)).trim()} / ${ms(medianOf(earlier[kind], key)).trim()} = ${pairedText(pairedRatio(after[kind].map((entry) => entry[key]), earlier[kind].map((entry) => entry[key]))).trim()}`);
      console.log(`  ${label.padEnd(30)} ${line.join('   ')}`);
    }
  }
}

const FIRST_NAMES = ['Arta', 'Besnik', 'Drita', 'Agim', 'Blerta', 'Dardan', 'Era', 'Fatos', 'Genta', 'Ilir', 'Jeta', 'Lulzim', 'Mimoza', 'Nora', 'Petrit', 'Valon'];
const LAST_NAMES = ['Krasniqi', 'Berisha', 'Gashi', 'Hoxha', 'Morina', 'Shala', 'Kelmendi', 'Bytyqi', 'Rexhepi', 'Zeqiri', 'Osmani', 'Sylejmani'];
const CITIES = ['Prishtinë', 'Prizren', 'Pejë', 'Gjakovë', 'Ferizaj', 'Gjilan', 'Mitrovicë', 'Vushtrri', 'Podujevë'];

async function fillPatients(driver) {
  const names = (list) => `'[${list.map((name) => `"${name}"`).join(',')}]'`;
  // One statement: a counter up to the wanted number, each row's values derived from it.
  await sql(
    driver,
    'plugin:sql|execute',
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
     INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city, created_at, updated_at, sync_id, device_id, needs_sync)
     SELECT json_extract(${names(FIRST_NAMES)}, '$[' || (i % ${FIRST_NAMES.length}) || ']'),
            json_extract(${names(LAST_NAMES)}, '$[' || ((i / 7) % ${LAST_NAMES.length}) || ']'),
            printf('%010d', i * 7919 % 10000000000), date('1940-01-01', '+' || (i % 25000) || ' days'),
            CASE i % 3 WHEN 0 THEN 'male' WHEN 1 THEN 'female' ELSE 'other' END,
            printf('+3834%07d', i), json_extract(${names(CITIES)}, '$[' || ((i / 3) % ${CITIES.length}) || ']'),
            datetime('2020-01-01', '+' || i || ' minutes'), datetime('2020-01-01', '+' || i || ' minutes'),
            lower(hex(randomblob(16))), 'bench', 1
     FROM n`,
    [PATIENTS],
  );
}

// Sets the search box's text as typing would: the input's own value setter, then one input event.
const SET_SEARCH_BODY = `
  const input = document.querySelector('input[placeholder^="Kërko"]');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[0]);
  input.dispatchEvent(new Event('input', { bubbles: true }));`;
const SET_SEARCH = SET_SEARCH_BODY;
const LIST_SHOWS = `return !document.querySelector('.fui-Input [role="progressbar"]') &&
  [...document.querySelectorAll('span')].some((s) => s.textContent === arguments[0]);`;

async function benchSearch() {
  console.log(`\n== Patient search with ${PATIENTS.toLocaleString('en')} patients (medians of ${RUNS})`);
  const recorder = callRecorder();
  const app = await launchApp({ env: recorder.env });
  try {
    const { driver } = app;
    await waitForPage(driver);
    await until('the database', () =>
      sql(driver, 'plugin:sql|select', "SELECT value FROM settings WHERE key = 'device_id'").then((rows) => rows.length === 1, () => false),
      WAIT_MS, 100);
    const filledAt = performance.now();
    await fillPatients(driver);
    console.log(`(filled in ${((performance.now() - filledAt) / 1000).toFixed(1)} s)`);
    const file = databaseFile(app.home);

    // The list's count and page, as the screen sends them: recorded from the bridge, replayed
    // straight in SQLite, their answers checked against the bridge's.
    const listReads = async (what, matches) => {
      const reads = await until(what, () => {
        const sent = recorder.sqlSince(mark).filter(matches);
        return sent.length >= 2 ? sent.slice(-2) : null;
      }, WAIT_MS, 20);
      const direct = replayInSqlite(file, reads, 1, { together: true });
      checkSameAnswers(what, reads, await replayThroughBridge(driver, reads, { together: true }), direct);
      const count = reads.findIndex(({ query }) => /COUNT\(\*\)/.test(query));
      return { reads, direct, total: direct.rows[count][0].n, count: reads[count], page: reads[1 - count] };
    };
    let mark = recorder.mark();
    await driver.findElement(By.xpath('//*[contains(@class, "fui-Card")][.//*[text()="Pacientët"]]')).click();
    await until('the patient list', async () => (await driver.findElements(By.css('input[placeholder^="Kërko"]'))).length > 0);
    const whole = await listReads('the whole list', ({ cmd, query }) => cmd === 'plugin:sql|select' && /FROM patients/.test(query));

    // Searches with different match counts, so each one changes what the list shows.
    const searches = ['Arta', 'Krasniqi', 'Drita Morina', '1234', 'Gjakovë', 'zzz', '+38340'];
    const rows = [];
    for (const text of searches) {
      // Once untimed, to record the statements of this search.
      mark = recorder.mark();
      await driver.executeScript(SET_SEARCH, text);
      const search = await listReads(`the search ${text}`, ({ values }) => values[0] === `%${text.trim()}%`);
      const expected = search.total;
      await until(`the results of ${text}`, () => driver.executeScript(LIST_SHOWS, `${expected} pacientë gjithsej`), WAIT_MS, 20);
      const ui = [];
      const queries = [];
      // Through the bridge in blocks of at least 100 ms each (the page's clock has 1 ms steps),
      // and as many repetitions in SQLite, where the program runs them: on two connections.
      const repeat = await callsPerBlock(async (count) => (await replayThroughBridge(driver, search.reads, { together: true, repeat: count })).ms * count);
      for (let run = 0; run < RUNS; run++) {
        // Back to the whole list first, so the search's answer is a visible change.
        await driver.executeScript(SET_SEARCH, '');
        await until('the whole list', () => driver.executeScript(LIST_SHOWS, `${PATIENTS} pacientë gjithsej`), WAIT_MS, 20);
        // The text arrives in one input event, like the last keystroke of a typed search.
        await driver.executeScript(`
          const [expected, text, setSearch] = arguments;
          const state = window.__searchBench = { lastInput: 0, rendered: 0 };
          const observer = new MutationObserver(() => {
            const total = [...document.querySelectorAll('span')].some((s) => s.textContent === expected);
            if (total && !document.querySelector('.fui-Input [role="progressbar"]')) {
              observer.disconnect();
              requestAnimationFrame(() => { state.rendered = performance.now(); });
            }
          });
          observer.observe(document.body, { subtree: true, childList: true, characterData: true });
          state.lastInput = performance.now();
          new Function(setSearch)(text);`, `${expected} pacientë gjithsej`, text, SET_SEARCH_BODY);
        const timing = await until(`the results of ${text}`, () =>
          driver.executeScript('const s = window.__searchBench; return s.rendered ? s : null;'), WAIT_MS, 20);
        ui.push(timing.rendered - timing.lastInput - SEARCH_PAUSE_MS);

        // The list's two queries sent together, then each alone, and in SQLite, in a rotated order.
        const kinds = {
          together: async () => (await replayThroughBridge(driver, search.reads, { together: true, repeat })).ms,
          count: async () => (await replayThroughBridge(driver, [search.count], { repeat })).ms,
          page: async () => (await replayThroughBridge(driver, [search.page], { repeat })).ms,
          direct: async () => replayInSqlite(file, search.reads, repeat, { together: true }).total,
        };
        const order = Object.keys(kinds);
        const timed = {};
        for (let k = 0; k < order.length; k++) {
          const kind = order[(run + k) % order.length];
          timed[kind] = await kinds[kind]();
        }
        queries.push(timed);
      }
      const each = (kind) => queries.map((entry) => entry[kind]);
      rows.push({
        text, expected, ui: median(ui), queries: median(each('together')), count: median(each('count')), page: median(each('page')),
        direct: median(each('direct')), reads: search.reads,
        togetherToSlower: pairedRatio(each('together'), queries.map((entry) => Math.max(entry.count, entry.page))),
        togetherToDirect: pairedRatio(each('together'), each('direct')),
        screenToDirect: pairedRatio(ui, each('direct')),
      });
    }

    console.log(`${'search'.padEnd(14)} ${'matches'.padStart(8)}  ${'keystroke→page'.padStart(14)}  ${'page+count'.padStart(11)}  ${'count alone'.padStart(11)}  ${'page alone'.padStart(11)}  ${'together/slower'.padStart(20)}  ${'direct SQLite'.padStart(13)}  ${'page+count/direct'.padStart(20)}  ${'screen/direct'.padStart(20)}`);
    for (const row of rows) {
      console.log(`${JSON.stringify(row.text).padEnd(14)} ${String(row.expected).padStart(8)}  ${ms(row.ui).padStart(14)}  ${ms(row.queries).padStart(11)}  ${ms(row.count).padStart(11)}  ${ms(row.page).padStart(11)}  ${pairedText(row.togetherToSlower).padStart(20)}  ${ms(row.direct).padStart(13)}  ${pairedText(row.togetherToDirect).padStart(20)}  ${pairedText(row.screenToDirect, 1).padStart(20)}`);
    }
    console.log('ratios: median of the per-round ratios (10th-90th percentile); direct SQLite: the two on two connections at once');
    console.log('goal: the two sent together <= 1.1x the slower of the two alone');
    printStatements(`as the list sent them for ${JSON.stringify(rows[0].text)} (the others differ in the pattern only)`, rows[0].reads);
    // The unsearched list's page alone, through the bridge and in SQLite (goal: under 5 ms).
    const wholeRepeat = await callsPerBlock(async (count) => (await replayThroughBridge(driver, [whole.page], { repeat: count })).ms * count);
    const wholePage = { bridge: [], direct: [] };
    for (let run = 0; run < RUNS * 3; run++) {
      wholePage.bridge.push((await replayThroughBridge(driver, [whole.page], { repeat: wholeRepeat })).ms);
      wholePage.direct.push(replayInSqlite(file, [whole.page], wholeRepeat).total);
    }
    const wholeRatio = pairedRatio(wholePage.bridge, wholePage.direct);
    console.log(`whole list, no search: page of 20 through the bridge ${ms(wholeRatio.figure).trim()}, in SQLite ${ms(wholeRatio.baseline).trim()} (goal: under 5 ms), bridge/SQLite ${pairedText(wholeRatio).trim()}`);
    printStatements('as the list sent them', whole.reads);
  } finally {
    await app.close({ keepHome: true });
    recorder.remove();
  }

  // A start that rebuilt the unique sync_id indexes would show the file's size here: starts on
  // this file in turns with starts on an existing empty one.
  const empty = (await measureStart(undefined)).home;
  try {
    const restarts = { full: [], empty: [] };
    for (let run = 0; run < RUNS; run++) {
      restarts.full.push((await measureStart(app.home)).initDatabase);
      restarts.empty.push((await measureStart(empty)).initDatabase);
    }
    const fullToEmpty = pairedRatio(restarts.full, restarts.empty);
    console.log(`initDatabase on the existing file with these patients ${ms(fullToEmpty.figure)}   on an existing empty file ${ms(fullToEmpty.baseline)}   ${pairedText(fullToEmpty).trim()}`);
  } finally {
    removeHome(app.home.home);
    removeHome(empty.home);
  }
}

console.log(`machine load average ${os.loadavg().map((load) => load.toFixed(1)).join(' ')} on ${os.cpus().length} CPUs`);
await benchStart();
if (PATIENTS > 0) await benchSearch();
