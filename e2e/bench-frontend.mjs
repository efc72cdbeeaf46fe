// Page-side timings of the real program (test build), printed as figures beside a baseline
// measured in the same run. Not a test: nothing here passes or fails.
//
//   SANELO_APP=<build>/native/sanelo [SANELO_APP_BEFORE=<an earlier build>] \
//     node bench-frontend.mjs [--runs N] [--patients N, 0 for start-up alone]
//
// 1. Start-up: launch to the hub on screen, the page's first paint, and the database
//    initialisation on a new file and on an existing one, against its own statements replayed
//    straight in SQLite on a copy of the same file plus one bridge round trip per statement.
//    With SANELO_APP_BEFORE, the two programs start in turns and their figures stand side by
//    side, so both come from the same machine load.
// 2. Patient search with many patients: from the last keystroke (less the 200 ms pause) to
//    the rendered page of results, and the page + count queries through the bridge, sent
//    together and each alone, beside the same two queries run directly in SQLite on the file.
// The home folder (and so the database) lies under TMPDIR: TMPDIR=/dev/shm measures tmpfs.
import os from 'node:os';
import { By } from 'selenium-webdriver';
import { databaseFile, launchApp, runSync, sleep, waitForPage, removeHome } from './harness.mjs';
import { median, ms, option, ratio, sql } from './bench.mjs';

const SEARCH_PAUSE_MS = 200;
const LIST_CONDITION =
  "first_name LIKE $1 OR last_name LIKE $1 OR (first_name || ' ' || last_name) LIKE $1 OR " +
  "(last_name || ' ' || first_name) LIKE $1 OR personal_number LIKE $1 OR phone LIKE $1 OR city LIKE $1";

const RUNS = option('runs', 5);
const PATIENTS = option('patients', 100_000);

async function until(what, check, timeoutMs = 60_000, everyMs = 5) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(everyMs);
  }
}

/**
 * One launch: wall time to the hub, and what the page itself measured. With `statements`, they
 * are sent once more through the bridge from the page once it is idle, one after another.
 */
async function measureStart(home, statements, binary) {
  const launchedAt = performance.now();
  const app = await launchApp({ ...(home ? { home } : {}), ...(binary ? { binary } : {}) });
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
    // Baseline: one bridge round trip of the smallest statement, median of 20.
    const trips = [];
    for (let index = 0; index < 20; index++) {
      trips.push(
        await app.driver.executeAsyncScript(`
          const done = arguments[arguments.length - 1];
          const started = performance.now();
          window.__SHELL_INTERNALS__.invoke('plugin:sql|select', { db: 'sqlite:patients.db', query: 'SELECT 1', values: [] })
            .then(() => done(performance.now() - started), () => done(NaN));`),
      );
    }
    let idleReplay = null;
    if (statements) {
      idleReplay = await app.driver.executeAsyncScript(`
        const [statements, done] = arguments;
        const shell = window.__SHELL_INTERNALS__;
        const started = performance.now();
        (async () => {
          for (const [text, values] of statements) {
            const query = text.replace(/\\?/g, () => '$1');
            const command = /^(SELECT|PRAGMA)/.test(query) ? 'plugin:sql|select' : 'plugin:sql|execute';
            await shell.invoke(command, { db: 'sqlite:patients.db', query, values });
          }
        })().then(() => done(performance.now() - started), (error) => done(String(error)));`, statements);
      if (typeof idleReplay !== 'number') throw new Error(`the idle replay: ${idleReplay}`);
    }
    return { wallToHub, ...page, roundTrip: median(trips), idleReplay, home: app.home };
  } finally {
    await app.close({ keepHome: true });
  }
}

/**
 * The statements that the initialisation sends on an up-to-date file, in its order, replayed
 * straight in SQLite on a copy of `file` (each its own transaction, SQLite's defaults, as the
 * SQL group runs them): median milliseconds in all and per part, the statement count and the
 * statements themselves ([text, values], with $N placeholders written as ?).
 */
function replayInitialisation(file, repetitions) {
  const script = `
import json, os, shutil, sqlite3, statistics, sys, time
source, reps = sys.argv[1], int(sys.argv[2])
tables = ['patients', 'visits', 'encounters', 'settings', 'services', 'users', 'drugs']
replicated = ['patients', 'visits', 'encounters', 'services', 'users']
plain = ['idx_patients_last_name', 'idx_patients_first_name', 'idx_patients_personal_number',
         'idx_patients_phone', 'idx_patients_city', 'idx_drugs_weight']
copy = source + '.replay'
timings = {}
count = 0
for _ in range(reps):
    shutil.copyfile(source, copy)
    db = sqlite3.connect(copy, isolation_level=None)
    db.execute('PRAGMA foreign_keys = ON')
    sql = dict(db.execute("SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL").fetchall())
    guarded = lambda text, kind: text.replace('CREATE ' + kind + ' ', 'CREATE ' + kind + ' IF NOT EXISTS ', 1)
    seeds = [row[0] for row in db.execute('SELECT name FROM drugs ORDER BY id LIMIT 50')]
    parts = [
        ('7 tables', [(guarded(sql[t], 'TABLE'), ()) for t in tables]),
        ('5 table layouts', [('PRAGMA table_info(' + t + ')', ()) for t in ['visits', 'encounters', 'patients', 'services', 'users']]),
        ('6 plain indexes', [(guarded(sql[i], 'INDEX'), ()) for i in plain]),
        ('10 sync_id index drops and builds', [('DROP INDEX IF EXISTS idx_' + t + '_sync_id', ()) for t in replicated] +
                                              [(guarded(sql['idx_' + t + '_sync_id'], 'UNIQUE INDEX'), ()) for t in replicated]),
        ('installation id, 5 back-fill reads', [("SELECT value FROM settings WHERE key = 'device_id'", ())] +
                                               [('SELECT id FROM ' + t + ' WHERE sync_id IS NULL', ()) for t in replicated]),
        ('50 drug seeds', [('INSERT OR IGNORE INTO drugs (name, weight, last_used_at) VALUES (?, 0, CURRENT_TIMESTAMP)', (n,)) for n in seeds]),
    ]
    count = sum(len(statements) for _, statements in parts)
    sources = parts
    for name, statements in parts:
        started = time.perf_counter()
        for text, values in statements:
            db.execute(text, values).fetchall()
        timings.setdefault(name, []).append((time.perf_counter() - started) * 1000)
    db.close()
    os.remove(copy)
parts = {name: statistics.median(values) for name, values in timings.items()}
print(json.dumps({'count': count, 'total': sum(parts.values()), 'parts': parts,
                  'statements': [[text, list(values)] for _, statements in sources for text, values in statements]}))
`;
  const result = runSync('python3', ['-c', script, file, String(repetitions)]);
  if (result.status !== 0) throw new Error(result.stderr);
  return JSON.parse(result.stdout);
}

/** One program's start-up figures: a new file, then the file that start left behind. */
async function startRuns(binary, runs, replay) {
  const first = await measureStart(undefined, undefined, binary);
  runs.fresh.push(first);
  replay.value ??= replayInitialisation(databaseFile(first.home), RUNS);
  runs.existing.push(await measureStart(first.home, replay.value.statements, binary));
  removeHome(first.home.home);
}

const medianOf = (runs, key) => median(runs.map((entry) => entry[key]).filter((value) => value !== null));

function printStart(runs, replay, fileSystem) {
  const { fresh, existing } = runs;
  const trip = median([...fresh, ...existing].map((entry) => entry.roundTrip));
  const dcl = medianOf(fresh, 'domContentLoaded');
  console.log(`launch to the hub on screen (wall, via the driver)  new file ${ms(medianOf(fresh, 'wallToHub'))}   existing ${ms(medianOf(existing, 'wallToHub'))}`);
  console.log(`page start to first paint of the hub                new file ${ms(medianOf(fresh, 'firstPaint'))}   existing ${ms(medianOf(existing, 'firstPaint'))}   (DOMContentLoaded ${ms(dcl).trim()}: ${ratio(medianOf(fresh, 'firstPaint'), dcl).trim()})`);
  console.log(`page start to the database ready                    new file ${ms(medianOf(fresh, 'databaseReady'))}   existing ${ms(medianOf(existing, 'databaseReady'))}`);
  const initFresh = medianOf(fresh, 'initDatabase');
  const initExisting = medianOf(existing, 'initDatabase');
  console.log(`initDatabase                                        new file ${ms(initFresh)}   existing ${ms(initExisting)}`);
  console.log(`  against one bridge round trip (${ms(trip).trim()})           new file ${ratio(initFresh, trip)}    existing ${ratio(initExisting, trip)}`);
  const floor = replay.count * trip + replay.total;
  console.log(`existing file (${fileSystem}): ${replay.count} statements x one round trip + the same statements straight in SQLite`);
  console.log(`  ${ms(replay.count * trip).trim()} + ${ms(replay.total).trim()} = ${ms(floor).trim()};  initDatabase ${ms(initExisting).trim()} = ${ratio(initExisting, floor, 2).trim()} of it (goal <= 1.3x)`);
  const idle = medianOf(existing, 'idleReplay');
  console.log(`  the same statements sent from the page once idle ${ms(idle)}: the start-up page adds ${ms(initExisting - idle).trim()}`);
  // Within one launch both meet the same machine load, so their ratio moves less than either.
  const perLaunch = median(existing.map((entry) => entry.initDatabase / entry.idleReplay));
  console.log(`  initDatabase against the idle replay of the same launch, median of the launches ${ratio(perLaunch, 1, 2).trim()}`);
}

async function benchStart() {
  const before = process.env.SANELO_APP_BEFORE;
  console.log(`\n== Start-up (${RUNS} runs each, medians${before ? ', this build and the earlier one in turns' : ''})`);
  const fileSystem = runSync('findmnt', ['-n', '-o', 'FSTYPE', '-T', process.env.TMPDIR || '/tmp']).stdout.trim();
  const replay = { value: undefined };
  const after = { fresh: [], existing: [] };
  const earlier = { fresh: [], existing: [] };
  for (let run = 0; run < RUNS; run++) {
    // Alternate which program starts first, so neither always meets the other's leftovers.
    const order = before && run % 2 ? [[before, earlier], [undefined, after]] : [[undefined, after], ...(before ? [[before, earlier]] : [])];
    for (const [binary, runs] of order) await startRuns(binary, runs, replay);
  }
  console.log(`(load average now ${os.loadavg().map((load) => load.toFixed(1)).join(' ')})`);
  for (const [part, time] of Object.entries(replay.value.parts)) console.log(`    in SQLite: ${part.padEnd(36)} ${ms(time)}`);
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
      const line = ['fresh', 'existing'].map((kind) =>
        `${kind === 'fresh' ? 'new file' : 'existing'} ${ms(medianOf(after[kind], key)).trim()} / ${ms(medianOf(earlier[kind], key)).trim()} = ${ratio(medianOf(after[kind], key), medianOf(earlier[kind], key), 2).trim()}`);
      console.log(`  ${label.padEnd(30)} ${line.join('   ')}`);
    }
  }
  return { initExisting: medianOf(after.existing, 'initDatabase') };
}

/** The same two statements the list sends, timed directly in SQLite on the same file. */
function directTimings(file, searches, repetitions) {
  const script = `
import json, sqlite3, statistics, sys, time
file, searches, reps, condition = sys.argv[1], json.loads(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
db = sqlite3.connect(f'file:{file}?mode=ro', uri=True)
order = 'ORDER BY updated_at DESC, created_at DESC'
out = {}
for text in searches:
    t = text.strip()
    like = condition.replace('$1', '?')
    if t == '':
        count_sql, count_args = 'SELECT COUNT(*) as n FROM patients', ()
        page_sql, page_args = f'SELECT * FROM patients {order} LIMIT ? OFFSET ?', (20, 0)
    else:
        pattern = f'%{t}%'
        count_sql, count_args = f'SELECT COUNT(*) as n FROM patients WHERE {like}', (pattern,) * 7
        page_sql, page_args = f'SELECT * FROM patients WHERE {like} {order} LIMIT ? OFFSET ?', (pattern,) * 7 + (20, 0)
    times, count = [], None
    for _ in range(reps):
        started = time.perf_counter()
        count = db.execute(count_sql, count_args).fetchone()[0]
        db.execute(page_sql, page_args).fetchall()
        times.append((time.perf_counter() - started) * 1000)
    out[text] = {'ms': statistics.median(times), 'count': count}
print(json.dumps(out))
`;
  const result = runSync('python3', ['-c', script, file, JSON.stringify(searches), String(repetitions), LIST_CONDITION]);
  if (result.status !== 0) throw new Error(result.stderr);
  return JSON.parse(result.stdout);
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

async function benchSearch(initEmptyExisting) {
  console.log(`\n== Patient search with ${PATIENTS.toLocaleString('en')} patients (medians of ${RUNS})`);
  const app = await launchApp();
  try {
    const { driver } = app;
    await waitForPage(driver);
    await until('the database', () =>
      sql(driver, 'plugin:sql|select', "SELECT value FROM settings WHERE key = 'device_id'").then((rows) => rows.length === 1, () => false),
      60_000, 100);
    const filledAt = performance.now();
    await fillPatients(driver);
    console.log(`(filled in ${((performance.now() - filledAt) / 1000).toFixed(1)} s)`);
    const file = databaseFile(app.home);

    await driver.findElement(By.xpath('//*[contains(@class, "fui-Card")][.//*[text()="Pacientët"]]')).click();
    await until('the patient list', async () => (await driver.findElements(By.css('input[placeholder^="Kërko"]'))).length > 0);

    // Searches with different match counts, so each one changes what the list shows.
    const searches = ['Arta', 'Krasniqi', 'Drita Morina', '1234', 'Gjakovë', 'zzz', '+38340'];
    const direct = directTimings(file, ['', ...searches], RUNS * 3);
    const rows = [];
    for (const text of searches) {
      const expected = direct[text].count;
      const ui = [];
      const queries = [];
      for (let run = 0; run < RUNS; run++) {
        // Back to the whole list first, so the search's answer is a visible change.
        await driver.executeScript(SET_SEARCH, '');
        await until('the whole list', () => driver.executeScript(LIST_SHOWS, `${PATIENTS} pacientë gjithsej`), 60_000, 20);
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
          driver.executeScript('const s = window.__searchBench; return s.rendered ? s : null;'), 60_000, 20);
        ui.push(timing.rendered - timing.lastInput - SEARCH_PAUSE_MS);

        // The list's two queries sent together, then each alone, in a rotated order.
        const timed = await driver.executeAsyncScript(`
            const [text, condition, run, done] = arguments;
            const pattern = '%' + text.trim() + '%';
            const call = (query, values) => window.__SHELL_INTERNALS__.invoke('plugin:sql|select', { db: 'sqlite:patients.db', query, values });
            const count = () => call('SELECT COUNT(*) as n FROM patients WHERE ' + condition, [pattern]);
            const page = () => call('SELECT * FROM patients WHERE ' + condition + ' ORDER BY updated_at DESC, created_at DESC LIMIT $2 OFFSET $3', [pattern, 20, 0]);
            const kinds = { together: () => Promise.all([count(), page()]), count, page };
            const order = ['together', 'count', 'page'];
            (async () => {
              const out = {};
              for (let k = 0; k < order.length; k++) {
                const kind = order[(run + k) % order.length];
                const started = performance.now();
                await kinds[kind]();
                out[kind] = performance.now() - started;
              }
              return out;
            })().then(done, (error) => done(String(error)));`, text, LIST_CONDITION, run);
        if (typeof timed !== 'object') throw new Error(`the list's queries: ${timed}`);
        queries.push(timed);
      }
      const alone = (kind) => median(queries.map((entry) => entry[kind]));
      rows.push({
        text, expected, ui: median(ui), queries: alone('together'), count: alone('count'), page: alone('page'),
        direct: direct[text].ms,
      });
    }

    console.log(`${'search'.padEnd(14)} ${'matches'.padStart(8)}  ${'keystroke→page'.padStart(14)}  ${'page+count'.padStart(11)}  ${'count alone'.padStart(11)}  ${'page alone'.padStart(11)}  ${'together/slower'.padStart(15)}  ${'direct SQLite'.padStart(13)}  ${'page+count/direct'.padStart(17)}  ${'screen/direct'.padStart(13)}`);
    for (const row of rows) {
      console.log(`${JSON.stringify(row.text).padEnd(14)} ${String(row.expected).padStart(8)}  ${ms(row.ui).padStart(14)}  ${ms(row.queries).padStart(11)}  ${ms(row.count).padStart(11)}  ${ms(row.page).padStart(11)}  ${ratio(row.queries, Math.max(row.count, row.page), 2).padStart(15)}  ${ms(row.direct).padStart(13)}  ${ratio(row.queries, row.direct).padStart(17)}  ${ratio(row.ui, row.direct).padStart(13)}`);
    }
    console.log('goal: the two sent together <= 1.1x the slower of the two alone');
    console.log(`(whole list, no search: direct SQLite page + count ${ms(direct[''].ms).trim()})`);
  } finally {
    await app.close({ keepHome: true });
  }

  // Every start rebuilds the unique sync_id indexes, so the file's size shows in the start.
  try {
    const restarts = [];
    for (let run = 0; run < RUNS; run++) restarts.push((await measureStart(app.home)).initDatabase);
    const initFull = median(restarts);
    console.log(`initDatabase on the existing file with these patients ${ms(initFull)}   against an existing empty file ${ratio(initFull, initEmptyExisting).trim()}`);
  } finally {
    removeHome(app.home.home);
  }
}

console.log(`machine load average ${os.loadavg().map((load) => load.toFixed(1)).join(' ')} on ${os.cpus().length} CPUs`);
const { initExisting } = await benchStart();
if (PATIENTS > 0) await benchSearch(initExisting);
