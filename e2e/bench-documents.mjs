// Making the documents in the program's web view: the time to the PDF and the longest time the
// page's thread could not answer (a 16 ms timer's lateness), through the documents worker beside
// the same document made on the page's thread (the way it was made before), in the same run;
// then in the program itself, from the click to the file: Export PDF on the patient detail and
// Print on the past visits. Every case runs once per round, in turns, and ratios are the median
// of the per-round ratios with their spread. Figures only; nothing here passes or fails.
//
//   SANELO_APP=<build>/native/sanelo node bench-documents.mjs [--runs N]   (N rounds)
//
// Cases: the patient history of 50, 200 and 400 consultations, and the visit document with
// 100 kB in each SOAP field.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { buildDocumentsPage, serveFolder } from './documentsPage.mjs';
import { WAIT_MS, freshHome, launchApp, sleep, waitForPage, waitInPage, withRecorder } from './harness.mjs';
import { median, ms, option, ratio, sql } from './bench.mjs';
import { insertPatientsAndOpenList, openHubCard, waitForList } from './patientScreens.mjs';

const RUNS = option('runs', 3);
const CASES = ['history-50', 'history-200', 'history-400', 'visit-100kB'];
const COUNTS = { 'history-50': 50, 'history-200': 200, 'history-400': 400 };

const sorted = (values) => [...values].sort((a, b) => a - b);
/** The median of per-round ratios and their spread, as "1.02x (0.97-1.10x)". */
const ratioLine = (ratios) => `${median(ratios).toFixed(2)}x (${sorted(ratios)[0].toFixed(2)}-${sorted(ratios).at(-1).toFixed(2)}x)`;
/** Per round: the time per consultation of `runs` against that of `base` in the same round. */
const perConsultationRatios = (runs, count, base, baseCount) => runs.map((run, round) => run.time / count / (base[round].time / baseCount));

const pageThread = {};
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sanelo-documents-bench-'));
await buildDocumentsPage('documents-bench-page', path.join(work, 'page'));
const server = await serveFolder(path.join(work, 'page'));
const app = await launchApp();
try {
  const { driver } = app;
  await waitForPage(driver);
  await driver.manage().setTimeouts({ script: 600_000 });
  await driver.get(`${server.origin}/index.html`);
  await waitInPage(driver, 'return document.title === "documents bench ready"', 'the bench page');
  const bench = (name, where) =>
    driver.executeAsyncScript(
      `const [name, where, done] = arguments;
       window.benchDocument(name, where).then(done, (error) => done({ error: String(error) }));`,
      name,
      where,
    );
  // Loads the library in both places before anything is timed.
  await bench('history-50', 'worker');
  await bench('history-50', 'page');

  const runs = Object.fromEntries(CASES.map((name) => [name, { worker: [], page: [] }]));
  for (let round = 0; round < RUNS; round++) {
    // Every case once a round, the order turning each round so none always runs first.
    for (let turn = 0; turn < CASES.length; turn++) {
      const name = CASES[(round + turn) % CASES.length];
      for (const where of ['worker', 'page']) {
        const figures = await bench(name, where);
        if (figures.error) throw new Error(`${name} (${where}): ${figures.error}`);
        runs[name][where].push(figures);
      }
    }
  }
  const summary = (list) => ({
    time: median(list.map((figures) => figures.time)),
    longestTask: Math.max(...list.map((figures) => figures.longestTask)),
    bytes: list[0].bytes,
  });
  const rows = CASES.map((name) => ({ name, worker: summary(runs[name].worker), page: summary(runs[name].page) }));
  for (const row of rows) pageThread[row.name] = row.page.time;

  const lines = [
    `Documents made in the web view: ${RUNS} rounds of every case in turns; median time to the PDF, longest page-thread task of any run`,
    `${'document'.padEnd(14)}${'worker: time'.padStart(16)}${'longest task'.padStart(15)}   ${'page thread: time'.padStart(17)}${'longest task'.padStart(15)}   time w/p   task w/p`,
    ...rows.map(
      (row) =>
        `${row.name.padEnd(14)}${ms(row.worker.time).padStart(16)}${ms(row.worker.longestTask).padStart(15)}   ` +
        `${ms(row.page.time).padStart(17)}${ms(row.page.longestTask).padStart(15)}   ${ratio(row.worker.time, row.page.time, 2)}  ${ratio(row.worker.longestTask, row.page.longestTask, 3)}`,
    ),
  ];
  for (const name of ['history-200', 'history-400']) {
    const ratios = (where) => perConsultationRatios(runs[name][where], COUNTS[name], runs['history-50'][where], 50);
    lines.push(`per consultation, ${COUNTS[name]} against 50 (median of per-round ratios, spread): worker ${ratioLine(ratios('worker'))}, page thread ${ratioLine(ratios('page'))}`);
  }
  console.log(lines.join('\n'));
} finally {
  await app.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}

// In the program: the same documents from the click to the file, the page's thread watched.
const WATCH = `
  const watch = { longestTask: 0 };
  let expected = performance.now() + 16;
  watch.timer = setInterval(() => {
    const now = performance.now();
    watch.longestTask = Math.max(watch.longestTask, now - expected);
    expected = now + 16;
  }, 16);
  window.threadWatch = watch;`;
const STOP_WATCH = 'clearInterval(window.threadWatch.timer); return window.threadWatch.longestTask;';
const note = (length) => 'Kollë e thatë prej 3 ditësh, temperaturë në mbrëmje; TA 120/80, SpO₂ 98%. '.repeat(Math.ceil(length / 72)).slice(0, length);

/** Waits until `ready()` answers a truthy value; answers the wall-clock time it first did. */
async function until(ready, what, timeoutMs = 300_000) {
  for (const deadline = Date.now() + timeoutMs; Date.now() < deadline; await sleep(5)) if (ready()) return Date.now();
  throw new Error(`${what} never came`);
}

const home = freshHome();
const folder = path.join(home.home, 'saved');
fs.mkdirSync(folder);
// The print page goes to a recorder in place of a viewer: it logs the page it is given.
withRecorder(home);
const program = await launchApp({ home, env: { TZ: 'Europe/Tirane', SANELO_TEST_DOWNLOAD_DIR: folder } });
try {
  const { driver } = program;
  await waitForPage(driver);
  await insertPatientsAndOpenList(driver, [
    ['Bench', 'Fifty', '1000000050', '1990-05-12', 'female', '044000050', 'Prishtinë'],
    ['Bench', 'TwoHundred', '1000000200', '1990-05-12', 'female', '044000200', 'Prishtinë'],
  ]);
  await sql(driver, 'plugin:sql|execute', "INSERT OR REPLACE INTO settings (key, value) VALUES ('clinic_name', 'Klinika Familjare Ballkan'), ('doctor_name', 'Dr. Drita Krasniqi')");
  for (const [patient, count] of [[1, 50], [2, 200]]) {
    await sql(
      driver,
      'plugin:sql|execute',
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $2)
       INSERT INTO encounters (patient_id, patient_name, phone, subjective, objective, assessment, plan, prescriptions, created_at)
       SELECT $1, 'Bench', '044', 'Vizita ' || i || ': kollë dhe lodhje, gjumë i çrregullt.', 'TA 120/80, SpO₂ 98%, 36.6 °C.',
              'Infeksion i rrugëve të sipërme të frymëmarrjes.', 'Kontroll pas një jave.',
              '[{"drug":"Paracetamol","dose":"500 mg","instructions":"kur ka temperaturë"}]', datetime('2025-01-01', '+' || i || ' days')
       FROM n`,
      [patient, count],
    );
  }
  const soap = note(100_000);
  await sql(driver, 'plugin:sql|execute',
    "INSERT INTO encounters (patient_name, phone, subjective, objective, assessment, plan, prescriptions, created_at) VALUES ('Bench Visit', '044', $1, $1, $1, $1, '[]', '2026-01-01 09:00:00')",
    [soap]);

  /** Exports the patient's history from its detail screen and goes back to the list. */
  async function exportHistory(name) {
    await driver.findElement(By.xpath(`//span[@role="button"][normalize-space(.)="${name}"]`)).click();
    await waitInPage(driver, 'return !document.querySelector("[role=progressbar]") && [...document.querySelectorAll("button")].some((b) => b.textContent === "Export PDF")', 'the patient detail');
    const file = path.join(folder, `history-${name.replace(' ', '-')}.pdf`);
    fs.rmSync(file, { force: true });
    await driver.executeScript(WATCH);
    const clickedAt = await driver.executeScript(
      `const at = performance.timeOrigin + performance.now();
       [...document.querySelectorAll('button')].find((b) => b.textContent === 'Export PDF').click();
       return at;`);
    let size = -1;
    const arrived = await until(() => {
      const now = fs.existsSync(file) ? fs.statSync(file).size : 0;
      const whole = now > 0 && now === size;
      size = now;
      return whole;
    }, file);
    await waitInPage(driver, 'return [...document.querySelectorAll("button")].some((b) => b.textContent === "Export PDF" && !b.disabled)', 'the export button back', 300_000);
    const longestTask = await driver.executeScript(STOP_WATCH);
    await driver.findElement(By.xpath('//nav//button')).click();
    await openHubCard(driver, 'Pacientët');
    await waitForList(driver, 2);
    return { time: arrived - clickedAt, longestTask };
  }

  const inProgram = [];
  const patients = [['Bench Fifty', 50], ['Bench TwoHundred', 200]];
  const exports = { 50: [], 200: [] };
  // The first export also starts the documents worker (its script and the faces): not timed.
  await exportHistory('Bench Fifty');
  // Then both patients once a round, in turns.
  for (let round = 0; round < RUNS; round++) {
    for (let turn = 0; turn < patients.length; turn++) {
      const [name, count] = patients[(round + turn) % patients.length];
      exports[count].push(await exportHistory(name));
    }
  }
  for (const count of [50, 200]) {
    const runs = exports[count];
    inProgram.push({ name: `history-${count}`, time: median(runs.map((r) => r.time)), longestTask: Math.max(...runs.map((r) => r.longestTask)) });
  }

  await driver.findElement(By.xpath('//nav//button')).click();
  await openHubCard(driver, 'Vizita të Kaluara');
  await waitInPage(driver, 'return document.querySelector("button[aria-expanded]")?.textContent.startsWith("Bench Visit")', 'the past visits', WAIT_MS);
  const log = path.join(home.home, 'opened.txt');
  const runs = [];
  for (let run = 0; run < RUNS; run++) {
    const before = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').length : 0;
    await driver.executeScript(WATCH);
    const clickedAt = await driver.executeScript(
      `const at = performance.timeOrigin + performance.now();
       const entry = [...document.querySelectorAll('.fui-AccordionItem')].find((item) => item.textContent.startsWith('Bench Visit'));
       entry.querySelector('button:not([aria-expanded])').click();
       return at;`);
    const handedOut = await until(() => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').length : 0) > before, 'the print page');
    await waitInPage(driver, 'return !document.querySelector(".fui-AccordionItem .fui-Spinner")', 'the print button back', 300_000);
    runs.push({ time: handedOut - clickedAt, longestTask: await driver.executeScript(STOP_WATCH) });
  }
  inProgram.push({ name: 'visit-100kB', time: median(runs.map((r) => r.time)), longestTask: Math.max(...runs.map((r) => r.longestTask)) });

  console.log([
    '',
    `In the program, from the click to the file (Export PDF; Print: the page handed to the opener), median of ${RUNS} rounds`,
    '(both include reading the clinic block and handing the file out; the worker was started before)',
    `${'document'.padEnd(14)}${'to file'.padStart(12)}${'longest task'.padStart(15)}   against the page thread's time to the PDF`,
    ...inProgram.map((row) => `${row.name.padEnd(14)}${ms(row.time)}${ms(row.longestTask).padStart(15)}   ${ratio(row.time, pageThread[row.name], 2)}`),
    `per consultation, 200 against 50 (to file; median of per-round ratios, spread): ${ratioLine(perConsultationRatios(exports[200], 200, exports[50], 50))}`,
  ].join('\n'));
} finally {
  await program.close();
}
