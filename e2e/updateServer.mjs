// The loopback update server and the update prompt as a user sees it, shared by the updater's
// end-to-end tests and its page benchmark. Importing it runs nothing.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { By } from 'selenium-webdriver';
import { WAIT_MS, beforeDeadline, removeHome, sleep, waitInPage } from './harness.mjs';

const serverScript = fileURLToPath(new URL('../native/src/groups/updater/testing/update_server.py', import.meta.url));

/**
 * Starts the loopback update server in a folder of its own (its CA, keys and installers);
 * answers { proc, dir, base, ca, pubkey, stop() }. The server prints one JSON line when ready.
 */
export function startUpdateServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sanelo-update-server-'));
  const proc = spawn('python3', [serverScript, dir], { stdio: ['ignore', 'pipe', 'inherit'] });
  const stop = () => {
    proc.kill('SIGTERM');
    removeHome(dir);
  };
  return new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (data) => {
      out += data;
      const end = out.indexOf('\n');
      if (end >= 0) resolve({ proc, dir, stop, ...JSON.parse(out.slice(0, end)) });
    });
    proc.once('exit', (code) => reject(new Error(`the update server exited with ${code}`)));
  });
}

/** One server for a test file, started by its first use; the file stops it in its `after` hook. */
export function lazyUpdateServer() {
  let started;
  return {
    get: () => (started ??= startUpdateServer()),
    stop: async () => {
      if (started) (await started).stop();
    },
  };
}

/** Launch options that point the program's update seams at `endpoint` (a path with its query). */
export const updateSeams = (server, endpoint, extra = {}) => ({
  env: {
    SANELO_TEST_UPDATE_ENDPOINT: `${server.base}${endpoint}`,
    SANELO_TEST_UPDATE_CA: server.ca,
    SANELO_TEST_UPDATE_PUBKEY: server.pubkey,
    ...extra,
  },
});

/** Waits until the server has been asked for `endpoint` (each request is in its log). */
export async function waitForRequest(server, endpoint, timeoutMs = 20_000) {
  const log = path.join(server.dir, 'requests.jsonl');
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const lines = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : [];
    if (lines.some((line) => JSON.parse(line).path === endpoint)) return;
    if (Date.now() > deadline) throw new Error(`the program never asked for ${endpoint}`);
    await sleep(100);
  }
}

export const PROMPT = {
  title: 'Përditësim i disponueshëm',
  mandatoryNote: 'Ky është një përditësim i detyrueshëm.',
  updateNow: 'Përditëso tani',
  later: 'Më vonë',
  retry: 'Provo përsëri',
  downloading: 'Duke shkarkuar përditësimin…',
  failed: 'Përditësimi nuk u instalua. Ju lutemi provoni përsëri.',
};

/** The prompt as a user sees it: its role, title, text and buttons; null when none shows. */
export const prompt = (driver) =>
  driver.executeScript(`
    const dialog = document.querySelector('[role=dialog], [role=alertdialog]');
    if (!dialog) return null;
    return {
      role: dialog.getAttribute('role'),
      name: document.getElementById(dialog.getAttribute('aria-labelledby'))?.textContent ?? '',
      text: dialog.textContent,
      buttons: [...dialog.querySelectorAll('button')].map((b) => b.textContent),
    };`);

/** Waits until a prompt shows for which the page-side `test(dialog)` holds. */
export const waitForPrompt = (driver, what, test = '() => true', timeoutMs = 30_000) =>
  waitInPage(
    driver,
    `const dialog = document.querySelector('[role=dialog], [role=alertdialog]');
     return dialog && (${test})(dialog);`,
    what,
    timeoutMs,
  );

export async function clickPromptButton(driver, name) {
  await driver.findElement(By.xpath(`//*[@role="dialog" or @role="alertdialog"]//button[normalize-space(.)="${name}"]`)).click();
}

/**
 * Clicks `button` and waits until the prompt leaves its download (its buttons are back); answers
 * each distinct progress text shown on the way ('' for no percentage) and the state it ended in.
 */
export async function runUpdate(driver, button, timeoutMs = WAIT_MS) {
  await clickPromptButton(driver, button);
  const shown = [];
  const deadline = Date.now() + timeoutMs;
  let text = '';
  for (;;) {
    const state = await beforeDeadline(prompt(driver), deadline, `the prompt still reads ${text}`);
    if (state && state.buttons.length > 0) return { shown, state };
    text = state?.text ?? '';
    const at = text.indexOf(PROMPT.downloading);
    if (at >= 0) {
      const percent = text.slice(at + PROMPT.downloading.length).trim();
      if (shown[shown.length - 1] !== percent) shown.push(percent);
    }
    if (Date.now() > deadline) throw new Error(`the prompt still reads ${text}`);
    await sleep(50);
  }
}
