// The update prompt in the real program. The test build's update seams point the program at a
// loopback HTTPS update server (its own CA and release key), which plays each kind of release.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { Key, Origin } from 'selenium-webdriver';
import { freshHome, saveScreenshot, sleep, waitInPage, withApp } from './harness.mjs';
import { assertFocusStaysInDialog, focused, press, tabTo, waitForHeading } from './patientScreens.mjs';
import { clickPromptButton, lazyUpdateServer, prompt, PROMPT, runUpdate, updateSeams, waitForPrompt } from './updateServer.mjs';

const servers = lazyUpdateServer();
after(() => servers.stop());

/** A screenshot once motion and the last paint have settled (the first snapshot can be stale). */
async function settledScreenshot(driver, name) {
  await sleep(600);
  await driver.takeScreenshot();
  await saveScreenshot(driver, name);
}

/** Keeps what the page writes with console.error from now on, for `loggedErrors`. */
const recordConsoleErrors = (driver) =>
  driver.executeScript(`
    window.__loggedErrors = [];
    const original = console.error.bind(console);
    console.error = (...parts) => { window.__loggedErrors.push(parts.map(String).join(' ')); original(...parts); };`);
const loggedErrors = (driver) => driver.executeScript('return window.__loggedErrors');

const REFUSED = "this platform cannot run the release's installer (msi); nothing was installed";

test('an optional release (1.9.0) shows its prompt over the hub, and Later, reached by keyboard, closes it', async (t) => {
  await withApp(t, async ({ driver }) => {
    await waitForPrompt(driver, 'the update prompt', '(d) => d.textContent.includes("1.9.0")');
    assert.deepEqual(await prompt(driver), {
      role: 'dialog',
      name: PROMPT.title,
      text: `${PROMPT.title}Një version i ri (1.9.0) është i disponueshëm. Përditësoni tani për përmirësimet më të fundit.${PROMPT.later}${PROMPT.updateNow}`,
      buttons: [PROMPT.later, PROMPT.updateNow],
    });
    await settledScreenshot(driver, 'update-optional-confirm');
    // By keyboard alone: the focus is in the prompt and stays there, Tab reaches Later and Enter takes it.
    assert.ok([PROMPT.later, PROMPT.updateNow].includes(await focused(driver)));
    await assertFocusStaysInDialog(driver, 'the update prompt');
    if ((await focused(driver)) !== PROMPT.later) await tabTo(driver, PROMPT.later, 3);
    await press(driver, Key.ENTER);
    await waitInPage(driver, 'return !document.querySelector("[role=dialog]")', 'the prompt to close');
    await waitForHeading(driver, 'Sistemi i Menaxhimit të Klinikës');
  }, updateSeams(await servers.get(), '/manifest?version=1.9.0'));
});

test('a mandatory release (2.0.0) cannot be put off; its download shows the percentage rising, then this platform refuses it', async (t) => {
  const home = freshHome();
  await withApp(t, async ({ driver }) => {
    await waitForPrompt(driver, 'the mandatory prompt', '(d) => d.textContent.includes("2.0.0")');
    let state = await prompt(driver);
    assert.equal(state.role, 'alertdialog');
    assert.ok(state.text.includes(PROMPT.mandatoryNote), state.text);
    assert.deepEqual(state.buttons, [PROMPT.updateNow]);
    await settledScreenshot(driver, 'update-mandatory-confirm');

    await press(driver, Key.ESCAPE);
    await driver.actions().move({ x: 5, y: 5, origin: Origin.VIEWPORT }).click().perform();
    await sleep(300);
    assert.deepEqual((await prompt(driver))?.buttons, [PROMPT.updateNow], 'Escape and the backdrop leave it open');

    await recordConsoleErrors(driver);
    const screenshotWhileDownloading = (async () => {
      await waitForPrompt(driver, 'a percentage', '(d) => /\\d+%/.test(d.textContent)');
      await driver.takeScreenshot(); // the first snapshot can hand back an older frame
      await saveScreenshot(driver, 'update-mandatory-downloading');
    })();
    const { shown, state: failed } = await runUpdate(driver, PROMPT.updateNow);
    await screenshotWhileDownloading;
    const percentages = shown.filter((text) => text !== '').map((text) => Number(text.replace('%', '')));
    assert.ok(percentages.length >= 3, `the percentage rose: ${JSON.stringify(shown)}`);
    assert.deepEqual(percentages, [...percentages].sort((a, b) => a - b));
    assert.ok(percentages.every((percent) => percent <= 100), JSON.stringify(shown));

    assert.deepEqual(failed.buttons, [PROMPT.later, PROMPT.retry]);
    assert.ok(failed.text.includes(PROMPT.failed), failed.text);
    assert.deepEqual(await loggedErrors(driver), [`[updater] install failed: ${REFUSED}`]);
    assert.deepEqual(fs.readdirSync(home.env.TMPDIR), [], 'nothing written into the temporary directory');
    await settledScreenshot(driver, 'update-mandatory-refused');

    await clickPromptButton(driver, PROMPT.later);
    await waitInPage(driver, 'return !document.querySelector("[role=alertdialog]")', 'the prompt to close');
  }, { home, ...updateSeams(await servers.get(), '/manifest?version=2.0.0&kind=msi&size=327680&chunk=16384&delay_ms=150') });
});

// Failures of the download or its check: the prompt's error, with Retry and Later, mandatory
// release or not (a server that keeps failing must not keep the clinic from its screens);
// nothing written.
const failingDownloads = [
  {
    name: 'a signature by another key on a mandatory release offers Later beside Retry, again after a retry',
    endpoint: '/manifest?version=2.0.0&sig=other-key',
    error: 'The signature was created with a different key than the one provided',
    retry: true,
  },
  {
    name: 'a signature of other bytes is refused',
    endpoint: '/manifest?version=1.9.0&sig=wrong-bytes',
    error: 'The signature verification failed',
  },
  {
    name: 'a download that announces more than 512 MiB is refused',
    endpoint: '/manifest?version=1.9.0&announce=536870913',
    error: 'the update is larger than 512 MiB; nothing was kept',
  },
  {
    name: 'a download that falls silent ends in the error, not a spinner that never stops',
    endpoint: '/manifest?version=1.9.0&stall_after=20000',
    error: /Operation too slow/,
    seams: { SANELO_TEST_UPDATE_SILENCE_SECONDS: '2' },
  },
  {
    name: 'a download trickled at 4 bytes a second ends in the error at the end of its first window',
    endpoint: '/manifest?version=2.0.0&trickle=4',
    error: 'the transfer from the update server was too slow: less than 32 KiB arrived in 2 seconds',
    seams: { SANELO_TEST_UPDATE_DEADLINE_SECONDS: '2' },
  },
];
for (const { name, endpoint, error, retry, seams } of failingDownloads) {
  test(name, async (t) => {
    const home = freshHome();
    await withApp(t, async ({ driver }) => {
      await waitForPrompt(driver, 'the update prompt', '(d) => d.querySelectorAll("button").length > 0');
      await recordConsoleErrors(driver);
      const first = await runUpdate(driver, PROMPT.updateNow);
      assert.deepEqual(first.state.buttons, [PROMPT.later, PROMPT.retry]);
      assert.ok(first.state.text.includes(PROMPT.failed), first.state.text);
      if (retry) {
        await settledScreenshot(driver, 'update-mandatory-bad-signature');
        const again = await runUpdate(driver, PROMPT.retry);
        assert.deepEqual(again.state.buttons, [PROMPT.later, PROMPT.retry]);
      }
      const logged = await loggedErrors(driver);
      assert.equal(logged.length, retry ? 2 : 1, JSON.stringify(logged));
      for (const line of logged) {
        if (typeof error === 'string') assert.equal(line, `[updater] install failed: ${error}`);
        else assert.match(line, error);
      }
      assert.deepEqual(fs.readdirSync(home.env.TMPDIR), []);
      await clickPromptButton(driver, PROMPT.later);
      await waitInPage(driver, 'return !document.querySelector("[role=dialog], [role=alertdialog]")', 'the prompt to close');
      await waitForHeading(driver, 'Sistemi i Menaxhimit të Klinikës');
    }, { home, ...updateSeams(await servers.get(), endpoint, seams) });
  });
}
