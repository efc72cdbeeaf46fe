// The program's own desktop conventions in the real window: message boxes and the locale.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { answerDialog, artifactsDir, findWindow, runSync, sleep, waitInPage, withApp } from './harness.mjs';
import { TEXT, waitForHeading, button, PATIENT, fillForm, tableRows, waitForList, openRegistration, insertPatientsAndOpenList } from './patientScreens.mjs';

/** Waits for a second visible window titled `title` beside `main`, the message box; answers its X id. */
async function messageBox(display, main, title = 'Sanelo') {
  const env = { ...process.env, DISPLAY: display };
  for (let tries = 0; tries < 600; tries++) {
    const found = runSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env });
    const box = found.stdout.trim().split('\n').find((id) => id && id !== main);
    if (box) return box;
    await sleep(100);
  }
  throw new Error(`no message box titled ${title} appeared`);
}

test("alerts and confirms are the desktop's message box over the window, titled with the window's title", async (t) => {
  await withApp(
    t,
    async ({ driver, display }) => {
      await openRegistration(driver);
      await fillForm(driver, PATIENT);
      await (await button(driver, 'Regjistro Pacientin')).click();

      const env = { ...process.env, DISPLAY: display };
      const main = await findWindow(display);
      const box = await messageBox(display, main);
      assert.equal(runSync('xdotool', ['getwindowname', box], { env }).stdout.trim(), 'Sanelo');
      runSync('import', ['-window', 'root', path.join(artifactsDir, 'alert-desktop-message-box.png')], { env });
      await answerDialog(display, box, 'Return');
      // The page goes on once the box is answered, and the box is gone.
      await waitForHeading(driver, TEXT.listTitle);
      await waitForList(driver, 1);
      assert.equal(runSync('xdotool', ['search', '--onlyvisible', '--name', '^Sanelo$'], { env }).stdout.trim(), main);

      // A confirm: Return takes OK, the focused default; Escape cancels.
      for (const { key, confirmed } of [{ key: 'Return', confirmed: 'true' }, { key: 'Escape', confirmed: 'false' }]) {
        await driver.executeScript("window.answered = undefined; setTimeout(() => { window.answered = confirm('Fshi pacientin?'); }, 50);");
        await answerDialog(display, await messageBox(display, main), key);
        const result = await waitInPage(driver, 'return window.answered === undefined ? null : String(window.answered)', 'the answer of the confirm');
        assert.equal(result, confirmed, key);
      }
    },
    { env: { SANELO_TEST_DESKTOP_SCRIPT_DIALOGS: '1' } },
  );
});

test("dates follow the desktop's locale", async (t) => {
  for (const { lang, language, shown } of [
    { lang: 'sq_AL.UTF-8', language: 'sq-AL', shown: '14.7.1985' },
    { lang: 'en_US.UTF-8', language: 'en-US', shown: '7/14/1985' },
  ]) {
    await withApp(
      { name: `locale-${lang}` },
      async ({ driver }) => {
        assert.equal(await driver.executeScript('return navigator.language'), language);
        await insertPatientsAndOpenList(driver, [['Drita', 'Gashi', '1', '1985-07-14', 'female', '044', 'Prizren']]);
        assert.equal((await tableRows(driver))[0][2], shown, lang);
      },
      { env: { LANG: lang, LC_ALL: '', LC_TIME: '' } },
    );
  }
});
