// Page-side timings of the backup tools in the real program (test build), printed beside
// baselines measured in the same run. Not a test: nothing here passes or fails.
//
//   SANELO_APP=<build>/native/sanelo node bench-backup.mjs [--patients N] [--visits N] [--encounters N] [--runs N]
//
// 1. Import: from the click on Confirm to the "Import complete." message, beside the same
//    INSERT OR IGNORE statements sent one by one from the page, and run one by one directly in
//    SQLite on the same file. Every written row is its own transaction, so all three are bound by
//    the disk's syncs; the defaults keep one pass near a minute on a slow disk.
// 2. Export: from the click to the complete file in the save folder, beside the three selects
//    alone sent from the page, on a database of 10,000 patients, 30,000 visits and 30,000
//    encounters (--export-patients).
import fs from 'node:fs';
import path from 'node:path';
import { databaseFile, freshHome, launchApp, removeHome, runSync, sleep, waitForPage } from './harness.mjs';
import { median, ms, option, ratio, sql } from './bench.mjs';
import { DB } from './patientScreens.mjs';
import { IMPORT_INPUT, SQ, dialogButton, generatedBackup, openSettings, pickFile, waitForJsonFile } from './settingsScreens.mjs';

const COUNTS = { patients: option('patients', 300), visits: option('visits', 900), encounters: option('encounters', 900) };
const RUNS = option('runs', 5);
// The export is measured on a database of this many patients, with three visits and three
// encounters each, stored in three statements (the import's pace would take too long).
const EXPORT_PATIENTS = option('export-patients', 10_000);

// The import's statements: fixed column lists, one placeholder per column.
const COLUMNS = {
  patients: ['id', 'first_name', 'last_name', 'personal_number', 'date_of_birth', 'gender', 'email', 'phone', 'city', 'blood_type', 'allergies', 'medical_history', 'created_at', 'updated_at'],
  visits: ['id', 'patient_name', 'phone', 'scheduled_at', 'status', 'created_at', 'updated_at', 'patient_id', 'duration_minutes', 'bp', 'heart_rate', 'temperature', 'spo2', 'weight'],
  encounters: ['id', 'visit_id', 'patient_id', 'patient_name', 'phone', 'subjective', 'objective', 'assessment', 'plan', 'prescriptions', 'recommendations', 'services', 'bp', 'heart_rate', 'temperature', 'spo2', 'weight', 'created_at', 'updated_at'],
};
const insert = (table) =>
  `INSERT OR IGNORE INTO ${table} (${COLUMNS[table].join(', ')}) VALUES (${COLUMNS[table].map((_, i) => `$${i + 1}`).join(',')})`;
const statements = (backup) =>
  Object.keys(COLUMNS).flatMap((table) =>
    backup.data[table].map((row) => [insert(table), COLUMNS[table].map((column) => row[column] ?? null)]));

async function clearData(driver) {
  for (const table of ['encounters', 'visits', 'patients']) await sql(driver, 'plugin:sql|execute', `DELETE FROM ${table}`);
}

async function timeUiImport(driver, file) {
  await pickFile(driver, IMPORT_INPUT, file);
  await driver.sleep(300);
  const started = Date.now();
  await dialogButton(driver, SQ.importConfirm);
  for (;;) {
    const alert = await driver.switchTo().alert().catch(() => null);
    if (alert) {
      const elapsed = Date.now() - started;
      const text = await alert.getText();
      await alert.accept();
      if (text !== SQ.importComplete) throw new Error(`the import ended with "${text}"`);
      return elapsed;
    }
    await sleep(10);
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

function timeDirectStatements(file, list) {
  const script = `
import json, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute('PRAGMA foreign_keys = ON')
statements = json.load(open(sys.argv[2]))
started = time.perf_counter()
for query, values in statements:
    for i in range(len(values), 0, -1):
        query = query.replace('$%d' % i, '?%d' % i)
    db.execute(query, values)
print((time.perf_counter() - started) * 1000)`;
  const listFile = path.join(path.dirname(file), 'statements.json');
  fs.writeFileSync(listFile, JSON.stringify(list));
  const result = runSync('python3', ['-c', script, file, listFile]);
  if (result.status !== 0) throw new Error(result.stderr);
  return Number(result.stdout.trim());
}

const home = freshHome();
const folder = path.join(home.home, 'saved');
fs.mkdirSync(folder);
const app = await launchApp({ home, env: { SANELO_TEST_DOWNLOAD_DIR: folder } });
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 3_600_000, pageLoad: 30_000, implicit: 0 });
  await waitForPage(driver);
  await openSettings(driver);
  const backup = generatedBackup(COUNTS);
  const backupFile = path.join(home.home, 'bench.json');
  fs.writeFileSync(backupFile, JSON.stringify(backup, null, 2));
  const list = statements(backup);
  console.log(`${COUNTS.patients} patients, ${COUNTS.visits} visits, ${COUNTS.encounters} encounters: ${list.length} rows, each its own insert`);

  const ui = await timeUiImport(driver, backupFile);
  await clearData(driver);
  const page = await timePageStatements(driver, list);
  if (typeof page !== 'number') throw new Error(page);
  await clearData(driver);
  const direct = timeDirectStatements(databaseFile(home), list);
  console.log('import');
  console.log(`  Confirm to "Import complete."   ${ms(ui)}  ${ratio(ui, page, 2)} of the page's bare inserts`);
  console.log(`  bare inserts from the page      ${ms(page)}  ${ratio(page, direct, 2)} of direct SQLite`);
  console.log(`  the inserts in SQLite directly  ${ms(direct)}`);
  console.log(`  per row: ${(ui / list.length).toFixed(2)} ms through the screen, ${(direct / list.length).toFixed(2)} ms in SQLite`);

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
  const exports = [];
  const selects = [];
  const name = `velmora-backup-${new Date().toISOString().slice(0, 10)}.json`;
  for (let run = 0; run < RUNS; run++) {
    fs.rmSync(path.join(folder, name), { force: true });
    const started = Date.now();
    await (await driver.findElement({ xpath: `//button[normalize-space(.)="${SQ.exportButton}"]` })).click();
    await waitForJsonFile(path.join(folder, name), 120_000);
    exports.push(Date.now() - started);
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
  console.log(`export of ${EXPORT_PATIENTS} patients, ${EXPORT_PATIENTS * 3} visits, ${EXPORT_PATIENTS * 3} encounters (median of ${RUNS})`);
  console.log(`  click to complete file          ${ms(exportMedian)}  ${ratio(exportMedian, selectMedian, 2)} of the selects alone`);
  console.log(`  the three selects alone         ${ms(selectMedian)}`);
} finally {
  await app.close({ keepHome: true });
  removeHome(home.home);
}
