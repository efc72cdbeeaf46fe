// The update prompt and the About screen in the real program. The update endpoint, its CA and
// the release key come from the test build's seams, so a loopback HTTPS server plays the
// update server; a stand-in default handler in the test's HOME records what links open.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { By, Key, Origin } from 'selenium-webdriver';
import {
  databaseFile, findWindow, freshHome, invoke, removeHome, saveScreenshot, sleep, sqliteRows, waitInPage, windowPid,
  withApp, withRecorder,
} from './harness.mjs';
import {
  clickPromptButton, prompt, PROMPT, runUpdate, startUpdateServer, updateSeams, waitForPrompt, waitForRequest,
} from './updateServer.mjs';
import { DB, focused, openHubCard, press, resize, tabTo, waitForHeading } from './patientScreens.mjs';
import { waitForDatabase } from './scheduleScreens.mjs';

/** A screenshot once motion and the last paint have settled (the first snapshot can be stale). */
async function settledScreenshot(driver, name) {
  await sleep(600);
  await driver.takeScreenshot();
  await saveScreenshot(driver, name);
}

const ABOUT = {
  sq: { card: 'Informacion', cards: ['Rreth Zhvilluesit', 'Keni Nevoja Specifike?'] },
  en: { card: 'About', cards: ['About the Developer', 'Need Something More Specific?'] },
};

const aboutLinks = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("a")].map((a) => ({ text: a.textContent, href: a.href }))');

test('About: both links open in the default program, by mouse and by keyboard, and the page stays', async (t) => {
  const home = freshHome();
  const recorder = withRecorder(home);
  await withApp(t, async ({ driver }) => {
    await openHubCard(driver, ABOUT.sq.card);
    await waitForHeading(driver, ABOUT.sq.card);
    const page = await driver.getCurrentUrl();
    const [profile, mail] = await aboutLinks(driver);
    assert.equal(profile.text, profile.href.replace(/^https:\/\/(www\.)?/, '').replace(/\/$/, ''));
    assert.equal(mail.href, `mailto:${mail.text}`);

    await driver.findElement(By.linkText(profile.text)).click();
    assert.match(await recorder.waitFor(profile.href.replace(/\/$/, '')), new RegExp(profile.text.replace(/\./g, '\\.')));
    // The mail link by keyboard alone: Tab reaches it and Enter follows it.
    await tabTo(driver, mail.text);
    await press(driver, Key.ENTER);
    assert.match(await recorder.waitFor(mail.href), /mailto:/);

    assert.equal(await driver.getCurrentUrl(), page);
    await waitForHeading(driver, ABOUT.sq.card);
    assert.equal(await focused(driver), mail.text);
  }, { home });
});

test('About in both languages at both window sizes', async (t) => {
  await withApp(t, async ({ driver }) => {
    await waitForDatabase(driver);
    for (const language of ['sq', 'en']) {
      if (language === 'en') {
        const stored = await invoke(driver, 'plugin:sql|execute', {
          db: DB, query: "INSERT OR REPLACE INTO settings (key, value) VALUES ('language', 'en')", values: [],
        });
        assert.ok(stored.ok, JSON.stringify(stored));
        await driver.navigate().refresh();
      }
      await openHubCard(driver, ABOUT[language].card);
      await waitForHeading(driver, ABOUT[language].card);
      const headings = await driver.executeScript('return [...document.querySelectorAll("h2")].map((h) => h.textContent)');
      assert.deepEqual(headings, ABOUT[language].cards);
      for (const size of [{ width: 1280, height: 800 }, { width: 800, height: 600 }]) {
        await resize(driver, size);
        // Nothing runs past the right edge: every card and link stays inside the window.
        const overflow = await driver.executeScript(`
          return [...document.querySelectorAll('.fui-Card, a')]
            .filter((e) => e.getBoundingClientRect().right > innerWidth + 0.5).map((e) => e.textContent.slice(0, 40));`);
        assert.deepEqual(overflow, []);
        await settledScreenshot(driver, `about-${language}-${size.width}x${size.height}`);
      }
      await driver.findElement(By.xpath('//nav//button')).click();
    }
  });
});

// ---- the update prompt ----------------------------------------------------------------------


/** Keeps what the page writes with console.error from now on, for `loggedErrors`. */
const recordConsoleErrors = (driver) =>
  driver.executeScript(`
    window.__loggedErrors = [];
    const original = console.error.bind(console);
    console.error = (...parts) => { window.__loggedErrors.push(parts.map(String).join(' ')); original(...parts); };`);
const loggedErrors = (driver) => driver.executeScript('return window.__loggedErrors');

const REFUSED = "this platform cannot run the release's installer (msi); nothing was installed";

// One server for the whole file, started by the first update test (the About tests need none).
let server;
const serverStarted = { promise: null };
async function updateServer() {
  serverStarted.promise ??= startUpdateServer();
  server = await serverStarted.promise;
  return server;
}
after(() => server?.stop());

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
    // By keyboard alone: the focus is in the prompt, Tab reaches Later and Enter takes it.
    assert.ok([PROMPT.later, PROMPT.updateNow].includes(await focused(driver)));
    if ((await focused(driver)) !== PROMPT.later) await tabTo(driver, PROMPT.later, 3);
    await press(driver, Key.ENTER);
    await waitInPage(driver, 'return !document.querySelector("[role=dialog]")', 'the prompt to close');
    await waitForHeading(driver, 'Sistemi i Menaxhimit të Klinikës');
  }, updateSeams(await updateServer(), '/manifest?version=1.9.0'));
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
  }, { home, ...updateSeams(await updateServer(), '/manifest?version=2.0.0&kind=msi&size=327680&chunk=16384&delay_ms=150') });
});

// Failures of the download or its check: the prompt's error, with Retry (and Later only for an
// optional release); nothing written.
const failingDownloads = [
  {
    name: 'a signature of other bytes on a mandatory release offers Retry alone, again after a retry',
    endpoint: '/manifest?version=2.0.0&sig=wrong-bytes',
    error: 'The signature verification failed',
    buttons: [PROMPT.retry],
    retry: true,
  },
  {
    name: 'a signature by another key is refused',
    endpoint: '/manifest?version=1.9.0&sig=other-key',
    error: 'The signature was created with a different key than the one provided',
    buttons: [PROMPT.later, PROMPT.retry],
  },
  {
    name: 'a download that announces more than 512 MiB is refused',
    endpoint: '/manifest?version=1.9.0&announce=536870913',
    error: 'the update is larger than 512 MiB; nothing was kept',
    buttons: [PROMPT.later, PROMPT.retry],
  },
  {
    name: 'a download that falls silent ends in the error, not a spinner that never stops',
    endpoint: '/manifest?version=1.9.0&stall_after=20000',
    error: /Operation too slow/,
    buttons: [PROMPT.later, PROMPT.retry],
    seams: { SANELO_TEST_UPDATE_SILENCE_SECONDS: '2' },
  },
];
for (const { name, endpoint, error, buttons, retry, seams } of failingDownloads) {
  test(name, async (t) => {
    const home = freshHome();
    await withApp(t, async ({ driver }) => {
      await waitForPrompt(driver, 'the update prompt', '(d) => d.querySelectorAll("button").length > 0');
      await recordConsoleErrors(driver);
      const first = await runUpdate(driver, PROMPT.updateNow);
      assert.deepEqual(first.state.buttons, buttons);
      assert.ok(first.state.text.includes(PROMPT.failed), first.state.text);
      if (retry) {
        await settledScreenshot(driver, 'update-mandatory-bad-signature');
        const again = await runUpdate(driver, PROMPT.retry);
        assert.deepEqual(again.state.buttons, buttons);
      }
      const logged = await loggedErrors(driver);
      assert.equal(logged.length, retry ? 2 : 1, JSON.stringify(logged));
      for (const line of logged) {
        if (typeof error === 'string') assert.equal(line, `[updater] install failed: ${error}`);
        else assert.match(line, error);
      }
      assert.deepEqual(fs.readdirSync(home.env.TMPDIR), []);
    }, { home, ...updateSeams(await updateServer(), endpoint, seams) });
  });
}

// What the check finds nothing in: no prompt. The page's own check ran at start; the test
// waits for its request, then asks again through the page's bridge to see the answer.
const nothingOffered = [
  { name: 'an endpoint answering 204', endpoint: '/status/204', answer: { ok: null } },
  { name: 'a manifest without a linux-x86_64 installer', endpoint: '/manifest?version=1.9.0&platform=windows-x86_64', error: /`linux-x86_64` were found/ },
  { name: 'a manifest that is not JSON', endpoint: '/hostile/not-json', error: /^the update manifest is not valid JSON/ },
  { name: 'a manifest of the wrong types', endpoint: '/hostile/wrong-types', error: /^invalid type for `version`/ },
  { name: 'a manifest of 2 MiB', endpoint: '/hostile/big', error: /^the update manifest is larger than 1 MiB$/ },
  { name: 'a manifest whose installer address is http', endpoint: '/hostile/http-url', error: /^the update's download address must use https: http:\/\// },
  { name: 'a manifest whose installer address is a file', endpoint: '/hostile/file-url', error: /^the update's download address must use https: file:\/\/\/etc\/passwd$/ },
];
for (const { name, endpoint, answer, error } of nothingOffered) {
  test(`no prompt for ${name}`, async (t) => {
    await withApp(t, async ({ driver }) => {
      await waitForRequest(server, endpoint);
      await sleep(1000);
      assert.equal(await prompt(driver), null);
      const checked = await invoke(driver, 'plugin:updater|check', {});
      if (answer) assert.deepEqual(checked, answer);
      else assert.match(checked.error ?? '', error, JSON.stringify(checked));
      assert.equal(await prompt(driver), null);
    }, updateSeams(await updateServer(), endpoint));
  });
}

test('a restart from the page ends this process and starts one that opens the same database', async (t) => {
  const home = freshHome();
  let restarted;
  try {
    await withApp(t, async ({ driver, display }) => {
      await waitForDatabase(driver);
      const stored = await invoke(driver, 'plugin:sql|execute', {
        db: DB, query: "INSERT INTO settings (key, value) VALUES ('clinic_name', $1)", values: ['Klinika Ëndërr'],
      });
      assert.ok(stored.ok, JSON.stringify(stored));
      const oldPid = windowPid(display, await findWindow(display));
      // The program ends right after it answers, taking the WebDriver session with it: the page
      // sends the request once this script has returned, and the test watches the processes.
      await driver.executeScript("setTimeout(() => window.__SHELL_INTERNALS__.invoke('plugin:process|restart', {}), 200)");

      const processGone = (pid) => !fs.existsSync(`/proc/${pid}`) || fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.startsWith('Z');
      for (let i = 0; i < 200 && !processGone(oldPid); i++) await sleep(100);
      assert.ok(processGone(oldPid), 'the old process has ended');

      let newPid;
      for (let i = 0; i < 200 && !newPid; i++) {
        const window = await findWindow(display).catch(() => null);
        const pid = window && windowPid(display, window);
        if (pid && pid !== oldPid) newPid = pid;
        else await sleep(100);
      }
      assert.ok(newPid, 'a new instance shows its window');
      restarted = newPid;
      const file = databaseFile(home);
      const opensFile = () => {
        try {
          return fs.readdirSync(`/proc/${newPid}/fd`).some((fd) => {
            try { return fs.readlinkSync(`/proc/${newPid}/fd/${fd}`) === file; } catch { return false; }
          });
        } catch { return false; }
      };
      for (let i = 0; i < 200 && !opensFile(); i++) await sleep(100);
      assert.ok(opensFile(), `the new instance has ${file} open`);
      assert.deepEqual(sqliteRows(file, "SELECT value FROM settings WHERE key = 'clinic_name'"), [{ value: 'Klinika Ëndërr' }]);
      process.kill(newPid, 'SIGTERM');
      for (let i = 0; i < 100 && !processGone(newPid); i++) await sleep(100);
      assert.ok(processGone(newPid), 'the new instance ends when asked');
      restarted = undefined;
    }, { home, keepHome: true });
  } finally {
    if (restarted) {
      try { process.kill(restarted, 'SIGTERM'); } catch { /* already gone */ }
    }
    removeHome(home.home);
  }
});
