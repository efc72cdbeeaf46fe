// What the program's update check offers nothing for, and the restart, in the real program: the
// test build's update seams point it at a loopback HTTPS update server.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { databaseFile, findWindow, freshHome, invoke, removeHome, sleep, sqliteRows, windowPid, withApp } from './harness.mjs';
import { DB } from './patientScreens.mjs';
import { waitForDatabase } from './scheduleScreens.mjs';
import { lazyUpdateServer, prompt, updateSeams, waitForRequest } from './updateServer.mjs';

const servers = lazyUpdateServer();
after(() => servers.stop());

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
  {
    name: 'a manifest trickled at 4 bytes a second (the check ends at its deadline)',
    endpoint: '/manifest?version=1.9.0&manifest_trickle=4',
    error: /^the update server did not send its whole answer within 2 seconds$/,
    seams: { SANELO_TEST_UPDATE_DEADLINE_SECONDS: '2' },
  },
];
for (const { name, endpoint, answer, error, seams } of nothingOffered) {
  test(`no prompt for ${name}`, async (t) => {
    await withApp(t, async ({ driver }) => {
      await waitForRequest(await servers.get(), endpoint);
      await sleep(1000);
      assert.equal(await prompt(driver), null);
      const checked = await invoke(driver, 'plugin:updater|check', {});
      if (answer) assert.deepEqual(checked, answer);
      else assert.match(checked.error ?? '', error, JSON.stringify(checked));
      assert.equal(await prompt(driver), null);
    }, updateSeams(await servers.get(), endpoint, seams));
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
