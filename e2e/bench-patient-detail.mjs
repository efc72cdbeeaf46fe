// Page-side timings of the patient detail in the real program (test build), printed as figures
// beside a baseline measured in the same run. Not a test: nothing here passes or fails.
//
//   SANELO_APP=<build>/native/sanelo node bench-patient-detail.mjs [--runs N] [--rows N]
//
// A file of 20,000 visits and 20,000 encounters spread over 200 patients, of which "Bench Long"
// has 100 of each, "Bench Empty" none, "Bench One" one encounter and "Bench Fifty" fifty.
// 1. The list's name click to the drawn detail, the long history beside the empty one, and the
//    detail's three load queries alone through the bridge.
// 2. The history export, from the click to the file in the download folder, beside the
//    document's own rendering (the page's performance entry), for 1 and 50 encounters.
process.env.TZ = 'Europe/Tirane';

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { WAIT_MS, freshHome, launchApp, removeHome, sleep, waitForPage, waitInPage } from './harness.mjs';
import { callsPerBlock, median, ms, option, pairedRatio, pairedText, sql } from './bench.mjs';
import { openHubCard, waitForList } from './patientScreens.mjs';
import { waitForDatabase } from './scheduleScreens.mjs';

const RUNS = option('runs', 7);
const ROWS = option('rows', 20_000);
const PATIENTS = 200;
const RENDER_MEASURE = 'sanelo:patientHistoryRender';

// Patients 1 to 4 are the measured ones; the other rows go round patients 5 to 200.
const MEASURED = { long: 1, empty: 2, one: 3, fifty: 4 };
const NAMES = { 1: 'Bench Long', 2: 'Bench Empty', 3: 'Bench One', 4: 'Bench Fifty' };
const ENCOUNTERS_OF = { 1: 100, 3: 1, 4: 50 };

async function fill(driver) {
  await sql(
    driver,
    'plugin:sql|execute',
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
     INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city, updated_at)
     SELECT CASE i WHEN 1 THEN 'Bench' WHEN 2 THEN 'Bench' WHEN 3 THEN 'Bench' WHEN 4 THEN 'Bench' ELSE 'Pacienti' END,
            CASE i WHEN 1 THEN 'Long' WHEN 2 THEN 'Empty' WHEN 3 THEN 'One' WHEN 4 THEN 'Fifty' ELSE 'Nr ' || i END,
            printf('PN%06d', i), '1980-01-01', 'female', printf('+3834%07d', i), 'Prishtinë',
            CASE WHEN i <= 4 THEN '2999-01-01 00:00:0' || i ELSE '2000-01-01 00:00:00' END
     FROM n`,
    [PATIENTS],
  );
  // Visit i: the first 100 are patient 1's, a quarter of the rest still to come.
  await sql(
    driver,
    'plugin:sql|execute',
    `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $1 - 1)
     INSERT INTO visits (patient_name, phone, scheduled_at, duration_minutes, status, patient_id)
     SELECT 'Pacienti', '044000000',
            strftime('%Y-%m-%dT%H:%M', 'now', 'localtime', ((i % 400) - 300) || ' days', 'start of day', '+' || (8 + i % 10) || ' hours'),
            15 + 15 * (i % 3),
            CASE WHEN i % 9 = 0 THEN 'cancelled' WHEN i % 4 = 0 THEN 'completed' ELSE 'scheduled' END,
            CASE WHEN i < 100 THEN 1 ELSE 5 + i % ($2 - 4) END
     FROM n`,
    [ROWS, PATIENTS],
  );
  // Encounter i: 100 for patient 1, 1 for patient 3, 50 for patient 4, the rest round the others.
  await sql(
    driver,
    'plugin:sql|execute',
    `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $1 - 1)
     INSERT INTO encounters (patient_id, patient_name, phone, subjective, objective, assessment, plan, prescriptions, created_at)
     SELECT CASE WHEN i < 100 THEN 1 WHEN i < 101 THEN 3 WHEN i < 151 THEN 4 ELSE 5 + i % ($2 - 4) END,
            'Pacienti', '044000000',
            'Pacienti ankohet për dhimbje koke dhe lodhje që prej tri ditësh; nuk ka temperaturë. ' || i,
            'TA 120/80, pulsi 72, auskultimi pa veçori.',
            'Tension i lehtë dhe migrenë e mundshme, pa shenja alarmi; kontroll pas dy javësh. ' || i,
            'Pushim, lëngje, analgjezik sipas nevojës.',
            '[{"drug":"Ibuprofen","dose":"400mg","instructions":"pas ngrënies"},{"drug":"Paracetamol","dose":"500mg","frequency":"3x në ditë","notes":"me ujë"}]',
            datetime('2025-01-01 08:00:00', '+' || i || ' hours')
     FROM n`,
    [ROWS, PATIENTS],
  );
}

/**
 * From the list, clicks the patient's name and answers the times until the detail is in the
 * document (`committed`) and until the frame after it (`drawn`).
 */
function openDetail(driver, name) {
  return driver.executeAsyncScript(
    `const [name, done] = arguments;
     const link = [...document.querySelectorAll('span[role=button]')].find((span) => span.textContent === name);
     const committed = () => !document.querySelector('[role=progressbar]') && document.querySelector('h1')?.textContent === name;
     const started = performance.now();
     link.click();
     const poll = () => {
       if (!committed()) return void setTimeout(poll, 0);
       const inDocument = performance.now() - started;
       requestAnimationFrame(() => done({ committed: inDocument, drawn: performance.now() - started }));
     };
     poll();`,
    name,
  );
}

async function backToList(driver) {
  await driver.findElement(By.xpath('//button[normalize-space(.)="Kthehu te Pacientët"]')).click();
  await waitInPage(driver, 'return !document.querySelector("[role=progressbar]") && document.querySelectorAll("tbody tr").length > 0', 'the list');
}

/** The detail's three reads for one patient, in parallel through the bridge, as the screen sends them. */
function loadQueries(driver, patientId, repeat = 1) {
  return driver.executeAsyncScript(
    `const [id, repeat, done] = arguments;
     const call = (query) => window.__SHELL_INTERNALS__.invoke('plugin:sql|select', { db: 'sqlite:patients.db', query, values: [id] });
     // \`repeat\` loads one after another: a block long enough for the page's 1 ms clock.
     const once = () => Promise.all([
       call('SELECT id, first_name as firstName, last_name as lastName, personal_number as personalNumber, date_of_birth as dateOfBirth, gender, email, phone, city, blood_type as bloodType, allergies, medical_history as medicalHistory, created_at as createdAt FROM patients WHERE id = $1'),
       call('SELECT id, patient_name as patientName, phone, scheduled_at as scheduledAt, duration_minutes as durationMinutes, status, created_at as createdAt, patient_id as patientId, bp, heart_rate as heartRate, temperature, spo2, weight FROM visits WHERE patient_id = $1 ORDER BY scheduled_at DESC, created_at DESC'),
       call('SELECT id, visit_id as visitId, patient_id as patientId, patient_name as patientName, phone, subjective, objective, assessment, plan, prescriptions, recommendations, services, bp, heart_rate as heartRate, temperature, spo2, weight, created_at as createdAt FROM encounters WHERE patient_id = $1 ORDER BY created_at DESC'),
     ]);
     const started = performance.now();
     (async () => {
       const answers = await once();
       for (let round = 1; round < repeat; round++) await once();
       return answers;
     })().then((answers) => done({ ms: (performance.now() - started) / repeat, rows: answers[1].length + answers[2].length }),
             (error) => done({ error: String(error) }));`,
    patientId,
    repeat,
  );
}

/**
 * Clicks "Export PDF" and answers the time from the click, taken in the page, until the file is
 * whole under its name (the moment its final size was first seen, told at once by the folder's
 * change events), and the page's own rendering time of the document.
 */
async function exportOnce(driver, file) {
  fs.rmSync(file, { force: true });
  let size = -1;
  let arrived = 0;
  const look = () => {
    const now = fs.existsSync(file) ? fs.statSync(file).size : 0;
    if (now > 0 && now !== size) {
      size = now;
      arrived = Date.now();
    }
  };
  const watcher = fs.watch(path.dirname(file), look);
  try {
    const rendered = await driver.executeScript(`return performance.getEntriesByName('${RENDER_MEASURE}').length`);
    // Wall-clock time of the click, the same clock the file system and Date.now() keep.
    const clickedAt = await driver.executeScript(
      `const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Export PDF');
       const at = performance.timeOrigin + performance.now();
       button.click();
       return at;`,
    );
    for (let stable = 0; ; ) {
      const before = size;
      look();
      stable = size > 0 && size === before ? stable + 1 : 0;
      if (stable >= 150) break;
      if (Date.now() - clickedAt > WAIT_MS) throw new Error(`${file} never arrived`);
      await sleep(2);
    }
    await waitInPage(driver, 'return [...document.querySelectorAll("button")].some((b) => b.textContent === "Export PDF" && !b.disabled)', 'the export button back');
    const entries = await driver.executeScript(`return performance.getEntriesByName('${RENDER_MEASURE}').map((e) => e.duration)`);
    if (entries.length !== rendered + 1) throw new Error('the export recorded no rendering');
    return { toFile: arrived - clickedAt, render: entries.at(-1), bytes: size };
  } finally {
    watcher.close();
  }
}

const home = freshHome();
const folder = path.join(home.home, 'saved');
fs.mkdirSync(folder);
console.log(`== Patient detail with ${ROWS.toLocaleString('en')} visits and ${ROWS.toLocaleString('en')} encounters over ${PATIENTS} patients, medians of ${RUNS}`);
const app = await launchApp({ home, env: { TZ: 'Europe/Tirane', SANELO_TEST_DOWNLOAD_DIR: folder } });
try {
  const { driver } = app;
  await waitForPage(driver);
  await waitForDatabase(driver, WAIT_MS);
  const filledAt = performance.now();
  await fill(driver);
  console.log(`(filled in ${((performance.now() - filledAt) / 1000).toFixed(1)} s)`);
  await openHubCard(driver, 'Pacientët');
  await waitForList(driver, PATIENTS);

  const opened = { long: [], empty: [] };
  const committed = { long: [], empty: [] };
  // The order turns each round, so that neither always follows the other.
  const order = (run) => (run % 2 ? ['long', 'empty'] : ['empty', 'long']);
  for (let run = 0; run < RUNS; run++) {
    for (const which of order(run)) {
      const times = await openDetail(driver, NAMES[MEASURED[which]]);
      opened[which].push(times.drawn);
      committed[which].push(times.committed);
      await backToList(driver);
    }
  }
  const queries = { long: [], empty: [] };
  const rows = {};
  const repeat = await callsPerBlock(async (count) => (await loadQueries(driver, MEASURED.empty, count)).ms * count);
  for (let run = 0; run < RUNS * 3; run++) {
    for (const which of order(run)) {
      const answer = await loadQueries(driver, MEASURED[which], repeat);
      if (answer.error) throw new Error(answer.error);
      queries[which].push(answer.ms);
      rows[which] = answer.rows;
    }
  }
  console.log('\nlist click to detail             in document   drawn screen   three load queries');
  for (const which of ['empty', 'long']) {
    console.log(`  ${NAMES[MEASURED[which]].padEnd(12)} (${String(rows[which]).padStart(3)} rows)  ${ms(median(committed[which]))}    ${ms(median(opened[which]))}      ${ms(median(queries[which]))}`);
  }
  const longToEmpty = (times) => pairedText(pairedRatio(times.long, times.empty));
  console.log(`  long/empty   ${longToEmpty(committed)}  ${longToEmpty(opened)}  ${longToEmpty(queries)}   (goal: drawn within 2x; median of the per-round ratios, 10th-90th percentile)`);

  console.log(`\nhistory export                   click to file      rendering    file/rendering   load average ${os.loadavg().map((load) => load.toFixed(1)).join(' ')}`);
  for (const which of ['one', 'fifty']) {
    const id = MEASURED[which];
    await openDetail(driver, NAMES[id]);
    await waitInPage(driver, 'return document.body.textContent.includes("Export PDF")', 'the detail');
    const file = path.join(folder, `history-${NAMES[id].replace(' ', '-')}.pdf`);
    await exportOnce(driver, file); // the first export also loads the PDF library
    const runs = [];
    for (let run = 0; run < RUNS; run++) runs.push(await exportOnce(driver, file));
    // Both from the same export: each export's own ratio.
    const fileToRender = pairedRatio(runs.map((r) => r.toFile), runs.map((r) => r.render));
    console.log(`  ${String(ENCOUNTERS_OF[id]).padStart(3)} encounters (${(runs[0].bytes / 1024).toFixed(0).padStart(4)} KiB)    ${ms(fileToRender.figure)}    ${ms(fileToRender.baseline)}    ${pairedText(fileToRender)}   (goal: within 1.3x)`);
    await backToList(driver);
  }
  const indexes = await sql(driver, 'plugin:sql|select', "SELECT tbl_name || '.' || name AS name FROM sqlite_master WHERE type = 'index' AND tbl_name IN ('visits', 'encounters') AND sql IS NOT NULL");
  console.log(`\nindexes on visits and encounters: ${indexes.map((row) => row.name).join(', ') || 'none'}`);
} finally {
  await app.close({ keepHome: true });
  removeHome(home.home);
}
