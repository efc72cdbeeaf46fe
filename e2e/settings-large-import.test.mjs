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
 * Another process that takes the database's write lock when told, so that the import's next
 * batch waits for it. `hold(until)` lets go of a lock it holds and takes it again at once, or,
 * with `until` (a query answering a count), lets the import write one batch at a time until the
 * count is above 0 and holds from there; one process for every hold, so that no start of a new
 * one gives the import time to run ahead. The lock is taken between two of the import's batches:
 * the holder tries again at once, where SQLite's own wait would sleep and lose every turn to the
 * import. The program gives up a wait once the file has shown no write for 5 s; while it holds,
 * the holder touches the file, as a peer that keeps writing would, so that the import waits for
 * the release however long the test's clicks take on a busy machine.
 */
function lockHolder(file) {
  const holder = spawn('python3', ['-c', `
import os, queue, sqlite3, sys, threading, time
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=0)
commands = queue.Queue()
def read():
    for line in sys.stdin:
        commands.put(line.strip())
    commands.put(None)
threading.Thread(target=read, daemon=True).start()
held = False
while True:
    try:
        command = commands.get(timeout=0.1)
    except queue.Empty:
        if held:
            os.utime(sys.argv[1])
        continue
    if held:
        db.execute('ROLLBACK')
        held = False
    if command is None:
        break
    if command.startswith('hold'):
        until = command[len('hold'):].strip()
        while True:
            while True:
                try:
                    db.execute('BEGIN IMMEDIATE')
                    break
                except sqlite3.OperationalError:
                    pass
            if not until or db.execute(until).fetchone()[0] > 0:
                break
            db.execute('ROLLBACK')
            time.sleep(0.005)
        held = True
        print('held', flush=True)
    else:
        print('released', flush=True)`, file], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: holder.stdout })[Symbol.asyncIterator]();
  const send = async (command, answer) => {
    holder.stdin.write(`${command}\n`);
    assert.equal((await lines.next()).value, answer);
  };
  return {
    hold: (until = '') => send(`hold ${until}`, 'held'),
    release: () => send('release', 'released'),
    end: async () => {
      holder.stdin.end();
      if (holder.exitCode === null) await once(holder, 'exit');
    },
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
      const holder = lockHolder(database);
      try {
        await holder.hold();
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
        await holder.release();

        await waitInPage(driver, 'return !!document.querySelector("[role=alertdialog] [role=progressbar][aria-label=Patients]")', 'the first report', 300_000);
        await holder.hold();
        await sleep(300);
        await saveScreenshot(driver, 'settings-import-progress');
        // The visit row is shown from the first report on; its count moves once the patients are
        // done. The import goes on batch by batch until it has written visits, then the next
        // batch waits for the lock while Cancel is pressed.
        await holder.hold('SELECT count(*) FROM visits');
        await dialogButton(driver, SQ.importProgressCancel);
        await sleep(300);
        assert.equal(await driver.executeScript('return document.querySelectorAll("[role=alertdialog]").length'), 1, 'the dialog stays open until the import has stopped');
        await holder.release();
      } finally {
        await holder.end();
      }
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
