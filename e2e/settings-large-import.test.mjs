// A large import in the real program, cancelled while it writes the visits: every patient and the
// visits done stay, no encounter is written, and nothing but the import's end closes its dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { databaseFile, sleep, sqliteRows, waitInPage, withApp } from './harness.mjs';
import { assertFocusStaysInDialog, press } from './patientScreens.mjs';
import { IMPORT_INPUT, SQ, dialogButton, generatedBackup, openSettings, pickFile, settledScreenshot, sqlOk } from './settingsScreens.mjs';

// The test command gives a file 180 s, and every row the import writes is its own transaction
// (a disk sync, 20 to 50 ms here). So the first 9,900 patients are stored beforehand, exactly as the
// file holds them: the import skips them as duplicates, writes the last 100, then the visits.
const SEEDED_PATIENTS = 9_900;

test('a large import cancelled during the visits keeps every patient and the visits done, and nothing closes it meanwhile', async (t) => {
  const counts = { patients: 10_000, visits: 30_000, encounters: 30_000 };
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'sanelo-backup-')), 'large.json');
  fs.writeFileSync(file, JSON.stringify(generatedBackup(counts), null, 2));
  try {
    await withApp(t, async ({ driver, home }) => {
      await openSettings(driver);
      await sqlOk(
        driver,
        `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $1 - 1)
         INSERT INTO patients (id, first_name, last_name, personal_number, date_of_birth, gender, phone, city, created_at, updated_at)
         SELECT i + 1, 'Emri' || i, 'Krasniqi', printf('P%06d', i), '1980-01-01', CASE i % 2 WHEN 1 THEN 'male' ELSE 'female' END,
                '+38344000000', 'Prizren', '2026-01-01 08:00:00', '2026-01-01 08:00:00'
         FROM n`,
        [SEEDED_PATIENTS],
      );
      await pickFile(driver, IMPORT_INPUT, file);
      await waitInPage(driver, 'return document.body.textContent.includes("Rezerva përmban: 10000 pacientë, 30000 vizita, 30000 takime.")', 'the import dialog');
      await dialogButton(driver, SQ.importConfirm);
      await waitInPage(driver, 'return !!document.querySelector("[role=alertdialog] [role=progressbar][aria-label=Patients]")', 'the first report', 60_000);
      await settledScreenshot(driver, 'settings-import-progress');
      await assertFocusStaysInDialog(driver, 'the import progress dialog');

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
        150_000,
      );
      await dialogButton(driver, SQ.importProgressCancel);
      await waitInPage(driver, 'return document.querySelectorAll("[role=alertdialog]").length === 0', 'the import to stop', 30_000);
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
