// Page-side timings of past visits in the real program (test build), printed as figures beside
// a baseline measured in the same rounds (ratios: the median of the per-round ratios with their
// 10th-90th percentile). Not a test: nothing here passes or fails.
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
// Every statement set against SQLite is one the screen sent, recorded from the bridge, and its
// direct answer is checked equal to the bridge's; statements the screen sends together run
// together on connections of their own in SQLite too.
process.env.TZ = 'Europe/Tirane';

import os from 'node:os';
import { By } from 'selenium-webdriver';
import { WAIT_MS, databaseFile, launchApp, removeHome, sleep, waitForPage, waitInPage } from './harness.mjs';
import {
  callRecorder, callsPerBlock, checkSameAnswers, median, ms, option, pairedRatio, pairedText, printStatements, replayInSqlite,
  replayThroughBridge, sql,
} from './bench.mjs';
import { openHubCard, waitForHeading } from './patientScreens.mjs';

const RUNS = option('runs', 5);
const ENCOUNTERS = option('encounters', 100_000);
const TENTH = 'Dhjeta';
const SEARCH_DELAY_MS = 200;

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

/** Presses Download and answers the CSV's making as the screen measured it, once the dialog has closed. */
async function download(driver) {
  await driver.executeScript("performance.clearMeasures('sanelo:past-visits:csv')");
  await driver.findElement(By.xpath('//*[@role="dialog"]//button[normalize-space(.)="Download"]')).click();
  await waitInPage(driver, 'return !document.querySelector("[role=dialog]")', 'the dialog to close', 120_000);
  return driver.executeScript("return performance.getEntriesByName('sanelo:past-visits:csv').at(-1)?.duration");
}

console.log(`== Past visits with ${ENCOUNTERS.toLocaleString('en')} consultations, ${RUNS} rounds`);
const recorder = callRecorder();
const app = await launchApp({ env: { TZ: 'Europe/Tirane', SANELO_TEST_DOWNLOAD_DIR: 'cancel', ...recorder.env } });
try {
  const { driver } = app;
  await waitForPage(driver);
  await openHubCard(driver, 'Vizita të Kaluara');
  await waitInPage(driver, 'return document.body.textContent.includes("Nuk ka vizita të regjistruara")', 'the empty list', WAIT_MS);
  const filledAt = performance.now();
  await fillEncounters(driver);
  console.log(`(filled in ${((performance.now() - filledAt) / 1000).toFixed(1)} s)`);
  await driver.findElement(By.xpath('//nav//button')).click();
  await waitForHeading(driver, 'Sistemi i Menaxhimit të Klinikës');
  await openHubCard(driver, 'Vizita të Kaluara');
  await waitInPage(driver, 'return document.querySelectorAll("button[aria-expanded]").length === 20', 'the first page', 120_000);
  const file = databaseFile(app.home);
  // Every tenth consultation is named "Dhjeta", all of them in the past.
  const totals = { tenth: Math.ceil(ENCOUNTERS / 10), all: ENCOUNTERS };
  const pattern = `%${TENTH}%`;

  // The search's page and count, as the screen sent them.
  const searched = recorder.mark();
  await searchToPage(driver, TENTH, totals.tenth);
  const tenthReads = recorder.sqlSince(searched).filter(({ values }) => values[0] === pattern);
  if (tenthReads.length !== 2) throw new Error(`unexpected statements of a search: ${JSON.stringify(tenthReads)}`);
  checkSameAnswers('the searched page and count', tenthReads, await replayThroughBridge(driver, tenthReads, { together: true }),
    replayInSqlite(file, tenthReads, 1, { together: true }));
  await searchToPage(driver, '', totals.all);

  // 1. Search keystroke to the painted page, in rounds with the page and count through the
  // bridge (in blocks of at least 100 ms: the page's clock has 1 ms steps) and in SQLite.
  const repeat = await callsPerBlock(async (count) => (await replayThroughBridge(driver, tenthReads, { together: true, repeat: count })).ms * count);
  const toTenth = [];
  const toAll = [];
  const bridgedPage = [];
  const directPage = [];
  for (let run = 0; run < RUNS; run++) {
    toTenth.push(await searchToPage(driver, TENTH, totals.tenth));
    await sleep(100);
    toAll.push(await searchToPage(driver, '', totals.all));
    await sleep(100);
    bridgedPage.push((await replayThroughBridge(driver, tenthReads, { together: true, repeat })).ms);
    directPage.push(replayInSqlite(file, tenthReads, repeat, { together: true }).total);
  }
  const painted = (times) => times.map((time) => time.painted);
  const committed = (times) => times.map((time) => time.committed);
  console.log(`\nsearch keystroke (less ${SEARCH_DELAY_MS} ms) to     "${TENTH}" (${totals.tenth})   cleared (${totals.all})   load average ${os.loadavg().map((load) => load.toFixed(1)).join(' ')}`);
  console.log(`  page in document              ${ms(median(committed(toTenth)))}      ${ms(median(committed(toAll)))}`);
  console.log(`  painted page                  ${ms(median(painted(toTenth)))}      ${ms(median(painted(toAll)))}`);
  const bridgeToDirect = pairedRatio(bridgedPage, directPage);
  console.log(`page 20 + count of "${TENTH}"   bridge ${ms(bridgeToDirect.figure)}   direct SQLite ${ms(bridgeToDirect.baseline)}   bridge/direct ${pairedText(bridgeToDirect)}   screen/bridge ${pairedText(pairedRatio(painted(toTenth), bridgedPage))}`);
  printStatements('as the screen sent them (together; in SQLite on two connections at once)', tenthReads);

  // 2. The export dialog with a tenth listed, then with all.
  for (const [label, search, total] of [
    ['a tenth', TENTH, totals.tenth],
    ['all', '', totals.all],
  ]) {
    await searchToPage(driver, search, total);
    const opened = recorder.mark();
    const opens = [];
    const reads = [];
    const bridged = [];
    const builds = [];
    const uncompressed = [];
    const direct = [];
    let exportRead;
    let directSet;
    for (let run = 0; run < RUNS; run++) {
      const { open, read } = await openExport(driver, total);
      opens.push(open);
      reads.push(read);
      if (!exportRead) {
        // The export set's read, as the dialog sent it; the same select runs in SQLite directly.
        exportRead = recorder.sqlSince(opened).filter(({ cmd }) => cmd === 'plugin:sql|select').slice(-1);
      }
      directSet = replayInSqlite(file, exportRead, 1);
      direct.push(directSet.total);
      builds.push(await download(driver));
      await sleep(200);
      // The same select through the bridge alone, outside the screen, in turn with the screen's read.
      const alone = await replayThroughBridge(driver, exportRead);
      if (run === 0) checkSameAnswers(`the export set, ${label}`, exportRead, alone, directSet);
      bridged.push(alone.ms);
      await sleep(200);
      // The same once more with the answer uncompressed, in turn with the compressed one.
      const plain = await replayThroughBridge(driver, exportRead, { uncompressed: true });
      if (run === 0) checkSameAnswers(`the export set uncompressed, ${label}`, exportRead, plain, directSet);
      uncompressed.push(plain.ms);
      await sleep(200);
    }
    const load = os.loadavg().map((value) => value.toFixed(1)).join(' ');
    console.log(
      `export dialog, ${label} (${total}) listed   click to count line ${ms(median(opens))}   set read ${ms(median(reads))}` +
        `   bridge alone ${ms(median(bridged))}   direct select ${ms(median(direct))}   read/direct ${pairedText(pairedRatio(reads, direct))}` +
        `   bridge/direct ${pairedText(pairedRatio(bridged, direct))}   CSV made ${ms(median(builds))}   CSV/read ${pairedText(pairedRatio(builds, reads))}` +
        `   (load ${load})`,
    );
    console.log(`  the set read through the bridge alone: answer gzip-compressed ${ms(median(bridged)).trim()}, uncompressed ${ms(median(uncompressed)).trim()} (${pairedText(pairedRatio(uncompressed, bridged)).trim()} of compressed)`);
    printStatements('as the dialog sent it', exportRead);
  }
} finally {
  await app.close({ keepHome: true });
  removeHome(app.home.home);
  recorder.remove();
}
