// A file the page hands out as a download goes through the save dialog (or, in the test
// build, to the folder the test names); a cancel saves nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { WAIT_MS, answerDialog, findWindow, freshHome, invoke, runSync, sleep, waitForFile, withApp } from './harness.mjs';

const startDownload = (driver, name, text) =>
  driver.executeScript(
    `const [name, text] = arguments;
     const link = document.createElement('a');
     link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
     link.download = name;
     document.body.appendChild(link);
     link.click();
     link.remove();`,
    name, text,
  );

test('a download is saved under its suggested name', async (t) => {
  const home = freshHome();
  const folder = path.join(home.home, 'saved');
  fs.mkdirSync(folder);
  await withApp(t, async ({ driver }) => {
    await startDownload(driver, 'velmora-backup-2026-12-16.json', '{"version":"1.0"}');
    assert.equal((await waitForFile(path.join(folder, 'velmora-backup-2026-12-16.json')))?.toString('utf8'), '{"version":"1.0"}');
  }, { home, env: { SANELO_TEST_DOWNLOAD_DIR: folder } });
});

test('a cancelled save writes nothing', async (t) => {
  const home = freshHome();
  await withApp(t, async ({ driver, display }) => {
    // The real dialog, so that the test sees the download arrive before it cancels it.
    await startDownload(driver, 'report.pdf', 'data');
    await answerDialog(display, await findWindow(display, 'Save File', WAIT_MS), 'Escape');
    await sleep(1000);
    assert.equal(runSync('find', [home.home, '-name', 'report.pdf*']).stdout.trim(), '');
    assert.equal(await driver.executeScript('return document.readyState'), 'complete');
  }, { home });
});

test('the real save dialog offers the suggested name and saves where the user says', async (t) => {
  await withApp(t, async ({ driver, display, home }) => {
    const target = path.join(home.home, 'chosen.csv');
    await startDownload(driver, 'encounters.csv', 'a,b\n');
    const dialog = await findWindow(display, 'Save File', WAIT_MS);
    await saveDialogShot(driver, display, t.name);
    // The name field holds the suggested name and has the focus: replace it with a full path.
    await answerDialog(display, dialog, 'Return', { text: target });
    assert.equal((await waitForFile(target))?.toString('utf8'), 'a,b\n');
  });
});

/** The dialog is a separate window, so the screenshot of the whole display shows it. */
async function saveDialogShot(driver, display, name) {
  const file = path.join(path.dirname(new URL(import.meta.url).pathname), 'artifacts', `${name.replace(/[^A-Za-z0-9._-]+/g, '_')}-dialog.png`);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  runSync('import', ['-window', 'root', file], { env: { ...process.env, DISPLAY: display } });
}

test('a download that cannot be saved is reported in a dialog, and the program goes on', async (t) => {
  const home = freshHome();
  const missing = path.join(home.home, 'no', 'such', 'folder');
  await withApp(t, async ({ driver, display, stderr }) => {
    await startDownload(driver, 'report.pdf', 'data');
    const dialog = await findWindow(display, 'Error', WAIT_MS);
    await saveDialogShot(driver, display, t.name);
    // The dialog shows the text the program also writes to its standard error.
    const reportedLine = () => stderr().split('\n').find((line) => line.startsWith('sanelo: The file could not be saved: '));
    for (let tries = 0; tries < 600 && !reportedLine(); tries++) await sleep(100);
    const reported = reportedLine();
    assert.ok(reported, stderr());
    t.diagnostic(reported);
    assert.ok(reported.length > 'sanelo: The file could not be saved: '.length, reported);
    await answerDialog(display, dialog, 'Return');

    assert.equal(runSync('find', [home.home, '-name', 'report.pdf*']).stdout.trim(), '');
    assert.equal(fs.existsSync(path.join(home.home, 'no')), false);
    // The program goes on: its window is there and the page still answers through the bridge.
    await findWindow(display, 'Sanelo', WAIT_MS);
    const answer = await invoke(driver, 'plugin:sql|load', { db: 'sqlite:patients.db' });
    assert.deepEqual(answer, { ok: 'sqlite:patients.db' });
  }, { home, captureStderr: true, env: { SANELO_TEST_DOWNLOAD_DIR: missing } });
});
