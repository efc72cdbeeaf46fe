// The front end in the real program: the hub in both languages, the clinic database it
// creates at start, and the top bar's way back to the hub.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { WAIT_MS, databaseFile, invoke, removeHome, runSync, saveScreenshot, sqliteRows, waitInPage, withApp } from './harness.mjs';

const DB = 'sqlite:patients.db';

/** The hub's title and card titles once the six cards are on screen. */
async function readHub(driver, title) {
  return waitInPage(
    driver,
    `const heading = document.querySelector('h1');
     if (!heading || heading.textContent !== arguments[0]) return null;
     const cards = [...document.querySelectorAll('.fui-Card')].map((card) => card.querySelector('.fui-Text')?.textContent);
     return cards.length === 6 ? { title: heading.textContent, cards } : null;`,
    `the hub titled ${title}`,
    WAIT_MS,
    title,
  );
}

/**
 * Waits until the page's database start-up has finished (it records a performance measure at
 * its end), then answers the installation id.
 */
async function waitForDatabase(driver) {
  await waitInPage(driver, "return performance.getEntriesByName('sanelo:initDatabase').length > 0", 'the database start-up');
  const answer = await invoke(driver, 'plugin:sql|select', {
    db: DB,
    query: "SELECT value FROM settings WHERE key = 'device_id'",
    values: [],
  });
  if (answer.ok?.length === 1) return answer.ok[0].value;
  throw new Error(`no installation id after start-up: ${JSON.stringify(answer)}`);
}

test('the hub shows in Albanian with its six cards, and the database file has the seven tables', async (t) => {
  let home;
  await withApp(
    t,
    async ({ driver, home: profile }) => {
      home = profile;
      const hub = await readHub(driver, 'Sistemi i Menaxhimit të Klinikës');
      assert.deepEqual(hub.cards, ['Vizitë e Re', 'Orari', 'Vizita të Kaluara', 'Pacientët', 'Konfigurimet', 'Informacion']);
      const subtitle = await driver.findElement(By.xpath('//*[text()="Zgjidhni një opsion për të vazhduar"]'));
      assert.ok(await subtitle.isDisplayed());
      await waitForDatabase(driver);
      await saveScreenshot(driver, 'hub-sq');
    },
    { keepHome: true },
  );
  try {
    const file = databaseFile(home);
    assert.ok(fs.existsSync(file), `${file} exists`);
    const tables = sqliteRows(file, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    assert.deepEqual(tables.map(({ name }) => name), ['drugs', 'encounters', 'patients', 'services', 'settings', 'users', 'visits']);
    assert.deepEqual(sqliteRows(file, 'SELECT COUNT(*) AS n FROM drugs'), [{ n: 50 }]);
  } finally {
    removeHome(home.home);
  }
});

test('with English stored, the hub shows in English after the next start', async (t) => {
  let home;
  await withApp(
    t,
    async ({ driver, home: profile }) => {
      home = profile;
      await waitForDatabase(driver);
      const stored = await invoke(driver, 'plugin:sql|execute', {
        db: DB,
        query: "INSERT INTO settings (key, value) VALUES ('language', $1)",
        values: ['en'],
      });
      assert.deepEqual(stored.ok?.[0], 1, JSON.stringify(stored));
    },
    { keepHome: true },
  );
  try {
    await withApp(
      t,
      async ({ driver }) => {
        const hub = await readHub(driver, 'Clinic Management System');
        assert.deepEqual(hub.cards, ['New Visit', 'Schedule', 'Past Visits', 'Patients', 'Settings', 'About']);
        await saveScreenshot(driver, 'hub-en');
      },
      { home },
    );
  } finally {
    removeHome(home.home);
  }
});

test('the Home button of the top bar returns from another screen to the hub', async (t) => {
  await withApp(t, async ({ driver }) => {
    await readHub(driver, 'Sistemi i Menaxhimit të Klinikës');
    await driver.findElement(By.xpath('//*[contains(@class, "fui-Card")][.//*[text()="Pacientët"]]')).click();
    await waitInPage(driver, 'return document.querySelector("nav button") && !document.querySelector(".fui-Card h1, header h1")', 'the top bar');
    const home = await driver.findElement(By.xpath('//nav//button[normalize-space(.)="Ballina"]'));
    await home.click();
    const hub = await readHub(driver, 'Sistemi i Menaxhimit të Klinikës');
    assert.equal(hub.cards.length, 6);
    assert.equal(await driver.executeScript('return document.querySelector("nav")'), null);
  });
});

test("the hub's cards stand in three columns when wide, two at 800 px and one at 768 px or less", async (t) => {
  await withApp(t, async ({ driver }) => {
    await readHub(driver, 'Sistemi i Menaxhimit të Klinikës');
    const columns = [];
    for (const width of [1280, 800, 768, 600]) {
      await driver.manage().window().setRect({ width, height: 700 });
      columns.push(
        await waitInPage(
          driver,
          `if (innerWidth !== arguments[0]) return null;
           const grid = document.querySelector('.fui-Card').parentElement;
           return getComputedStyle(grid).gridTemplateColumns.trim().split(/\\s+/).length;`,
          `a window ${width} px wide`,
          WAIT_MS,
          width,
        ),
      );
      if (width === 768) await saveScreenshot(driver, 'hub-768px');
    }
    assert.deepEqual(columns, [3, 2, 1, 1]);
  });
});
