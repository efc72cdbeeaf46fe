// Page-side timings of the schedule in the real program (test build), printed as figures beside
// a baseline measured in the same rounds. Not a test: nothing here passes or fails.
//
//   SANELO_APP=<build>/native/sanelo node bench-schedule.mjs [--runs N] [--visits N]
//
// 100,000 visits, 500 a week, end with next week; the two weeks after it are empty.
// 1. A week switch, from the arrow click to the drawn grid: from an empty week to the 500-visit
//    week and back, each against a switch between the two empty weeks in the same round (the
//    same click, reads and redraw with no visit on either side).
// 2. getWeekVisits of the full week, and the first upcoming page with its count, through the
//    bridge beside the same statements run directly in SQLite on the same file, in alternating
//    rounds: the statements the screen sent, recorded from the bridge, with both answers
//    checked equal; the page and its count sent together, and run together on two connections
//    in SQLite too.
// Ratios are the median of the per-round ratios with their 10th-90th percentile.
process.env.TZ = 'Europe/Tirane';

import { By } from 'selenium-webdriver';
import { WAIT_MS, databaseFile, launchApp, removeHome, runSync, sleep, waitForPage, waitInPage } from './harness.mjs';
import {
  callRecorder, callsPerBlock, checkSameAnswers, interleavedRounds, ms, option, pairedRatio, pairedText, printStatements, replayInSqlite,
  replayThroughBridge, sql,
} from './bench.mjs';
import { addDays, dateKey, mondayOf, waitForDatabase, weekLabel } from './scheduleScreens.mjs';

const PER_WEEK = 500;

const RUNS = option('runs', 7);
const VISITS = option('visits', 100_000);
const WEEKS = Math.ceil(VISITS / PER_WEEK);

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
const secondEmptyMonday = addDays(emptyMonday, 7);
const firstMonday = addDays(nextMonday, -7 * (WEEKS - 1));

console.log(`== Schedule with ${VISITS.toLocaleString('en')} visits over ${WEEKS} weeks (${PER_WEEK} a week), ${RUNS} rounds`);
const recorder = callRecorder();
const app = await launchApp({ env: { TZ: 'Europe/Tirane', ...recorder.env } });
try {
  const { driver } = app;
  await waitForPage(driver);
  await waitForDatabase(driver, WAIT_MS);
  const filledAt = performance.now();
  await fillVisits(driver, firstMonday);
  console.log(`(filled in ${((performance.now() - filledAt) / 1000).toFixed(1)} s; full week ${weekLabel(nextMonday)}, empty week ${weekLabel(emptyMonday)})`);

  const opened = recorder.mark();
  await driver.findElement(By.xpath('//*[contains(@class, "fui-Card")][.//*[text()="Orari"]]')).click();
  await waitInPage(driver, 'return document.querySelectorAll("[role=gridcell]").length === 364', 'the week grid', WAIT_MS);
  // The upcoming list's page and count, as the screen sent them when it opened (the count is the
  // statement with the one value, the page the one with three).
  const mountReads = recorder.sqlSince(opened);
  const upcoming = [mountReads.find(({ values }) => values.length === 3), mountReads.find(({ values }) => values.length === 1)];
  const switched = recorder.mark();
  await switchWeek(driver, weekLabel(nextMonday), true);
  const week = recorder.sqlSince(switched).filter(({ values }) => values.length === 2 && values[0] === dateKey(nextMonday));
  if (upcoming.some((statement) => !statement) || week.length !== 1) {
    throw new Error(`unexpected statements from the screen: ${JSON.stringify([...mountReads, ...week])}`);
  }

  // Each round goes round the three weeks: empty -> second empty -> empty (the baselines),
  // empty -> full (a figure) -> empty (the other figure).
  await switchWeek(driver, weekLabel(emptyMonday), false);
  const switches = { emptyToEmpty: [], toFull: [], toEmpty: [] };
  for (let run = 0; run < RUNS; run++) {
    const there = await switchWeek(driver, weekLabel(secondEmptyMonday), false);
    await sleep(100);
    const back = await switchWeek(driver, weekLabel(emptyMonday), false);
    await sleep(100);
    switches.emptyToEmpty.push((there + back) / 2);
    switches.toFull.push(await switchWeek(driver, weekLabel(nextMonday), true));
    await sleep(100);
    switches.toEmpty.push(await switchWeek(driver, weekLabel(emptyMonday), false));
    await sleep(100);
  }
  await switchWeek(driver, weekLabel(nextMonday), true);
  const chips = await driver.executeScript('return document.querySelectorAll("[role=gridcell] > span").length');
  const toFull = pairedRatio(switches.toFull, switches.emptyToEmpty);
  const toEmpty = pairedRatio(switches.toEmpty, switches.emptyToEmpty);
  console.log(`\nweek switch, arrow click to drawn grid (${chips} chips in the full week)`);
  console.log(`  empty -> empty (baseline)        ${ms(toFull.baseline)}`);
  console.log(`  empty -> ${PER_WEEK}-visit week           ${ms(toFull.figure)}   ${pairedText(toFull)}`);
  console.log(`  ${PER_WEEK}-visit week -> empty           ${ms(toEmpty.figure)}   ${pairedText(toEmpty)}`);

  // The two reads of the screen through the bridge, beside SQLite directly, in alternating rounds.
  const file = databaseFile(app.home);
  const checked = {
    week: [await replayThroughBridge(driver, week), replayInSqlite(file, week, 1)],
    page: [await replayThroughBridge(driver, upcoming, { together: true }), replayInSqlite(file, upcoming, 1, { together: true })],
  };
  checkSameAnswers('getWeekVisits', week, ...checked.week);
  checkSameAnswers('upcoming page + count', upcoming, ...checked.page);
  // Through the bridge in blocks of at least 100 ms (the page's clock has 1 ms steps), and as
  // many repetitions a round in SQLite directly.
  const repeat = {
    week: await callsPerBlock(async (count) => (await replayThroughBridge(driver, week, { repeat: count })).ms * count),
    page: await callsPerBlock(async (count) => (await replayThroughBridge(driver, upcoming, { together: true, repeat: count })).ms * count),
  };
  const rounds = await interleavedRounds(RUNS * 3, {
    weekBridge: async () => (await replayThroughBridge(driver, week, { repeat: repeat.week })).ms,
    weekDirect: async () => replayInSqlite(file, week, repeat.week).total,
    pageBridge: async () => (await replayThroughBridge(driver, upcoming, { together: true, repeat: repeat.page })).ms,
    pageDirect: async () => replayInSqlite(file, upcoming, repeat.page, { together: true }).total,
  });
  const weekRows = checked.week[1].rows[0].length;
  const upcomingCount = checked.page[1].rows[1][0].n;
  const weekRatio = pairedRatio(rounds.weekBridge, rounds.weekDirect);
  const pageRatio = pairedRatio(rounds.pageBridge, rounds.pageDirect);
  console.log(`getWeekVisits (${weekRows} rows)           bridge ${ms(weekRatio.figure)}   direct SQLite ${ms(weekRatio.baseline)}   ${pairedText(weekRatio)}`);
  printStatements('as the screen sent it', week);
  console.log(`upcoming page 20 + count (${upcomingCount} upcoming)  bridge ${ms(pageRatio.figure)}   direct SQLite ${ms(pageRatio.baseline)}   ${pairedText(pageRatio)}`);
  printStatements('as the screen sent them (together; in SQLite on two connections at once)', upcoming);
  const indexes = await sql(driver, 'plugin:sql|select', "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'visits' AND sql IS NOT NULL");
  console.log(`indexes on visits: ${indexes.map((row) => row.name).join(', ') || 'none'}`);
} finally {
  await app.close({ keepHome: true });
  removeHome(app.home.home);
  recorder.remove();
}
