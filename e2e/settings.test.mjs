// The settings screen in the real program: clinic details and language kept across starts, the
// logo and signature cropped to 200 x 200 PNGs, and the data tools: export, clear, import (with a
// large import cancelled midway) and the files an import refuses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { databaseFile, freshHome, invoke, removeHome, saveScreenshot, sleep, sqliteRows, waitInPage, withApp } from './harness.mjs';
import { DB, control, press, resize, waitForHeading } from './patientScreens.mjs';
import {
  IMPORT_INPUT,
  SQ,
  dialogButton,
  fixtures,
  generatedBackup,
  messageText,
  openSettings,
  pickFile,
  settledScreenshot,
  waitForJsonFile,
  waitForSaveEnabled,
} from './settingsScreens.mjs';

const button = (driver, name) => driver.findElement(By.xpath(`//button[normalize-space(.)="${name}"]`));
const settingsRows = (home) =>
  Object.fromEntries(sqliteRows(databaseFile(home), 'SELECT key, value FROM settings').map(({ key, value }) => [key, value]));

async function typeInto(driver, label, text) {
  const input = await control(driver, label);
  await input.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  if (text) await input.sendKeys(text);
}

/** Width and height of a PNG data URL, read from its header. */
function pngSize(dataUrl) {
  assert.match(dataUrl, /^data:image\/png;base64,/);
  const bytes = Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

/** The colour at (x, y) of an image data URL, decoded by the web view. */
const pixel = (driver, dataUrl, x, y) =>
  driver.executeAsyncScript(
    `const [url, x, y, done] = arguments;
     const image = new Image();
     image.onload = () => {
       const canvas = document.createElement('canvas');
       canvas.width = image.naturalWidth; canvas.height = image.naturalHeight;
       const context = canvas.getContext('2d');
       context.drawImage(image, 0, 0);
       done([...context.getImageData(x, y, 1, 1).data.slice(0, 3)]);
     };
     image.src = url;`,
    dataUrl, x, y,
  );

const isRed = ([r, g, b]) => r > 150 && g < 80 && b < 80;
const isBlue = ([r, g, b]) => b > 150 && r < 80;

/** Controls hidden from assistive technology (a modal dialog hides what lies behind it). */
const hiddenControls = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll('button, input:not([type=file])')]
    .filter((e) => e.closest('[aria-hidden="true"]')).map((e) => e.textContent || e.getAttribute('aria-label') || e.name)`);

async function until(check, what, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

test('clinic details survive leaving the screen, and the chosen language the next start', async (t) => {
  const home = freshHome();
  try {
    await withApp(t, async ({ driver }) => {
      await openSettings(driver);
      const details = [
        ['Emri i Klinikës', ' Klinika "Shëndeti" – Çarshia '],
        ['Emri i Mjekut', 'Arbëresha Krasniqi-Gashi'],
        ['Titulli', 'Dr. sc.'],
        ['Telefoni', '+383 (44) abc'],
        ['Adresa', 'Rr. Nënë Tereza 12, hyrja č'],
        ['Email', 'jo-email'],
      ];
      for (const [label, text] of details) await typeInto(driver, label, text);
      await (await button(driver, SQ.save)).click();
      await waitInPage(driver, 'return document.body.textContent.includes("Ruajtur \u2713")', 'the saved mark');
      assert.deepEqual(settingsRows(home), {
        device_id: settingsRows(home).device_id,
        clinic_name: ' Klinika "Shëndeti" – Çarshia ',
        doctor_name: 'Arbëresha Krasniqi-Gashi',
        doctor_title: 'Dr. sc.',
        address: 'Rr. Nënë Tereza 12, hyrja č',
        city: '',
        phone: '+383 (44) abc',
        email: 'jo-email',
      });

      await driver.findElement(By.xpath('//nav//button')).click();
      await openSettings(driver);
      for (const [label, text] of details) assert.equal(await (await control(driver, label)).getAttribute('value'), text);

      for (const [language, width, height] of [['sq', 1280, 800], ['sq', 760, 600]]) {
        await resize(driver, { width, height });
        await saveScreenshot(driver, `settings-${language}-${width}`);
      }
      await (await button(driver, 'English')).click();
      await waitForHeading(driver, 'Settings');
      await waitForSaveEnabled(driver, 'Save');
      assert.equal(await (await control(driver, 'City')).getAttribute('value'), '');
      for (const [width, height] of [[760, 600], [1280, 800]]) {
        await resize(driver, { width, height });
        await saveScreenshot(driver, `settings-en-${width}`);
      }
      const overflow = await driver.executeScript('return document.documentElement.scrollWidth > innerWidth');
      assert.equal(overflow, false, 'no column runs past the window');
      await until(() => settingsRows(home).language === 'en', 'the stored language');
    }, { home, keepHome: true });

    await withApp(t, async ({ driver }) => {
      await waitForHeading(driver, 'Clinic Management System');
    }, { home });
  } finally {
    removeHome(home.home);
  }
});

test('a landscape PNG and an EXIF-rotated JPEG become 200 x 200 PNGs; Remove deletes the logo', async (t) => {
  await withApp(t, async ({ driver, home }) => {
    await openSettings(driver);
    const fileInputs = await driver.findElements(By.css('input[accept="image/*"]'));
    assert.equal(fileInputs.length, 2);

    await pickFile(driver, 'input[accept="image/*"]', path.join(fixtures, 'landscape.png'));
    await waitInPage(driver, 'const b = [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === "Apply"); return b && !b.disabled', 'Apply');
    assert.equal(await driver.executeScript('return !!document.querySelector("[role=dialog]").closest("[aria-hidden=true]")'), false, 'the dialog is readable');
    await settledScreenshot(driver, 'settings-crop-dialog');
    await dialogButton(driver, 'Apply');
    await waitInPage(driver, 'return document.querySelectorAll("[role=dialog]").length === 0', 'the crop dialog to close');
    const logo = await waitInPage(driver, 'return document.querySelector("img[alt=\'Logo e Klinikës\']")?.src', 'the logo preview');
    assert.deepEqual(pngSize(logo), [200, 200]);
    assert.equal(settingsRows(home).clinic_logo, logo);
    // The landscape image's first crop is its full height, centred: red left, blue right.
    assert.ok(isRed(await pixel(driver, logo, 20, 100)));
    assert.ok(isBlue(await pixel(driver, logo, 180, 100)));
    await until(async () => (await hiddenControls(driver)).length === 0, 'the page to be readable again');

    await pickFile(driver, 'input[accept="image/*"]', path.join(fixtures, 'rotated.jpg'), 1);
    const shown = await waitInPage(driver, 'const i = document.querySelector("img[alt=\'crop source\']"); return i && i.naturalWidth ? [i.naturalWidth, i.naturalHeight] : null', 'the rotated image');
    assert.deepEqual(shown, [300, 600], 'the image is shown upright');
    await waitInPage(driver, 'const b = [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === "Apply"); return b && !b.disabled', 'Apply');
    await dialogButton(driver, 'Apply');
    const signature = await waitInPage(driver, 'return document.querySelector("img[alt=\'Nënshkrimi / Vula e Mjekut\']")?.src', 'the signature preview');
    assert.deepEqual(pngSize(signature), [200, 200]);
    // Upright, the stored top half (red) is on the right.
    assert.ok(isBlue(await pixel(driver, signature, 20, 100)));
    assert.ok(isRed(await pixel(driver, signature, 180, 100)));
    assert.equal(settingsRows(home).doctor_signature, signature);

    const logoField = await driver.findElement(By.xpath('//*[@role="group"][.//*[text()="Logo e Klinikës"]]'));
    await logoField.findElement(By.xpath('.//button[normalize-space(.)="Remove"]')).click();
    await waitInPage(driver, 'return !document.querySelector("img[alt=\'Logo e Klinikës\']")', 'the logo to go');
    await until(() => settingsRows(home).clinic_logo === undefined, 'the stored logo to be deleted');
    assert.equal(settingsRows(home).doctor_signature, signature);
  });
});

const DATA_COLUMNS = {
  patients: 'id, first_name, last_name, personal_number, date_of_birth, gender, email, phone, city, blood_type, allergies, medical_history, created_at, updated_at',
  visits: 'id, patient_name, phone, scheduled_at, status, created_at, updated_at, patient_id, duration_minutes, bp, heart_rate, temperature, spo2, weight',
  encounters: 'id, visit_id, patient_id, patient_name, phone, subjective, objective, assessment, plan, prescriptions, recommendations, services, bp, heart_rate, temperature, spo2, weight, created_at, updated_at',
};
const dataRows = (home) =>
  Object.fromEntries(Object.entries(DATA_COLUMNS).map(([table, columns]) => [table, sqliteRows(databaseFile(home), `SELECT ${columns} FROM ${table} ORDER BY id`)]));

async function sqlOk(driver, query, values = []) {
  const answer = await invoke(driver, 'plugin:sql|execute', { db: DB, query, values });
  assert.ok('ok' in answer, JSON.stringify(answer));
}

test('export, clear and import give back the same records; Enter on the opened clear dialog deletes nothing', async (t) => {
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

    await (await button(driver, SQ.exportButton)).click();
    const name = `velmora-backup-${new Date().toISOString().slice(0, 10)}.json`;
    const text = await waitForJsonFile(path.join(folder, name));
    const exported = JSON.parse(text);
    assert.equal(text, JSON.stringify(exported, null, 2));
    assert.deepEqual(Object.keys(exported), ['version', 'exportedAt', 'app', 'data']);
    assert.equal(exported.data.encounters[0].services, '[{"id":1,"name":"EKG","code":"E1","price":20.5}]');
    fs.renameSync(path.join(folder, name), path.join(home.home, 'first.json'));

    await (await button(driver, SQ.clearButton)).click();
    await waitInPage(driver, 'return document.activeElement?.textContent === arguments[0] && !!document.activeElement.closest("[role=dialog]")', 'the focus on Cancel', 10_000, SQ.cancel);
    await settledScreenshot(driver, 'settings-clear-dialog');
    await press(driver, Key.ENTER);
    await waitInPage(driver, 'return document.querySelectorAll("[role=dialog]").length === 0', 'the clear dialog to close');
    assert.equal(dataRows(home).patients.length, 1, 'Enter on the opened dialog deleted nothing');

    await (await button(driver, SQ.clearButton)).click();
    await dialogButton(driver, SQ.clearConfirm);
    assert.equal(await messageText(driver), SQ.clearComplete);
    assert.deepEqual(dataRows(home), { patients: [], visits: [], encounters: [] });

    await pickFile(driver, IMPORT_INPUT, path.join(home.home, 'first.json'));
    await waitInPage(driver, 'return document.body.textContent.includes("Rezerva përmban: 1 pacientë, 1 vizita, 1 takime.")', 'the import dialog');
    await dialogButton(driver, SQ.importConfirm);
    assert.equal(await messageText(driver), SQ.importComplete);
    assert.deepEqual(dataRows(home), before);

    await waitInPage(driver, 'return document.querySelectorAll("[role=dialog], [role=alertdialog]").length === 0', 'the progress dialog to close');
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
    const files = [
      { name: 'collision.json', text: JSON.stringify(collision), message: SQ.importFailed, confirm: true },
      { name: 'notes.json', text: 'Kjo nuk është JSON {', message: SQ.parseError, confirm: false },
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
  });
});

test('a large import cancelled during the visits keeps every patient and the visits done, and nothing closes it meanwhile', { timeout: 1_500_000 }, async (t) => {
  const counts = { patients: 10_000, visits: 30_000, encounters: 30_000 };
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'sanelo-backup-')), 'large.json');
  fs.writeFileSync(file, JSON.stringify(generatedBackup(counts), null, 2));
  try {
    await withApp(t, async ({ driver, home }) => {
      await openSettings(driver);
      await pickFile(driver, IMPORT_INPUT, file);
      await waitInPage(driver, 'return document.body.textContent.includes("Rezerva përmban: 10000 pacientë, 30000 vizita, 30000 takime.")', 'the import dialog');
      await dialogButton(driver, SQ.importConfirm);
      await waitInPage(driver, 'return !!document.querySelector("[role=alertdialog] [role=progressbar][aria-label=Patients]")', 'the first report', 60_000);
      await settledScreenshot(driver, 'settings-import-progress');

      // Escape, a click outside the dialog and one on the top bar's home button change nothing.
      await press(driver, Key.ESCAPE);
      await driver.actions().move({ x: 5, y: 300 }).click().perform();
      const bar = await driver.executeScript('const r = document.querySelector("nav button").getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]');
      await driver.actions().move({ x: bar[0], y: bar[1] }).click().perform();
      await sleep(500);
      assert.equal(await driver.executeScript('return document.querySelectorAll("[role=alertdialog]").length'), 1);
      assert.equal(await driver.executeScript('return [...document.querySelectorAll("h1")].some((h) => h.textContent === arguments[0])', SQ.title), true);

      // The visit row is shown from the first report on; its count moves once the patients are done.
      await waitInPage(
        driver,
        'const bar = document.querySelector("[role=alertdialog] [role=progressbar][aria-label=Visits]"); return bar && Number(bar.getAttribute("aria-valuenow")) >= 1',
        'the visits to begin',
        1_000_000,
      );
      await dialogButton(driver, SQ.importProgressCancel);
      await waitInPage(driver, 'return document.querySelectorAll("[role=alertdialog]").length === 0', 'the import to stop', 60_000);
      await sleep(500);
      await assert.rejects(driver.switchTo().alert(), 'a cancelled import shows no message');

      const [{ patients, visits, encounters }] = sqliteRows(databaseFile(home), 'SELECT (SELECT COUNT(*) FROM patients) AS patients, (SELECT COUNT(*) FROM visits) AS visits, (SELECT COUNT(*) FROM encounters) AS encounters');
      assert.equal(patients, counts.patients);
      assert.ok(visits >= 300 && visits < counts.visits, `${visits} visits`);
      assert.equal(encounters, 0);
      assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT MAX(id) AS last FROM visits'), [{ last: visits }]);
    });
  } finally {
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
  }
});
