// Page-side timings of the backup tools in the real program (test build), printed beside
// baselines measured in the same run. Not a test: nothing here passes or fails.
//
//   SANELO_APP=<build>/native/sanelo node bench-backup.mjs [--patients N] [--visits N] [--encounters N] [--runs N]
//
// 1. Import: from the click on Confirm to the "Import complete." message (both on the page's
//    clock), beside the same rows inserted straight into SQLite on the same file in one
//    transaction (the floor: one disk sync in all), and beside the import's own batches (one
//    multi-row INSERT OR IGNORE per progress step) sent bare from the page, which shows the
//    screen's share. The screen's import is also timed with the page's animations stilled by an
//    injected style (the spinner and the progress bars' width transition); that variant is a
//    measurement only. Goal: under 30 s for 10,000 patients, 30,000 visits and 30,000
//    encounters, and within 20x of the one transaction.
//    The shell's memory (resident set of the sanelo process) is printed after opening the
//    screen, after that import and after a file of long notes (--notes-patients patients with
//    80-100 KB of history each), whose batches the text limit cuts into sizes of all kinds.
// 2. Export: from the click to the complete file in the save folder, beside the three selects
//    alone sent from the page, on a database of 10,000 patients, 30,000 visits and 30,000
//    encounters (--export-patients); with the page's share split into building the JSON text,
//    making the Blob and the web view's download of it (read from wrappers the bench puts
//    around JSON.stringify and URL.createObjectURL in the page).
// 3. The next start after the import (the rows have no sync_id yet): the page's initDatabase
//    time, beside the same back-fill as one UPDATE per row in one SQLite transaction (python3 on
//    a copy of the file) and beside a start on the file once it is up to date, in --start-rounds
//    interleaved rounds; printed as the median of the per-round ratios and differences with
//    their spread. Goal: within 1.3x of the one transaction and at most 1 s over the
//    up-to-date start.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { databaseFile, findWindow, freshHome, launchApp, removeHome, runSync, sleep, waitForPage, windowPid } from './harness.mjs';
import { median, ms, option, ratio, sql } from './bench.mjs';
import { DB } from './patientScreens.mjs';
import { IMPORT_INPUT, SQ, dialogButton, generatedBackup, openSettings, pickFile, waitForJsonFile } from './settingsScreens.mjs';

const COUNTS = { patients: option('patients', 10_000), visits: option('visits', 30_000), encounters: option('encounters', 30_000) };
const RUNS = option('runs', 5);
const START_ROUNDS = option('start-rounds', 3);
const NOTES_PATIENTS = option('notes-patients', 1_000);
// The export is measured on a database of this many patients, with three visits and three
// encounters each, stored in three statements.
const EXPORT_PATIENTS = option('export-patients', 10_000);

// The import's columns, in placeholder order.
const COLUMNS = {
  patients: ['id', 'first_name', 'last_name', 'personal_number', 'date_of_birth', 'gender', 'email', 'phone', 'city', 'blood_type', 'allergies', 'medical_history', 'created_at', 'updated_at'],
  visits: ['id', 'patient_name', 'phone', 'scheduled_at', 'status', 'created_at', 'updated_at', 'patient_id', 'duration_minutes', 'bp', 'heart_rate', 'temperature', 'spo2', 'weight'],
  encounters: ['id', 'visit_id', 'patient_id', 'patient_name', 'phone', 'subjective', 'objective', 'assessment', 'plan', 'prescriptions', 'recommendations', 'services', 'bp', 'heart_rate', 'temperature', 'spo2', 'weight', 'created_at', 'updated_at'],
};
const rowValues = (table, row) => COLUMNS[table].map((column) => row[column] ?? null);
const insert = (table, rows) => {
  const width = COLUMNS[table].length;
  const tuples = Array.from({ length: rows }, (_, r) => `(${COLUMNS[table].map((_, c) => `$${r * width + c + 1}`).join(',')})`);
  return `INSERT OR IGNORE INTO ${table} (${COLUMNS[table].join(', ')}) VALUES ${tuples.join(',')}`;
};
// The import's batches: the rows of one progress step, max(50, n / 100), as inserts of the
// largest power of two of rows (at most 256) that the step's rows left fill (the generated rows
// are far from the size limit that cuts a statement shorter).
const batches = (backup) =>
  Object.keys(COLUMNS).flatMap((table) => {
    const rows = backup.data[table];
    const step = Math.max(50, Math.floor(rows.length / 100));
    const list = [];
    for (let start = 0; start < rows.length; ) {
      const left = Math.min(step - (start % step), rows.length - start);
      let count = 256;
      while (count > left) count /= 2;
      const chunk = rows.slice(start, start + count);
      list.push([insert(table, chunk.length), chunk.flatMap((row) => rowValues(table, row))]);
      start += count;
    }
    return list;
  });

/** The resident memory of the program's own process (the shell, not the web process), in MB. */
async function shellMemory(app) {
  const pid = windowPid(app.display, await findWindow(app.display));
  const kb = Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  return kb / 1024;
}

/** A backup of patients with long histories of varied length (a deterministic spread). */
function notesBackup(count) {
  const backup = generatedBackup({ patients: count, visits: 0, encounters: 0 });
  backup.data.patients.forEach((row, index) => {
    row.id = 1_000_000 + index;
    row.personal_number = `N${index}`;
    row.medical_history = 'Histori mjekësore. '.repeat(Math.round((80_000 + ((index * 7919) % 20_000)) / 19));
  });
  return backup;
}

/** The page's initialisation time of the start the app just made (its performance entry). */
async function initDatabaseTime(driver) {
  for (let tries = 0; ; tries++) {
    const duration = await driver.executeScript(
      "return performance.getEntriesByName('sanelo:initDatabase')[0]?.duration ?? null",
    );
    if (typeof duration === 'number') return duration;
    if (tries > 600) throw new Error('the page never finished initDatabase');
    await sleep(100);
  }
}

/**
 * The back-fill as it was: every row without a sync_id given its own UUID, the
 * installation id and needs_sync 1 by one UPDATE per row, all in one transaction, on a copy of
 * `file`; answers the transaction's time in ms.
 */
function timeRowByRowBackfill(file) {
  const copy = `${file}.backfill-copy`;
  fs.copyFileSync(file, copy);
  const script = `
import sqlite3, sys, time, uuid
db = sqlite3.connect(sys.argv[1], isolation_level=None)
device = db.execute("SELECT value FROM settings WHERE key = 'device_id'").fetchone()[0]
started = time.perf_counter()
db.execute('BEGIN')
for table in ['patients', 'visits', 'encounters', 'services', 'users']:
    ids = [row[0] for row in db.execute('SELECT id FROM %s WHERE sync_id IS NULL' % table)]
    for id in ids:
        db.execute('UPDATE %s SET sync_id = ?, device_id = ?, needs_sync = 1 WHERE id = ?' % table, (str(uuid.uuid4()), device, id))
db.execute('COMMIT')
print((time.perf_counter() - started) * 1000)`;
  try {
    const result = runSync('python3', ['-c', script, copy]);
    if (result.status !== 0) throw new Error(result.stderr);
    return Number(result.stdout.trim());
  } finally {
    fs.rmSync(copy, { force: true });
  }
}

const spread = (values, digits = 2) => `${Math.min(...values).toFixed(digits)}-${Math.max(...values).toFixed(digits)}`;

async function clearData(driver) {
  for (const table of ['encounters', 'visits', 'patients']) await sql(driver, 'plugin:sql|execute', `DELETE FROM ${table}`);
}

// Stops every CSS animation and transition of the page while the style is in place.
const STILL_STYLE = '*, *::before, *::after { animation: none !important; transition: none !important; }';

async function setStill(driver, still) {
  await driver.executeScript(
    `document.getElementById('bench-still')?.remove();
     if (arguments[0]) {
       const style = document.createElement('style');
       style.id = 'bench-still';
       style.textContent = arguments[0];
       document.head.append(style);
     }`,
    still ? STILL_STYLE : '',
  );
}

// Page times of the import: the click on Confirm and the call that raises the closing message,
// on the page's clock like the bare inserts. The message box is looked for only every 100 ms,
// so the driver's polling stays out of the import's way.
async function timeUiImport(driver, file) {
  await driver.executeScript(
    `if (!window.__benchImport) {
       const times = (window.__benchImport = {});
       const alert = window.alert;
       window.alert = function (message) {
         times.message = performance.now();
         return alert.call(window, message);
       };
       document.addEventListener('click', (event) => {
         if (event.target.closest('[role="dialog"] button')?.textContent.trim() === arguments[0]) times.confirm = performance.now();
       }, true);
     }`,
    SQ.importConfirm,
  );
  await pickFile(driver, IMPORT_INPUT, file);
  await driver.sleep(300);
  await dialogButton(driver, SQ.importConfirm);
  for (;;) {
    await sleep(100);
    const alert = await driver.switchTo().alert().catch(() => null);
    if (alert) {
      const text = await alert.getText();
      await alert.accept();
      if (text !== SQ.importComplete) throw new Error(`the import ended with "${text}"`);
      return driver.executeScript('return window.__benchImport.message - window.__benchImport.confirm');
    }
  }
}

function timePageStatements(driver, list) {
  return driver.executeAsyncScript(
    `const [db, list, done] = arguments;
     (async () => {
       const started = performance.now();
       for (const [query, values] of list) await window.__SHELL_INTERNALS__.invoke('plugin:sql|execute', { db, query, values });
       return performance.now() - started;
     })().then(done, (error) => done('failed: ' + error));`,
    DB, list,
  );
}

const loadAverage = () => `${os.loadavg().map((load) => load.toFixed(1)).join(' ')} on ${os.cpus().length} CPUs`;

// Page times of the export's steps: the click on Export, the start and end of the one large
// JSON.stringify (the backup text) and the hand-out of its Blob as a download.
function watchExportSteps(driver) {
  return driver.executeScript(
    `const steps = (window.__benchExportSteps = {});
     const stringify = JSON.stringify;
     JSON.stringify = function (...args) {
       const started = performance.now();
       const text = stringify.apply(JSON, args);
       if (typeof text === 'string' && text.length > 1_000_000) Object.assign(steps, { textStart: started, textEnd: performance.now() });
       return text;
     };
     const createObjectURL = URL.createObjectURL;
     URL.createObjectURL = function (blob) {
       steps.handedOut = performance.now();
       return createObjectURL.call(URL, blob);
     };
     document.addEventListener('click', (event) => {
       if (event.target.closest('button')?.textContent.trim() === arguments[0]) steps.click = performance.now();
     }, true);`,
    SQ.exportButton,
  );
}

// The saved backup is complete once it ends with the top level's closing brace on a line of its
// own ("\n}"): every nested closer is indented and a string holds no raw line break. Reading two
// bytes keeps the poll from parsing a file of many megabytes while it is written.
async function waitForCompleteBackup(file, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  const tail = Buffer.alloc(2);
  while (Date.now() < deadline) {
    try {
      const fd = fs.openSync(file, 'r');
      try {
        const { size } = fs.fstatSync(fd);
        if (size >= 2 && fs.readSync(fd, tail, 0, 2, size - 2) === 2 && tail.toString() === '\n}') return;
      } finally {
        fs.closeSync(fd);
      }
    } catch {
      // not there yet
    }
    await sleep(10);
  }
  throw new Error(`${file} was not saved`);
}

// The same rows inserted straight into SQLite on the program's file, in one transaction.
function timeDirectTransaction(file, backup) {
  const script = `
import json, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute('PRAGMA foreign_keys = ON')
columns = json.loads(sys.argv[3])
data = json.load(open(sys.argv[2]))['data']
rows = {table: [[row.get(column) for column in names] for row in data[table]] for table, names in columns.items()}
started = time.perf_counter()
db.execute('BEGIN')
for table, names in columns.items():
    query = 'INSERT OR IGNORE INTO %s (%s) VALUES (%s)' % (table, ', '.join(names), ','.join('?' * len(names)))
    db.executemany(query, rows[table])
db.execute('COMMIT')
print((time.perf_counter() - started) * 1000)`;
  const result = runSync('python3', ['-c', script, file, backup, JSON.stringify(COLUMNS)]);
  if (result.status !== 0) throw new Error(result.stderr);
  return Number(result.stdout.trim());
}

const home = freshHome();
const folder = path.join(home.home, 'saved');
fs.mkdirSync(folder);
// The file as the import through the screen left it, for the start rounds at the end.
const importedCopy = path.join(home.home, 'imported.db');
const app = await launchApp({ home, env: { SANELO_TEST_DOWNLOAD_DIR: folder } });
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 3_600_000, pageLoad: 30_000, implicit: 0 });
  await waitForPage(driver);
  await openSettings(driver);
  const memoryOpened = await shellMemory(app);
  const backup = generatedBackup(COUNTS);
  const backupFile = path.join(home.home, 'bench.json');
  fs.writeFileSync(backupFile, JSON.stringify(backup, null, 2));
  const list = batches(backup);
  const rows = COUNTS.patients + COUNTS.visits + COUNTS.encounters;
  console.log(`${COUNTS.patients} patients, ${COUNTS.visits} visits, ${COUNTS.encounters} encounters: ${rows} rows in ${list.length} statements`);

  const ui = await timeUiImport(driver, backupFile);
  const memoryOrdinary = await shellMemory(app);
  fs.copyFileSync(databaseFile(home), importedCopy);
  const notesFile = path.join(home.home, 'notes.json');
  fs.writeFileSync(notesFile, JSON.stringify(notesBackup(NOTES_PATIENTS), null, 2));
  const notes = await timeUiImport(driver, notesFile);
  const memoryNotes = await shellMemory(app);
  fs.rmSync(notesFile);
  await clearData(driver);
  const page = await timePageStatements(driver, list);
  if (typeof page !== 'number') throw new Error(page);
  await clearData(driver);
  await setStill(driver, true);
  const still = await timeUiImport(driver, backupFile);
  await setStill(driver, false);
  await clearData(driver);
  const direct = timeDirectTransaction(databaseFile(home), backupFile);
  console.log(`import (machine load average ${loadAverage()})`);
  console.log(`  Confirm to "Import complete."   ${ms(ui)}  ${ratio(ui, direct, 2)} of one transaction in SQLite (goal: under 30 s, within 20x)`);
  console.log(`  the same, animations stilled    ${ms(still)}  ${ratio(still, direct, 2)} of one transaction in SQLite`);
  console.log(`  its batches bare from the page  ${ms(page)}  ${ratio(page, direct, 2)} of one transaction in SQLite`);
  console.log(`  one transaction in SQLite       ${ms(direct)}`);
  console.log(`  per row: ${(ui / rows).toFixed(3)} ms through the screen, ${(page / rows).toFixed(3)} ms as bare batches, ${(direct / rows).toFixed(3)} ms in one transaction`);
  console.log(`shell memory (resident, sanelo process)`);
  console.log(`  settings screen opened          ${memoryOpened.toFixed(1).padStart(8)} MB`);
  console.log(`  after the import above          ${memoryOrdinary.toFixed(1).padStart(8)} MB`);
  console.log(`  after ${NOTES_PATIENTS} patients of 80-100 KB notes ${memoryNotes.toFixed(1).padStart(8)} MB  (import ${ms(notes).trim()})`);

  await clearData(driver);
  await sql(driver, 'plugin:sql|execute',
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
     INSERT INTO patients (id, first_name, last_name, personal_number, date_of_birth, gender, phone, city)
     SELECT i, 'Emri' || i, 'Krasniqi', 'P' || i, '1980-01-01', 'female', '+38344000000', 'Prizren' FROM n`, [EXPORT_PATIENTS]);
  await sql(driver, 'plugin:sql|execute',
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
     INSERT INTO visits (id, patient_name, phone, scheduled_at, status, patient_id, duration_minutes, bp, heart_rate, temperature, spo2, weight)
     SELECT i, 'Emri Krasniqi', '+38344000000', '2026-12-14T09:15', 'completed', (i - 1) % $2 + 1, 30, '120/80', 70, 36.6, 98, 72.5 FROM n`,
    [EXPORT_PATIENTS * 3, EXPORT_PATIENTS]);
  await sql(driver, 'plugin:sql|execute',
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
     INSERT INTO encounters (id, visit_id, patient_id, patient_name, phone, subjective, assessment, plan, prescriptions, recommendations, services)
     SELECT i, i, (i - 1) % $2 + 1, 'Emri Krasniqi', '+38344000000', 'Dhimbje koke prej tri ditësh', 'Migrenë', 'Pushim dhe ujë',
            '[{"drug":"Ibuprofen","dose":"400 mg","instructions":"pas ngrënies"}]', 'Kontroll pas një jave', '[]' FROM n`,
    [EXPORT_PATIENTS * 3, EXPORT_PATIENTS]);
  await watchExportSteps(driver);
  const exports = [];
  const selects = [];
  const steps = [];
  const name = `velmora-backup-${new Date().toISOString().slice(0, 10)}.json`;
  const saved = path.join(folder, name);
  for (let run = 0; run < RUNS; run++) {
    fs.rmSync(saved, { force: true });
    const exportButton = await driver.findElement({ xpath: `//button[normalize-space(.)="${SQ.exportButton}"]` });
    const started = Date.now();
    await exportButton.click();
    await waitForCompleteBackup(saved, 120_000);
    exports.push(Date.now() - started);
    // Checked after the clock stopped: the whole file is the backup's JSON.
    await waitForJsonFile(saved, 10_000);
    steps.push(await driver.executeScript('return window.__benchExportSteps'));
    await sleep(300);
    selects.push(await driver.executeAsyncScript(
      `const [db, done] = arguments;
       const select = (query) => window.__SHELL_INTERNALS__.invoke('plugin:sql|select', { db, query, values: [] });
       const started = performance.now();
       Promise.all(['patients', 'visits', 'encounters'].map((table) => select('SELECT * FROM ' + table + ' ORDER BY id ASC')))
         .then(() => done(performance.now() - started), (error) => done('failed: ' + error));`,
      DB,
    ));
  }
  const exportMedian = median(exports);
  const selectMedian = median(selects);
  const step = (from, to) => median(steps.map((times) => times[to] - times[from]));
  const clickToText = step('click', 'textStart');
  const text = step('textStart', 'textEnd');
  const blob = step('textEnd', 'handedOut');
  const download = median(steps.map((times, run) => exports[run] - (times.handedOut - times.click)));
  console.log(`export of ${EXPORT_PATIENTS} patients, ${EXPORT_PATIENTS * 3} visits, ${EXPORT_PATIENTS * 3} encounters, ${(fs.statSync(saved).size / 1e6).toFixed(1)} MB (median of ${RUNS}, machine load average ${loadAverage()})`);
  console.log(`  click to complete file          ${ms(exportMedian)}  ${ratio(exportMedian, selectMedian, 2)} of the selects alone`);
  console.log(`  the three selects alone         ${ms(selectMedian)}`);
  console.log(`  click to the JSON text's start  ${ms(clickToText)}  (the selects through the screen)`);
  console.log(`  the JSON text, two-space indent ${ms(text)}`);
  console.log(`  the Blob of it                  ${ms(blob)}`);
  console.log(`  the download to the file        ${ms(download)}`);
} finally {
  await app.close({ keepHome: true });
}

/** Starts the program on the file in `home` and answers the page's initDatabase time. */
async function timeStart() {
  const started = await launchApp({ home });
  try {
    await started.driver.manage().setTimeouts({ script: 120_000, pageLoad: 600_000, implicit: 0 });
    await waitForPage(started.driver, 600_000);
    return await initDatabaseTime(started.driver);
  } finally {
    await started.close({ keepHome: true });
  }
}

try {
  const backfill = [];
  const upToDate = [];
  const transaction = [];
  for (let round = 0; round < START_ROUNDS; round++) {
    transaction.push(timeRowByRowBackfill(importedCopy));
    fs.copyFileSync(importedCopy, databaseFile(home));
    backfill.push(await timeStart());
    upToDate.push(await timeStart());
  }
  const ratios = backfill.map((time, round) => time / transaction[round]);
  const over = backfill.map((time, round) => time - upToDate[round]);
  console.log(`next start after the import, ${START_ROUNDS} rounds (machine load average ${loadAverage()})`);
  console.log(`  initDatabase, rows without sync_id  ${ms(median(backfill))}`);
  console.log(`  row-by-row back-fill, one transaction ${ms(median(transaction))}`);
  console.log(`  initDatabase, up-to-date file       ${ms(median(upToDate))}`);
  console.log(`  per round: ${median(ratios).toFixed(2)}x the one transaction (spread ${spread(ratios)}; goal: at most 1.3x), ` +
    `${(median(over) / 1000).toFixed(2)} s over the up-to-date start (spread ${spread(over.map((v) => v / 1000))} s; goal: at most 1 s)`);
} finally {
  removeHome(home.home);
}
