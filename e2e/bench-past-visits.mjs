// Page-side timings of past visits in the real program (test build), printed as figures beside
// a baseline measured in the same run. Not a test: nothing here passes or fails.
//
//   SANELO_APP=<build>/native/sanelo node bench-past-visits.mjs [--runs N] [--encounters N]
//
// 100,000 consultations, one every 5 minutes back from now; every tenth is named "Dhjeta ...",
// so a search for it lists a tenth of them.
// 1. A search keystroke to the rendered first page (less the 200 ms the search waits), beside
//    the page and count through the bridge and the same statements directly in SQLite.
// 2. Opening the export dialog with a tenth and with all of them listed: the click to the count
//    line, the export set's read beside the same select through the bridge alone (outside the
//    screen, in turn with it) and directly in SQLite, and the CSV's making.
process.env.TZ = 'Europe/Tirane';

import os from 'node:os';
import { By } from 'selenium-webdriver';
import { databaseFile, launchApp, removeHome, runSync, sleep, waitForPage, waitInPage } from './harness.mjs';
import { median, ms, option, ratio, sql } from './bench.mjs';
import { openHubCard, waitForHeading } from './patientScreens.mjs';

const RUNS = option('runs', 5);
const ENCOUNTERS = option('encounters', 100_000);
const TENTH = 'Dhjeta';
const SEARCH_DELAY_MS = 200;

// The statements of the data layer, as the past-visits list sends them.
const COLUMNS =
  'id, visit_id as visitId, patient_id as patientId, patient_name as patientName, phone, subjective, objective, ' +
  'assessment, plan, prescriptions, recommendations, bp, heart_rate as heartRate, temperature, spo2, weight, ' +
  'created_at as createdAt';
const SEARCHED = "created_at <= datetime('now') AND (patient_name LIKE $1 OR phone LIKE $1)";
const PAGE_QUERY = `SELECT ${COLUMNS} FROM encounters WHERE ${SEARCHED} ORDER BY created_at DESC LIMIT $2 OFFSET $3`;
const COUNT_QUERY = `SELECT COUNT(*) as n FROM encounters WHERE ${SEARCHED}`;
const ALL_PAGE_QUERY = `SELECT ${COLUMNS} FROM encounters WHERE created_at <= datetime('now') ORDER BY created_at DESC LIMIT $1 OFFSET $2`;

async function fillEncounters(driver) {
  await sql(
    driver,
    'plugin:sql|execute',
    `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $1 - 1)
     INSERT INTO encounters (patient_name, phone, subjective, objective, assessment, plan, prescriptions, created_at, sync_id, device_id, needs_sync)
     SELECT CASE WHEN i % 10 = 0 THEN '${TENTH} ' ELSE 'Pacienti ' END || i, printf('+3834%07d', i),
            'Dhimbje koke prej ' || (i % 7) || ' ditësh', 'TA 120/80, "normale"', 'Migrenë', 'Pushim' || char(10) || 'lëngje',
            '[{"drug":"Ibuprofen","dose":"400mg","instructions":"pas ngrënies"},{"drug":"Paracetamol","dose":"500mg","frequency":"3x","duration":"5 ditë"}]',
            datetime('now', '-1 minute', '-' || (i * 5) || ' minutes'), lower(hex(randomblob(16))), 'bench', 1
     FROM n`,
    [ENCOUNTERS],
  );
}

/** The list's and the export's statements timed directly in SQLite on the same file. */
function directTimings(file, repetitions) {
  const script = `
import json, re, sqlite3, statistics, sys, time
file, page_sql, count_sql, all_sql, tenth, reps = sys.argv[1:7]
db = sqlite3.connect(f'file:{file}?mode=ro', uri=True)
q = lambda s: re.sub(r'\\$(\\d+)', r'?\\1', s)
pattern = f'%{tenth}%'
def timed(run):
    times = []
    for _ in range(int(reps)):
        started = time.perf_counter(); run(); times.append((time.perf_counter() - started) * 1000)
    return statistics.median(times)
tenth_total = db.execute(q(count_sql), (pattern,)).fetchone()[0]
all_total = db.execute(q(count_sql), ('%',)).fetchone()[0]
print(json.dumps({
  'page': timed(lambda: (db.execute(q(page_sql), (pattern, 20, 0)).fetchall(), db.execute(q(count_sql), (pattern,)).fetchone())),
  'tenthSet': timed(lambda: db.execute(q(page_sql), (pattern, tenth_total, 0)).fetchall()),
  'allSet': timed(lambda: db.execute(q(all_sql), (all_total, 0)).fetchall()),
  'tenth': tenth_total, 'all': all_total}))
`;
  const result = runSync('python3', ['-c', script, file, PAGE_QUERY, COUNT_QUERY, ALL_PAGE_QUERY, TENTH, String(repetitions)], {
    maxBuffer: 1 << 26,
  });
  if (result.status !== 0) throw new Error(result.stderr);
  return JSON.parse(result.stdout);
}

/**
 * Types `text` into the search box and answers the times from the keystroke, less the search's
 * 200 ms wait, until the page whose total reads `total` is in the document (`committed`, seen by
 * a mutation observer as the change lands) and until the frame that draws it has been painted
 * (`painted`: a task queued from that frame's animation callback runs after its rendering).
 */
function searchToPage(driver, text, total) {
  return driver.executeAsyncScript(
    `const [text, totalText, delay, done] = arguments;
     const input = document.querySelector('input[aria-label="Kërko sipas emrit ose telefonit..."]');
     const shown = () => !document.querySelector('[role="progressbar"]') &&
       [...document.querySelectorAll('span')].some((s) => s.textContent === totalText) &&
       document.querySelectorAll('button[aria-expanded]').length === 20;
     let started = 0;
     // Not before the search has started: the old page may already match the awaited total.
     const observer = new MutationObserver(() => {
       if (performance.now() - started <= delay || !shown()) return;
       observer.disconnect();
       const committed = performance.now() - started - delay;
       requestAnimationFrame(() => setTimeout(() => done({ committed, painted: performance.now() - started - delay }), 0));
     });
     observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
     started = performance.now();
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    text,
    `${total} vizitë(a)`,
    SEARCH_DELAY_MS,
  );
}

/** Opens the export dialog and answers the click-to-count-line time and the read's own measure. */
async function openExport(driver, total) {
  const timing = await driver.executeAsyncScript(
    `const [line, done] = arguments;
     performance.clearMeasures('sanelo:past-visits:export-read');
     const started = performance.now();
     [...document.querySelectorAll('button')].find((b) => b.textContent === 'Export CSV').click();
     const poll = () => {
       const dialog = document.querySelector('[role=dialog]');
       if (dialog && dialog.textContent.includes(line)) requestAnimationFrame(() => done({
         open: performance.now() - started,
         read: performance.getEntriesByName('sanelo:past-visits:export-read').at(-1)?.duration,
       }));
       else setTimeout(poll, 0);
     };
     poll();`,
    `${total} encounters will be exported`,
  );
  return timing;
}

/** One select through the page's bridge, timed in the page from the call to its rows. */
async function bridgedSelect(driver, query, values) {
  const timing = await driver.executeAsyncScript(
    `const [query, values, done] = arguments;
     const started = performance.now();
     window.__SHELL_INTERNALS__.invoke('plugin:sql|select', { db: 'sqlite:patients.db', query, values })
       .then(() => done(performance.now() - started), (error) => done({ error: String(error) }));`,
    query, values,
  );
  if (timing.error) throw new Error(timing.error);
  return timing;
}

/** Presses Download and answers the CSV's making as the screen measured it, once the dialog has closed. */
async function download(driver) {
  await driver.executeScript("performance.clearMeasures('sanelo:past-visits:csv')");
  await driver.findElement(By.xpath('//*[@role="dialog"]//button[normalize-space(.)="Download"]')).click();
  await waitInPage(driver, 'return !document.querySelector("[role=dialog]")', 'the dialog to close', 120_000);
  return driver.executeScript("return performance.getEntriesByName('sanelo:past-visits:csv').at(-1)?.duration");
}

console.log(`== Past visits with ${ENCOUNTERS.toLocaleString('en')} consultations, medians of ${RUNS}`);
const app = await launchApp({ env: { TZ: 'Europe/Tirane', SANELO_TEST_DOWNLOAD_DIR: 'cancel' } });
try {
  const { driver } = app;
  await waitForPage(driver);
  await openHubCard(driver, 'Vizita të Kaluara');
  await waitInPage(driver, 'return document.body.textContent.includes("Nuk ka vizita të regjistruara")', 'the empty list', 60_000);
  const filledAt = performance.now();
  await fillEncounters(driver);
  console.log(`(filled in ${((performance.now() - filledAt) / 1000).toFixed(1)} s)`);
  await driver.findElement(By.xpath('//nav//button')).click();
  await waitForHeading(driver, 'Sistemi i Menaxhimit të Klinikës');
  await openHubCard(driver, 'Vizita të Kaluara');
  await waitInPage(driver, 'return document.querySelectorAll("button[aria-expanded]").length === 20', 'the first page', 120_000);

  const direct = directTimings(databaseFile(app.home), RUNS * 3);

  // 1. Search keystroke to the painted page, interleaved with the page and count through the
  // bridge, so both see the same load.
  const bridgePageAndCount = async () => {
    const timing = await driver.executeAsyncScript(
      `const [pageSql, countSql, pattern, done] = arguments;
       const call = (query, values) => window.__SHELL_INTERNALS__.invoke('plugin:sql|select', { db: 'sqlite:patients.db', query, values });
       const started = performance.now();
       Promise.all([call(pageSql, [pattern, 20, 0]), call(countSql, [pattern])])
         .then(() => done(performance.now() - started), (error) => done({ error: String(error) }));`,
      PAGE_QUERY, COUNT_QUERY, `%${TENTH}%`,
    );
    if (timing.error) throw new Error(timing.error);
    return timing;
  };
  const toTenth = [];
  const toAll = [];
  const bridgedPage = [];
  for (let run = 0; run < RUNS; run++) {
    toTenth.push(await searchToPage(driver, TENTH, direct.tenth));
    await sleep(100);
    toAll.push(await searchToPage(driver, '', direct.all));
    await sleep(100);
    for (let call = 0; call < 3; call++) bridgedPage.push(await bridgePageAndCount());
  }
  const painted = (times) => median(times.map((time) => time.painted));
  const committed = (times) => median(times.map((time) => time.committed));
  console.log(`\nsearch keystroke (less ${SEARCH_DELAY_MS} ms) to     "${TENTH}" (${direct.tenth})   cleared (${direct.all})   load average ${os.loadavg().map((load) => load.toFixed(1)).join(' ')}`);
  console.log(`  page in document              ${ms(committed(toTenth))}      ${ms(committed(toAll))}`);
  console.log(`  painted page                  ${ms(painted(toTenth))}      ${ms(painted(toAll))}`);
  console.log(`page 20 + count of "${TENTH}"   bridge ${ms(median(bridgedPage))}   direct SQLite ${ms(direct.page)}   bridge/direct ${ratio(median(bridgedPage), direct.page, 2, 6)}   screen/bridge ${ratio(painted(toTenth), median(bridgedPage), 2, 6)}`);

  // 2. The export dialog with a tenth listed, then with all.
  for (const [label, search, total, directSet] of [
    ['a tenth', TENTH, direct.tenth, direct.tenthSet],
    ['all', '', direct.all, direct.allSet],
  ]) {
    await searchToPage(driver, search, total);
    const opens = [];
    const reads = [];
    const bridged = [];
    const builds = [];
    for (let run = 0; run < RUNS; run++) {
      const { open, read } = await openExport(driver, total);
      opens.push(open);
      reads.push(read);
      builds.push(await download(driver));
      await sleep(200);
      // The same select through the bridge alone, outside the screen, in turn with the screen's read.
      bridged.push(await bridgedSelect(driver, search ? PAGE_QUERY : ALL_PAGE_QUERY, search ? [`%${search}%`, total, 0] : [total, 0]));
      await sleep(200);
    }
    console.log(
      `export dialog, ${label} (${total}) listed   click to count line ${ms(median(opens))}   set read ${ms(median(reads))}` +
        `   bridge alone ${ms(median(bridged))}   direct select ${ms(directSet)}   read/direct ${ratio(median(reads), directSet, 2, 6)}` +
        `   bridge/direct ${ratio(median(bridged), directSet, 2, 6)}   CSV made ${ms(median(builds))}   CSV/read ${ratio(median(builds), median(reads), 2, 6)}` +
        `   (load ${os.loadavg().map((load) => load.toFixed(1)).join(' ')})`,
    );
  }
} finally {
  await app.close({ keepHome: true });
  removeHome(app.home.home);
}
