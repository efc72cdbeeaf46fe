// A large import in the real program, cancelled while it writes the visits: every patient and the
// visits of the batches done stay (whole batches only), no encounter is written, the progress
// dialog counts in the same steps, and nothing but the import's end closes the dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { Key } from 'selenium-webdriver';
import { databaseFile, saveScreenshot, sleep, sqliteRows, waitInPage, withApp } from './harness.mjs';
import { assertFocusStaysInDialog, press } from './patientScreens.mjs';
import { IMPORT_INPUT, SQ, dialogButton, generatedBackup, openSettings, pickFile } from './settingsScreens.mjs';

/**
 * Holds the database's write lock from another process until `release` is called, so the
 * import's next batch waits for it. The program gives up a wait once the file has shown no
 * write for 5 s; the holder touches the file meanwhile, as a peer that keeps writing would, so
 * that the import waits for the release however long the test's clicks take on a busy machine.
 */
async function holdWriteLock(file) {
  const holder = spawn('python3', ['-c', `
import os, sqlite3, sys, threading
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
db.execute('BEGIN IMMEDIATE')
print('held', flush=True)
released = threading.Event()
threading.Thread(target=lambda: (sys.stdin.read(), released.set()), daemon=True).start()
while not released.wait(0.1):
    os.utime(sys.argv[1])
db.execute('ROLLBACK')`, file], { stdio: ['pipe', 'pipe', 'inherit'] });
  const [line] = await once(createInterface({ input: holder.stdout }), 'line');
  assert.equal(line, 'held');
  return async () => {
    holder.stdin.end();
    await once(holder, 'exit');
  };
}

// Every "done / total" the progress rows show, per row label, as the page draws them.
const RECORD_PROGRESS = `
  const seen = (window.__progressSeen = { Patients: [], Visits: [], Encounters: [] });
  new MutationObserver(() => {
    for (const bar of document.querySelectorAll('[role=alertdialog] [role=progressbar]')) {
      const figures = bar.previousElementSibling?.lastElementChild?.textContent ?? '';
      const done = Number(figures.split(' / ')[0].replace(/\\D/g, ''));
      const list = seen[bar.getAttribute('aria-label')];
      if (list && list.at(-1) !== done) list.push(done);
    }
  }).observe(document.body, { subtree: true, childList: true, characterData: true });`;

test('a large import cancelled during the visits keeps every patient and whole batches of visits, and nothing closes it meanwhile', async (t) => {
  const counts = { patients: 10_000, visits: 30_000, encounters: 30_000 };
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'sanelo-backup-')), 'large.json');
  fs.writeFileSync(file, JSON.stringify(generatedBackup(counts), null, 2));
  try {
    await withApp(t, async ({ driver, home }) => {
      await openSettings(driver);
      const database = databaseFile(home);
      await pickFile(driver, IMPORT_INPUT, file);
      await waitInPage(driver, 'return document.body.textContent.includes("Rezerva përmban: 10000 pacientë, 30000 vizita, 30000 takime.")', 'the import dialog');
      await driver.executeScript(RECORD_PROGRESS);

      // The first batch waits for the lock: the dialog stays open whatever the user does.
      let release = await holdWriteLock(database);
      await dialogButton(driver, SQ.importConfirm);
      await waitInPage(driver, 'return !!document.querySelector("[role=alertdialog]")', 'the progress dialog');
      await assertFocusStaysInDialog(driver, 'the import progress dialog');
      await press(driver, Key.ESCAPE);
      await driver.actions().move({ x: 5, y: 300 }).click().perform();
      const bar = await driver.executeScript('const r = document.querySelector("nav button").getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]');
      await driver.actions().move({ x: bar[0], y: bar[1] }).click().perform();
      await sleep(300);
      assert.equal(await driver.executeScript('return document.querySelectorAll("[role=alertdialog]").length'), 1);
      assert.equal(await driver.executeScript('return [...document.querySelectorAll("h1")].some((h) => h.textContent === arguments[0])', SQ.title), true);
      await release();

      await waitInPage(driver, 'return !!document.querySelector("[role=alertdialog] [role=progressbar][aria-label=Patients]")', 'the first report', 300_000);
      release = await holdWriteLock(database);
      await sleep(300);
      await saveScreenshot(driver, 'settings-import-progress');
      await release();
      // The visit row is shown from the first report on; its count moves once the patients are
      // done. Then the next batch waits for the lock while Cancel is pressed.
      await waitInPage(
        driver,
        'const bar = document.querySelector("[role=alertdialog] [role=progressbar][aria-label=Visits]"); return bar && Number(bar.getAttribute("aria-valuenow")) >= 1',
        'the visits to begin',
        300_000,
      );
      release = await holdWriteLock(database);
      await dialogButton(driver, SQ.importProgressCancel);
      await sleep(300);
      assert.equal(await driver.executeScript('return document.querySelectorAll("[role=alertdialog]").length'), 1, 'the dialog stays open until the import has stopped');
      await release();
      await waitInPage(driver, 'return document.querySelectorAll("[role=alertdialog]").length === 0', 'the import to stop', 300_000);
      await sleep(500);
      await assert.rejects(driver.switchTo().alert(), 'a cancelled import shows no message');

      const [{ patients, visits, encounters }] = sqliteRows(database, 'SELECT (SELECT COUNT(*) FROM patients) AS patients, (SELECT COUNT(*) FROM visits) AS visits, (SELECT COUNT(*) FROM encounters) AS encounters');
      assert.equal(patients, counts.patients);
      // A batch is one report interval, 300 of 30,000 visits, written whole or not at all.
      assert.ok(visits >= 300 && visits < counts.visits && visits % 300 === 0, `${visits} visits`);
      assert.equal(encounters, 0);
      assert.deepEqual(sqliteRows(database, 'SELECT MAX(id) AS last FROM visits'), [{ last: visits }]);

      // The dialog counted in the import's steps: every 100 patients, every 300 visits.
      const seen = await driver.executeScript('return window.__progressSeen');
      assert.ok(seen.Patients.length >= 2, JSON.stringify(seen.Patients));
      assert.ok(seen.Patients.every((done) => done % 100 === 0), JSON.stringify(seen.Patients));
      assert.equal(seen.Patients.at(-1), counts.patients);
      assert.ok(seen.Visits.every((done) => done % 300 === 0), JSON.stringify(seen.Visits));
      assert.ok(seen.Visits.at(-1) <= visits, `${seen.Visits.at(-1)} shown, ${visits} written`);
      assert.deepEqual(seen.Encounters, [0]);
    });
  } finally {
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
  }
});
