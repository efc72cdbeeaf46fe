// The harness ends every process a test started once the test is stopped, and removes the HOME
// it made: at the harness's per-test limit, or when the runner ends the test file's process
// (SIGTERM, as node --test does at a file's limit). Checked on a test that never ends by
// itself, run in a process of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { appBinary, processesWithEnvironment, sleep } from './harness.mjs';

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
