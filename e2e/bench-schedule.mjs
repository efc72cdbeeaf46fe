// Page-side timings of the schedule in the real program (test build), printed as figures beside
// a baseline measured in the same run. Not a test: nothing here passes or fails.
//
//   SANELO_APP=<build>/native/sanelo node bench-schedule.mjs [--runs N] [--visits N]
//
// 100,000 visits, 500 a week, end with next week; the week after it is empty.
// 1. A week switch, from the arrow click to the drawn grid: to the empty week and back to the
//    500-visit week, the empty one as the baseline.
// 2. getWeekVisits of the full week, and the first upcoming page with its count, through the
//    bridge beside the same statements run directly in SQLite on the same file.
process.env.TZ = 'Europe/Tirane';

import { By } from 'selenium-webdriver';
import { databaseFile, launchApp, removeHome, runSync, sleep, waitForPage, waitInPage } from './harness.mjs';
import { median, ms, option, ratio, sql } from './bench.mjs';
import { addDays, dateKey, mondayOf, pad, waitForDatabase, weekLabel } from './scheduleScreens.mjs';

const PER_WEEK = 500;

const RUNS = option('runs', 7);
const VISITS = option('visits', 100_000);
const WEEKS = Math.ceil(VISITS / PER_WEEK);

// The statements of the data layer, as the schedule sends them.
const VISIT_COLUMNS =
  'id, patient_name as patientName, phone, scheduled_at as scheduledAt, duration_minutes as durationMinutes, ' +
  'status, created_at as createdAt, patient_id as patientId, bp, heart_rate as heartRate, temperature, spo2, weight';
const WEEK_QUERY = `SELECT ${VISIT_COLUMNS} FROM visits WHERE status != 'cancelled' AND scheduled_at IS NOT NULL AND scheduled_at >= $1 AND scheduled_at < $2 ORDER BY scheduled_at ASC`;
const UPCOMING = "status = 'scheduled' AND replace(scheduled_at, ' ', 'T') > $1";
const PAGE_QUERY = `SELECT ${VISIT_COLUMNS} FROM visits WHERE ${UPCOMING} ORDER BY scheduled_at ASC LIMIT $2 OFFSET $3`;
const COUNT_QUERY = `SELECT COUNT(*) as n FROM visits WHERE ${UPCOMING}`;

/** Visit i: week i / 500 from `firstMonday`, day i % 7, slot (i / 7) % 52, so some slots hold two. */
async function fillVisits(driver, firstMonday) {
  await sql(
    driver,
    'plugin:sql|execute',
    `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $1 - 1)
     INSERT INTO visits (patient_name, phone, scheduled_at, duration_minutes, status, sync_id, device_id, needs_sync)
     SELECT 'Pacienti ' || i, printf('+3834%07d', i),
            date($2, '+' || ((i / ${PER_WEEK}) * 7 + i % 7) || ' days') || 'T' ||
              printf('%02d:%02d', 7 + ((i / 7) % 52) / 4, (((i / 7) % 52) % 4) * 15),
            CASE i % 3 WHEN 0 THEN 30 ELSE 15 END,
            CASE WHEN i % 20 = 0 THEN 'cancelled' WHEN i % 20 = 1 THEN 'completed' ELSE 'scheduled' END,
            lower(hex(randomblob(16))), 'bench', 1
     FROM n`,
    [VISITS, dateKey(firstMonday)],
  );
}

/** The same statements timed directly in SQLite on the same file. */
function directTimings(file, from, to, now, repetitions) {
  const script = `
import json, sqlite3, statistics, sys, time
file, week_sql, page_sql, count_sql, frm, to, now, reps = sys.argv[1:9]
db = sqlite3.connect(f'file:{file}?mode=ro', uri=True)
q = lambda s: s.replace('$1', '?').replace('$2', '?').replace('$3', '?')
week, page = [], []
for _ in range(int(reps)):
    started = time.perf_counter(); rows = db.execute(q(week_sql), (frm, to)).fetchall(); week.append((time.perf_counter() - started) * 1000)
    started = time.perf_counter(); db.execute(q(page_sql), (now, 20, 0)).fetchall(); n = db.execute(q(count_sql), (now,)).fetchone()[0]; page.append((time.perf_counter() - started) * 1000)
print(json.dumps({'week': statistics.median(week), 'page': statistics.median(page), 'weekRows': len(rows), 'upcoming': n}))
`;
  const result = runSync('python3', ['-c', script, file, WEEK_QUERY, PAGE_QUERY, COUNT_QUERY, from, to, now, String(repetitions)]);
  if (result.status !== 0) throw new Error(result.stderr);
  return JSON.parse(result.stdout);
}

/**
 * Clicks the arrow named `target` and answers the time until the grid is drawn for it: its week
 * answer has arrived and been rendered (chips on screen for a full week), then the next frame.
 * The page cannot see the week answer itself, so a marker statement is queued right behind the
 * week load on the same connection, whose worker answers in order: once the marker is answered,
 * so is the week (the marker adds one round trip to both directions).
 */
function switchWeek(driver, target, expectChips) {
  return driver.executeAsyncScript(
    `const [target, expectChips, done] = arguments;
     let answered = false;
     const chips = () => document.querySelectorAll('[role=gridcell] > span').length;
     const drawn = () => answered && document.body.textContent.includes(target) && (expectChips ? chips() > 0 : chips() === 0);
     const started = performance.now();
     document.querySelector('button[aria-label="' + target + '"]').click();
     setTimeout(() => {
       window.__SHELL_INTERNALS__.invoke('plugin:sql|select', { db: 'sqlite:patients.db', query: 'SELECT 1', values: [] })
         .then(() => { answered = true; }, () => { answered = true; });
     }, 0);
     const poll = () => {
       if (drawn()) requestAnimationFrame(() => done(performance.now() - started));
       else setTimeout(poll, 0);
     };
     poll();`,
    target,
    expectChips,
  );
}

const now = new Date();
const nextMonday = addDays(mondayOf(now), 7);
const emptyMonday = addDays(nextMonday, 7);
const firstMonday = addDays(nextMonday, -7 * (WEEKS - 1));

console.log(`== Schedule with ${VISITS.toLocaleString('en')} visits over ${WEEKS} weeks (${PER_WEEK} a week), medians of ${RUNS}`);
const app = await launchApp({ env: { TZ: 'Europe/Tirane' } });
try {
  const { driver } = app;
  await waitForPage(driver);
  await waitForDatabase(driver, 60_000);
  const filledAt = performance.now();
  await fillVisits(driver, firstMonday);
  console.log(`(filled in ${((performance.now() - filledAt) / 1000).toFixed(1)} s; full week ${weekLabel(nextMonday)}, empty week ${weekLabel(emptyMonday)})`);

  await driver.findElement(By.xpath('//*[contains(@class, "fui-Card")][.//*[text()="Orari"]]')).click();
  await waitInPage(driver, 'return document.querySelectorAll("[role=gridcell]").length === 364', 'the week grid', 60_000);
  await switchWeek(driver, weekLabel(nextMonday), true);

  const toEmpty = [];
  const toFull = [];
  for (let run = 0; run < RUNS; run++) {
    toEmpty.push(await switchWeek(driver, weekLabel(emptyMonday), false));
    await sleep(100);
    toFull.push(await switchWeek(driver, weekLabel(nextMonday), true));
    await sleep(100);
  }
  const chips = await driver.executeScript('return document.querySelectorAll("[role=gridcell] > span").length');
  console.log(`\nweek switch, arrow click to drawn grid   empty week ${ms(median(toEmpty))}   ${PER_WEEK}-visit week ${ms(median(toFull))}   full/empty ${ratio(median(toFull), median(toEmpty), 2, 6)}   (${chips} chips drawn)`);

  // The two reads of the screen through the bridge, beside SQLite directly.
  const minute = `${dateKey(now)}T${pad(now.getHours())}:${pad(now.getMinutes())}`;
  const from = dateKey(nextMonday);
  const to = dateKey(emptyMonday);
  const bridged = { week: [], page: [] };
  for (let run = 0; run < RUNS * 3; run++) {
    const timings = await driver.executeAsyncScript(
      `const [weekSql, pageSql, countSql, from, to, minute, done] = arguments;
       const call = (query, values) => window.__SHELL_INTERNALS__.invoke('plugin:sql|select', { db: 'sqlite:patients.db', query, values });
       (async () => {
         let started = performance.now();
         await call(weekSql, [from, to]);
         const week = performance.now() - started;
         started = performance.now();
         await Promise.all([call(pageSql, [minute, 20, 0]), call(countSql, [minute])]);
         done({ week, page: performance.now() - started });
       })().catch((error) => done({ error: String(error) }));`,
      WEEK_QUERY, PAGE_QUERY, COUNT_QUERY, from, to, minute,
    );
    if (timings.error) throw new Error(timings.error);
    bridged.week.push(timings.week);
    bridged.page.push(timings.page);
  }
  const direct = directTimings(databaseFile(app.home), from, to, minute, RUNS * 3);
  console.log(`getWeekVisits (${direct.weekRows} rows)           bridge ${ms(median(bridged.week))}   direct SQLite ${ms(direct.week)}   ${ratio(median(bridged.week), direct.week, 2, 6)}`);
  console.log(`upcoming page 20 + count (${direct.upcoming} upcoming)  bridge ${ms(median(bridged.page))}   direct SQLite ${ms(direct.page)}   ${ratio(median(bridged.page), direct.page, 2, 6)}`);
  const indexes = await sql(driver, 'plugin:sql|select', "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'visits' AND sql IS NOT NULL");
  console.log(`indexes on visits: ${indexes.map((row) => row.name).join(', ') || 'none'}`);
} finally {
  await app.close({ keepHome: true });
  removeHome(app.home.home);
}
