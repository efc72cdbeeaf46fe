// The data tools of the settings screen in the real program: export, clear and import give back
// the same records, and the files an import refuses leave the database file alone. A large import
// cancelled midway is in settings-large-import.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { WAIT_MS, databaseFile, freshHome, sqliteRows, waitInPage, withApp } from './harness.mjs';
import { press, resize } from './patientScreens.mjs';
import {
  IMPORT_INPUT,
  SQ,
  button,
  dialogButton,
  generatedBackup,
  messageText,
  openSettings,
  pickFile,
  settledScreenshot,
  sqlOk,
  waitForJsonFile,
} from './settingsScreens.mjs';

const DATA_COLUMNS = {
  patients: 'id, first_name, last_name, personal_number, date_of_birth, gender, email, phone, city, blood_type, allergies, medical_history, created_at, updated_at',
  visits: 'id, patient_name, phone, scheduled_at, status, created_at, updated_at, patient_id, duration_minutes, bp, heart_rate, temperature, spo2, weight',
  encounters: 'id, visit_id, patient_id, patient_name, phone, subjective, objective, assessment, plan, prescriptions, recommendations, services, bp, heart_rate, temperature, spo2, weight, created_at, updated_at',
};
const dataRows = (home) =>
  Object.fromEntries(Object.entries(DATA_COLUMNS).map(([table, columns]) => [table, sqliteRows(databaseFile(home), `SELECT ${columns} FROM ${table} ORDER BY id`)]));


/** Waits until the focus is on the element whose own text (or accessible name) is `name`. */
const waitForFocusOn = (driver, name, what) =>
  waitInPage(
    driver,
    'const e = document.activeElement; return !!e && e !== document.body && (e.getAttribute("aria-label") || e.textContent.trim()) === arguments[0]',
    what,
    WAIT_MS,
    name,
  );

test('export, clear and import give back the same records, each handing the focus on; Enter on the opened clear dialog deletes nothing', async (t) => {
  const home = freshHome();
  const folder = path.join(home.home, 'saved');
  fs.mkdirSync(folder);
  await withApp(t, async ({ driver }) => {
    await openSettings(driver);
    await sqlOk(driver, "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city, allergies) VALUES ('Ëlira', 'Çeku', '1001', '1991-03-04', 'female', '044', 'Pejë', 'Polen')");
    await sqlOk(driver, "INSERT INTO visits (patient_name, phone, scheduled_at, status, patient_id, duration_minutes, bp, heart_rate, temperature, spo2, weight) VALUES ('Ëlira Çeku', '044', '2026-12-14T09:15', 'completed', 1, 45, '125/85', 71, 37.1, 97, 61.5)");
    await sqlOk(driver, `INSERT INTO encounters (visit_id, patient_id, patient_name, phone, subjective, prescriptions, recommendations, services, temperature)
      VALUES (1, 1, 'Ëlira Çeku', '044', 'Kollë', '[{"drug":"Paracetamol","dose":"500 mg"}]', 'Çaj', '[{"id":1,"name":"EKG","code":"E1","price":20.5}]', 38.2)`);
    const before = dataRows(home);

    // By keyboard at 800 x 600: Enter on each tool's button.
    await resize(driver, { width: 800, height: 600 });
    await (await button(driver, SQ.exportButton)).sendKeys(Key.ENTER);
    const name = `velmora-backup-${new Date().toISOString().slice(0, 10)}.json`;
    const text = await waitForJsonFile(path.join(folder, name));
    await waitForFocusOn(driver, SQ.exportButton, 'the focus back on the export button');
    const exported = JSON.parse(text);
    assert.equal(text, JSON.stringify(exported, null, 2));
    assert.deepEqual(Object.keys(exported), ['version', 'exportedAt', 'app', 'data']);
    assert.equal(exported.data.encounters[0].services, '[{"id":1,"name":"EKG","code":"E1","price":20.5}]');
    fs.renameSync(path.join(folder, name), path.join(home.home, 'first.json'));

    await (await button(driver, SQ.clearButton)).click();
    await waitInPage(driver, 'return document.activeElement?.textContent === arguments[0] && !!document.activeElement.closest("[role=dialog]")', 'the focus on Cancel', WAIT_MS, SQ.cancel);
    await settledScreenshot(driver, 'settings-clear-dialog');
    await press(driver, Key.ENTER);
    await waitInPage(driver, 'return document.querySelectorAll("[role=dialog]").length === 0', 'the clear dialog to close');
    assert.equal(dataRows(home).patients.length, 1, 'Enter on the opened dialog deleted nothing');

    await (await button(driver, SQ.clearButton)).click();
    await dialogButton(driver, SQ.clearConfirm);
    assert.equal(await messageText(driver), SQ.clearComplete);
    assert.deepEqual(dataRows(home), { patients: [], visits: [], encounters: [] });
    // The card's heading: no Enter pressed on from there deletes anything.
    await waitForFocusOn(driver, SQ.dataHeading, 'the focus on the data card heading');

    await pickFile(driver, IMPORT_INPUT, path.join(home.home, 'first.json'));
    await waitInPage(driver, 'return document.body.textContent.includes("Rezerva përmban: 1 pacientë, 1 vizita, 1 takime.")', 'the import dialog');
    await dialogButton(driver, SQ.importConfirm);
    assert.equal(await messageText(driver), SQ.importComplete);
    assert.deepEqual(dataRows(home), before);

    await waitInPage(driver, 'return document.querySelectorAll("[role=dialog], [role=alertdialog]").length === 0', 'the progress dialog to close');
    // The import's own button, never "Clear all data" beside it.
    await waitForFocusOn(driver, SQ.importButton, 'the focus back on the import button');
    await driver.sleep(500);
    await waitForFocusOn(driver, SQ.importButton, 'the focus still on the import button');
    await (await button(driver, SQ.exportButton)).click();
    const again = JSON.parse(await waitForJsonFile(path.join(folder, name)));
    const dataOnly = (rows, table) => rows.map((row) => Object.fromEntries(DATA_COLUMNS[table].split(', ').map((column) => [column, row[column]])));
    for (const table of Object.keys(DATA_COLUMNS)) {
      assert.deepEqual(dataOnly(again.data[table], table), dataOnly(exported.data[table], table));
    }
  }, { home, env: { SANELO_TEST_DOWNLOAD_DIR: folder } });
});

test('files the import refuses leave the database file as it was', async (t) => {
  await withApp(t, async ({ driver, home }) => {
    await openSettings(driver);
    await sqlOk(driver, "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city) VALUES ('Arta', 'Berisha', 'A-1', '1990-01-01', 'female', '044', 'Prishtinë')");
    await sqlOk(driver, "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city) VALUES ('Besnik', 'Hoxha', 'B-2', '1985-01-01', 'male', '045', 'Prizren')");
    const digest = () => crypto.createHash('sha256').update(fs.readFileSync(databaseFile(home))).digest('hex');
    const before = digest();

    const collision = generatedBackup({ patients: 2, visits: 2, encounters: 0 });
    // Two new patients, a visit and a consultation, then what `change` does to them; as JSON text.
    const newRows = (change) => {
      const backup = generatedBackup({ patients: 2, visits: 1, encounters: 1 });
      const [first, second] = backup.data.patients;
      Object.assign(first, { id: 101, personal_number: 'N101' });
      Object.assign(second, { id: 102, personal_number: 'N102' });
      Object.assign(backup.data.visits[0], { id: 201, patient_id: 101 });
      Object.assign(backup.data.encounters[0], { id: 301, visit_id: 201, patient_id: 101 });
      change(backup.data);
      return JSON.stringify(backup).replace('"INFINITY"', '1e999');
    };
    const nested = (depth) => JSON.parse('['.repeat(depth) + ']'.repeat(depth));
    const note = (fields) => (data) => Object.assign(data.encounters[0], fields);
    const files = [
      { name: 'collision.json', text: JSON.stringify(collision), message: SQ.importFailed, confirm: true },
      { name: 'notes.json', text: 'Kjo nuk është JSON {', message: SQ.parseError, confirm: false },
      { name: 'deep.json', text: newRows(note({ subjective: nested(256) })), message: SQ.importFailed, confirm: true },
      { name: 'surrogate.json', text: newRows(note({ subjective: 'x\ud800y' })), message: SQ.importFailed, confirm: true },
      { name: 'infinite.json', text: newRows((data) => Object.assign(data.patients[1], { first_name: 'INFINITY' })), message: SQ.importFailed, confirm: true },
      { name: 'seven.json', text: newRows((data) => { data.patients[0].personal_number = '7.0'; data.patients[1].personal_number = 7; data.visits[0].patient_id = 102; }), message: SQ.importFailed, confirm: true },
      { name: 'long.json', text: newRows(note({ plan: 'ç'.repeat(512 * 1024) + '.' })), message: SQ.importFailed, confirm: true },
      { name: 'id.json', text: newRows((data) => Object.assign(data.encounters[0], { id: 2 ** 53 - 1 })), message: SQ.importFailed, confirm: true },
    ];
    for (const { name, text, message, confirm } of files) {
      const file = path.join(home.home, name);
      fs.writeFileSync(file, text);
      await pickFile(driver, IMPORT_INPUT, file);
      if (confirm) await dialogButton(driver, SQ.importConfirm);
      assert.equal(await messageText(driver), message);
      await waitInPage(driver, 'return document.querySelectorAll("[role=dialog], [role=alertdialog]").length === 0', 'no dialog');
    }
    assert.equal(digest(), before);
    assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT personal_number FROM patients ORDER BY id'), [{ personal_number: 'A-1' }, { personal_number: 'B-2' }]);

    // A value nested as deep as the bridge takes goes through, stored as its JSON text.
    const deepest = path.join(home.home, 'deepest.json');
    fs.writeFileSync(deepest, newRows(note({ subjective: nested(255) })));
    await pickFile(driver, IMPORT_INPUT, deepest);
    await dialogButton(driver, SQ.importConfirm);
    assert.equal(await messageText(driver), SQ.importComplete);
    assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT subjective FROM encounters WHERE id = 301'), [{ subjective: JSON.stringify(nested(255)) }]);
  });
});
