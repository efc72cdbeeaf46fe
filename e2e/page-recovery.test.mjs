// The window keeps working when its page's process ends by itself (a crash in the graphics
// driver, the kernel's out-of-memory killer): the shell loads the start page again in the same
// window, and gives up with a message once the page keeps ending.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { WAIT_MS, answerDialog, beforeDeadline, databaseFile, findWindow, invoke, launchApp, processesWithEnvironment, sleep, sqliteRows, testLimitMs, waitForPage, waitInPage, waitUntil, windowPid } from './harness.mjs';
import { PATIENT, TEXT, acceptAlert, button, fillForm, openHubCard, openRegistration, type, waitForHeading, waitForList } from './patientScreens.mjs';

/** The ids of the web view's page processes started with this test's HOME. */
function pageProcesses(home) {
  return processesWithEnvironment(`HOME=${home.home}`)
    .filter((line) => /\/WebKitWebProcess$/.test(line.split(' ').slice(1).join(' ')))
    .map((line) => Number(line.split(' ')[0]));
}

/** Ends every page process of the program at once, as the out-of-memory killer would. */
function killPage(home) {
  const killed = pageProcesses(home);
  assert.ok(killed.length > 0, 'the program runs no page process');
  for (const pid of killed) {
    try { process.kill(pid, 'SIGKILL'); } catch { /* ended meanwhile */ }
  }
  return killed;
}

/**
 * Ends the page's process and waits until the hub is shown again; answers the driver of the new
 * session (WebDriver ends a session whose page's process has gone).
 */
async function killPageAndWaitForHub(app) {
  killPage(app.home);
  const driver = await app.reconnect();
  await waitForPage(driver);
  await waitForHub(driver);
  return driver;
}

const waitForHub = (driver) =>
  waitInPage(driver, 'return !!document.querySelector("h1") && !document.querySelector("nav")', 'the hub');

const reports = (app, line) => app.stderr().split('\n').filter((reportedLine) => reportedLine === line).length;

/** Waits until the program's standard error holds `line` `count` times (the pipe is read as the test waits). */
const reported = (app, line, count) =>
  waitUntil(() => reports(app, line) >= count, `${count} × "${line}" on standard error`).catch((error) => {
    throw new Error(`${error.message}; it holds:\n${app.stderr()}`);
  });

const recoveredLine = "sanelo: the window's page ended: its process crashed; loading the start page again";

test('the page comes back in the same window after its process is killed on the hub, during endless reads and in an unsaved registration', async (t) => {
  const app = await launchApp({ signal: t.signal, limitMs: testLimitMs, captureStderr: true, attach: true });
  try {
    const { home, display } = app;
    let driver = app.driver;
    await waitForPage(driver);
    await waitForHub(driver);
    const window = await findWindow(display);
    const programPid = windowPid(display, window);

    // On the hub.
    driver = await killPageAndWaitForHub(app);
    assert.equal(await findWindow(display), window, 'the hub came back in another window');
    assert.equal(windowPid(display, window), programPid, 'the program was started again');
    await reported(app, recoveredLine, 1);

    // During reads that never end, as many as the pool has connections: the gone page's reads
    // are interrupted and their connections given back, or the next statement would wait for
    // one until the pool's time-out.
    const db = 'sqlite:e2e-endless.db';
    assert.deepEqual(await invoke(driver, 'plugin:sql|load', { db }), { ok: db });
    await driver.executeScript(`
      const endless = 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ';
      for (let i = 0; i < 10; i++) {
        window.__SHELL_INTERNALS__.invoke('plugin:sql|select', { db: arguments[0],
          query: endless + (i % 2 ? 'SELECT i FROM n' : 'SELECT count(*) AS n FROM n'), values: [] }).catch(() => {});
      }`, db);
    await sleep(500);
    driver = await killPageAndWaitForHub(app);
    await driver.manage().setTimeouts({ script: 120_000 });
    assert.deepEqual(await invoke(driver, 'plugin:sql|select', { db, query: 'SELECT 1 AS one', values: [] }), { ok: [{ one: 1 }] });

    // With a registration typed but not saved, after a patient was saved.
    await openRegistration(driver);
    await fillForm(driver, PATIENT, 'Femër');
    await (await button(driver, 'Regjistro Pacientin')).click();
    assert.equal(await acceptAlert(driver), TEXT.success);
    await waitForHeading(driver, TEXT.listTitle);
    await waitForList(driver, 1);
    await (await button(driver, 'Shto Pacient')).click();
    await waitForHeading(driver, TEXT.registrationTitle);
    await type(driver, 'Emri', 'Arbër');
    await type(driver, 'Mbiemri', 'Lleshi');
    driver = await killPageAndWaitForHub(app);
    await openHubCard(driver, 'Pacientët');
    await waitForList(driver, 1);
    assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT first_name, last_name FROM patients'),
      [{ first_name: PATIENT.firstName, last_name: PATIENT.lastName }]);

    assert.equal(windowPid(display, await findWindow(display)), programPid);
    await reported(app, recoveredLine, 3);
    assert.equal(reports(app, recoveredLine), 3, app.stderr());
  } finally {
    await app.close();
  }
});

test('a page that ends four times within a minute is given up: a message, then the program ends with status 101', async (t) => {
  const app = await launchApp({ signal: t.signal, limitMs: testLimitMs, captureStderr: true, attach: true });
  try {
    const { home, display } = app;
    await waitForPage(app.driver);
    // Each kill ends the page that the last recovery loaded, as soon as it has loaded.
    const kills = [];
    for (let kill = 1; kill <= 4; kill++) {
      if (kill > 1) await waitForPage(await app.reconnect());
      killPage(home);
      kills.push(Date.now());
    }
    assert.ok(kills[3] - kills[0] < 60_000, `the four kills took ${kills[3] - kills[0]} ms`);

    const message = await findWindow(display, 'Error');
    await reported(app, "sanelo: the window's page ended: its process crashed; it ended too often to be loaded again", 1);
    let ended = false;
    app.exited.then(() => { ended = true; });
    await sleep(500);
    assert.ok(!ended, 'the program ended before its message was answered');
    await answerDialog(display, message, 'Return');
    const status = await beforeDeadline(app.exited, Date.now() + WAIT_MS, 'the program did not end after its message was answered');
    assert.equal(status, 101);
  } finally {
    await app.close();
  }
});
