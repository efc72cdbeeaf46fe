// The harness's own promises: every process a test started ends once the test is stopped, and
// the HOME it made goes; a wait ends at its limit even when the page never answers; a read of
// the program's database waits for the program's write lock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import {
  appBinary, clickWhenReady, processesWithEnvironment, runSync, sleep, sqliteRows, waitForPage, waitInPage, waitUntil,
} from './harness.mjs';

// Stopped at the harness's per-test limit, or when the runner ends the test file's process
// (SIGTERM, as node --test does at a file's limit). Checked on a test that never ends by itself,
// run in a process of its own.

const stoppedTest = new URL('./fixtures/drives-until-stopped.mjs', import.meta.url).pathname;

/** Processes (not yet ended) whose environment holds `marker`: whatever the stopped test started. */
const processesMarked = (marker) => processesWithEnvironment(`SANELO_E2E_MARK=${marker}`);

const STOPS = [
  { how: 'at the harness\'s per-test limit', limitMs: 3_000, stop: null },
  { how: 'by SIGTERM to its process', limitMs: null, stop: (child) => child.kill('SIGTERM') },
];

for (const { how, limitMs, stop } of STOPS) {
  test(`a test stopped ${how} leaves none of its processes running and no HOME`, async () => {
    appBinary();
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'sanelo-stopped-'));
    const report = path.join(folder, 'processes.json');
    const marker = randomUUID();
    // The stopped test makes its HOME in this folder, so that what it leaves there is seen.
    const env = { ...process.env, SANELO_E2E_REPORT: report, SANELO_E2E_MARK: marker, TMPDIR: folder };
    delete env.NODE_TEST_CONTEXT; // the stopped test reports to its own output, not to this runner
    if (limitMs) env.SANELO_E2E_TEST_LIMIT_MS = String(limitMs);
    const child = spawn(process.execPath, [stoppedTest], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (data) => { output += data; });
    child.stderr.on('data', (data) => { output += data; });
    const exited = once(child, 'exit');
    try {
      if (stop) {
        // Stopped while its program runs: wait for the state, however long the start takes.
        while (!fs.existsSync(report) && child.exitCode === null) await sleep(100);
        assert.ok(fs.existsSync(report), `the test ended before its program ran:\n${output}`);
        assert.ok(processesMarked(marker).length >= 3, 'Xvfb, the driver and the program run');
        stop(child);
      }
      const [code, signal] = await exited;
      assert.ok(code !== 0 || signal, `the stopped test did not fail:\n${output}`);
      if (limitMs) assert.match(output, /ran past its limit/);
      // The processes end asynchronously after their signal; a few seconds is plenty.
      let left = processesMarked(marker);
      for (let i = 0; i < 100 && left.length > 0; i++) {
        await sleep(100);
        left = processesMarked(marker);
      }
      assert.deepEqual(left, [], 'processes of the stopped test still run');
      assert.deepEqual(fs.readdirSync(folder).filter((name) => name.startsWith('sanelo-e2e-home-')), [],
        'the stopped test left its HOME behind');
    } finally {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });
}

// A WebDriver command does not answer while a native dialog of the program is up, nor once the
// page's process is gone. The wait must still end at its own limit with its own message (not at
// the test's limit, minutes later), and the command it gave up on, failing afterwards, must not
// surface as an unhandled rejection.
const WAIT_LIMIT_MS = 300;
const WAITS = [
  { wait: 'waitForPage', run: (driver) => waitForPage(driver, WAIT_LIMIT_MS), message: 'timed out waiting for the start page to load' },
  { wait: 'waitInPage', run: (driver) => waitInPage(driver, 'return true', 'the answer', WAIT_LIMIT_MS), message: 'timed out waiting for the answer' },
  { wait: 'clickWhenReady', run: (driver) => clickWhenReady(driver, By.css('button'), WAIT_LIMIT_MS), message: 'timed out waiting to click By(css selector, button)' },
  { wait: 'waitUntil', run: (driver) => waitUntil(() => driver.executeScript('return true'), 'the state', WAIT_LIMIT_MS), message: 'timed out waiting for the state' },
];

for (const { wait, run, message } of WAITS) {
  // Without the bound the wait never ends: the test's own timeout reports that.
  test(`${wait} ends at its limit while the page does not answer`, { timeout: 30_000 }, async () => {
    const pending = [];
    const command = () => new Promise((resolve, reject) => pending.push(reject));
    const driver = { executeScript: command, findElement: command };
    const unhandled = [];
    const noteUnhandled = (reason) => unhandled.push(reason);
    process.on('unhandledRejection', noteUnhandled);
    try {
      await assert.rejects(run(driver), { message });
      assert.ok(pending.length > 0, 'the wait sent a command');
      for (const reject of pending) reject(new Error('the page\'s process is gone'));
      await sleep(100); // unhandled rejections are reported once the queued reactions have run
      assert.deepEqual(unhandled, []);
    } finally {
      process.off('unhandledRejection', noteUnhandled);
    }
  });
}

test('a read of a database waits while another connection holds its write lock', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'sanelo-locked-'));
  const file = path.join(folder, 'locked.db');
  let writer;
  try {
    assert.equal(runSync('sqlite3', [file, 'CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1);']).status, 0);
    // Holds the write lock for a second with a row written, as the program does while it writes.
    writer = spawn('sh', ['-c', `{ echo "BEGIN EXCLUSIVE; INSERT INTO t VALUES (2); SELECT 'locked';"; sleep 1; echo 'COMMIT;'; } | sqlite3 "$0"`, file],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    const ended = once(writer, 'exit');
    for await (const output of writer.stdout) if (String(output).includes('locked')) break;
    assert.deepEqual(sqliteRows(file, 'SELECT n FROM t ORDER BY n'), [{ n: 1 }, { n: 2 }]);
    assert.deepEqual(await ended, [0, null]);
  } finally {
    if (writer?.exitCode === null) writer.kill('SIGKILL');
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
