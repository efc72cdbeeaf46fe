// The About screen in the real program: its links leave through the opener to the desktop's
// default program (a stand-in handler in the test's HOME records what they open), in both
// languages and at both window sizes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';
import { freshHome, invoke, saveScreenshot, sleep, withApp, withRecorder } from './harness.mjs';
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
