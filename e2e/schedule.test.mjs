// The weekly schedule in the real program: booking from the grid (by search, by typing and by
// keyboard alone), the rows in the database file, the chips, the upcoming list and cancelling.
process.env.TZ = 'Europe/Tirane';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';
import { WAIT_MS, clickWhenReady, databaseFile, invoke, saveScreenshot, sleep, sqliteRows, waitInPage, withApp } from './harness.mjs';
import { DB, acceptAlert, fieldMessage, focused, openHubCard, press, resize, selectAll, switchToEnglish, tabTo } from './patientScreens.mjs';
import { MONTHS, addDays, dateKey, mondayOf, pad, waitForDatabase, weekLabel } from './scheduleScreens.mjs';

const APP_OPTIONS = { env: { TZ: 'Europe/Tirane' } };
const TEXT = {
  hubTitle: 'Sistemi i Menaxhimit të Klinikës',
  schedule: 'Orari',
  book: 'Shto',
  cancelVisit: 'Anulo Vizitën',
  required: 'E domosdoshme',
  failed: 'Dështoi planifikimi i vizitës. Ju lutemi provoni përsëri.',
  linkPatient: 'Lidh me pacient të regjistruar (opsionale)',
};
const xpathText = (text) => (text.includes('"') ? `concat("${text.split('"').join('", \'"\', "')}")` : `"${text}"`);

async function openSchedule(driver) {
  await waitInPage(driver, 'return [...document.querySelectorAll("h1")].some((h) => h.textContent === arguments[0])', 'the hub', WAIT_MS, TEXT.hubTitle);
  await openHubCard(driver, TEXT.schedule);
  await waitInPage(driver, 'return document.querySelectorAll("[role=gridcell]").length === 364', 'the week grid');
}

/** The slot cell of `day` (a date) at `time`; its accessible name also carries its chip. */
const cellName = (day, time) => `${['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'][day.getDay()]} ${day.getDate()} ${time}`;
const cell = (driver, day, time) =>
  driver.findElement(By.xpath(`//*[@role="gridcell"][starts-with(@aria-label, ${xpathText(cellName(day, time))})]`));
const cellLabel = async (driver, day, time) => (await cell(driver, day, time)).getAttribute('aria-label');

const dialogButton = (driver, name) =>
  driver.findElement(By.xpath(`//*[@role="dialog"]//button[normalize-space(.)=${xpathText(name)}]`));

/** The form control that the label (without its required mark) names. */
function control(driver, label) {
  return waitInPage(
    driver,
    `const label = [...document.querySelectorAll('[role=dialog] label')].find((l) => l.textContent.replace(/\\s*\\*$/, '').trim() === arguments[0]);
     return label && label.htmlFor ? document.getElementById(label.htmlFor) : null;`,
    `the field ${label}`,
    WAIT_MS,
    label,
  );
}

const waitForDialog = (driver, title) =>
  waitInPage(
    driver,
    'return [...document.querySelectorAll("[role=dialog] h2")].some((h) => h.textContent === arguments[0])',
    `the dialog ${title}`,
    WAIT_MS,
    title,
  );
const waitForNoDialog = (driver) => waitInPage(driver, 'return document.querySelectorAll("[role=dialog]").length === 0', 'the dialog to close');

const visitsInFile = (home) =>
  sqliteRows(
    databaseFile(home),
    'SELECT patient_name, phone, scheduled_at, patient_id, duration_minutes, bp, heart_rate, temperature, spo2, weight, status FROM visits ORDER BY id',
  );

async function insertPatient(driver, first, last, phone, personalNumber) {
  const inserted = await invoke(driver, 'plugin:sql|execute', {
    db: DB,
    query:
      "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city) VALUES ($1, $2, $3, '1984-05-06', 'female', $4, 'Prizren')",
    values: [first, last, personalNumber, phone],
  });
  assert.ok(inserted.ok, JSON.stringify(inserted));
}

/** Types into the booking dialog's search field and waits for its result list. */
async function searchFor(driver, text) {
  const search = await control(driver, TEXT.linkPatient);
  await search.sendKeys(text);
  await waitInPage(driver, 'return document.querySelectorAll("[role=listbox] [role=option]").length > 0', 'the search results');
  return search;
}

/** Presses Tab until the focus is on a slot cell of the grid. */
async function tabIntoGrid(driver) {
  for (let presses = 0; presses < 30; presses++) {
    await press(driver, Key.TAB);
    if (await driver.executeScript('return document.activeElement?.getAttribute("role") === "gridcell"')) return;
  }
  throw new Error('Tab never reached the grid');
}

/** A screenshot once the dialog's motion and the last paint have settled. */
async function settledScreenshot(driver, name) {
  await sleep(600);
  // The web view's first snapshot in a session can hand back an older frame.
  await driver.takeScreenshot();
  await saveScreenshot(driver, name);
}

const upcomingEntries = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("aside button")].map((entry) => entry.textContent)');
const badges = (driver) => driver.executeScript('return [...document.querySelectorAll(".fui-Badge")].map((badge) => badge.textContent)');

test('books, shows, keeps and cancels visits of next week', async (t) => {
  await withApp(
    t,
    async ({ driver, home }) => {
      const nextMonday = addDays(mondayOf(new Date()), 7);
      const nextMondayKey = dateKey(nextMonday);
      await waitForDatabase(driver);
      await insertPatient(driver, 'Drita', 'Gashi-Krasniqi', '+38344123456', '1234509876');
      const [{ id: patientId }] = sqliteRows(databaseFile(home), 'SELECT id FROM patients');
      await openSchedule(driver);

      await clickWhenReady(driver, By.css(`button[aria-label="${weekLabel(nextMonday)}"]`));
      await waitInPage(driver, 'return document.body.textContent.includes(arguments[0])', 'next week', WAIT_MS, weekLabel(nextMonday));

      // 1. Monday 09:15, linked by part of the name, picked with the arrow keys and Enter.
      await (await cell(driver, nextMonday, '09:15')).click();
      await waitForDialog(driver, `Vizitë e re — ${nextMondayKey} 09:15`);
      const search = await searchFor(driver, 'drit');
      await settledScreenshot(driver, 'schedule-search-results');
      await search.sendKeys(Key.ARROW_DOWN, Key.ENTER);
      await waitInPage(driver, 'return document.body.textContent.includes("+38344123456 · 1234509876")', 'the linked patient');
      assert.equal(await (await control(driver, 'Emri i Pacientit')).getAttribute('value'), 'Drita Gashi-Krasniqi');
      await (await dialogButton(driver, TEXT.book)).click();
      await waitForNoDialog(driver);

      // 2. Monday 10:00, 60 minutes, typed name and phone (letters never reach it), vitals.
      await (await cell(driver, nextMonday, '10:00')).click();
      await waitForDialog(driver, `Vizitë e re — ${nextMondayKey} 10:00`);
      await (await control(driver, 'Emri i Pacientit')).sendKeys('Arbër Çela');
      const phone = await control(driver, 'Numri i Telefonit');
      await phone.sendKeys('049 abc 555-111');
      assert.equal(await phone.getAttribute('value'), '049555-111');
      await driver.findElement(By.xpath('//*[@role="dialog"]//select/option[.="60 min"]')).click();
      await waitInPage(driver, 'return document.body.textContent.includes("10:00 – 11:00")', 'the end time');
      for (const [label, value] of [['Presioni i Gjakut', '120/80'], ['Rrahjet e Zemrës', '72'], ['Temperatura', '36.6'], ['SpO₂', '98'], ['Pesha', '0']]) {
        await (await control(driver, label)).sendKeys(value);
      }
      await (await control(driver, 'Pesha')).sendKeys(Key.ENTER);
      await waitForNoDialog(driver);

      // 3. Monday 10:15 by keyboard alone: the slot holds the 60-minute visit, so Enter opens
      // that visit and its Schedule Visit books another one in the same slot.
      await waitInPage(driver, 'return document.querySelectorAll("[role=gridcell][aria-label$=\\", Arbër Çela\\"]").length === 4', 'the long visit');
      await driver.executeScript('window.scrollTo(0, 0); document.body.focus();');
      await tabIntoGrid(driver);
      // The grid keeps the cell last focused; from the top left corner 13 rows down is 10:15.
      await press(driver, ...Array(52).fill(Key.ARROW_UP), ...Array(6).fill(Key.ARROW_LEFT));
      await press(driver, ...Array(13).fill(Key.ARROW_DOWN));
      assert.equal(await driver.executeScript('return document.activeElement.getAttribute("aria-label")'), `${cellName(nextMonday, '10:15')}, Arbër Çela`);
      await settledScreenshot(driver, 'schedule-keyboard-focus');
      await press(driver, Key.ENTER);
      await waitForDialog(driver, 'Arbër Çela');
      for (let presses = 0; presses < 10; presses++) {
        await press(driver, Key.TAB);
        if (await driver.executeScript('return document.activeElement?.textContent === arguments[0]', TEXT.book)) break;
      }
      await press(driver, Key.ENTER);
      await waitForDialog(driver, `Vizitë e re — ${nextMondayKey} 10:15`);
      await waitInPage(driver, 'return document.activeElement?.getAttribute("role") === "combobox"', 'the focus in the search field');
      await press(driver, Key.TAB, 'Besa Hoxha', Key.TAB, '044222333');
      await settledScreenshot(driver, 'schedule-keyboard-booking');
      await press(driver, Key.ENTER);
      await waitForNoDialog(driver);

      await waitInPage(driver, 'return document.querySelectorAll("aside button").length === 3', 'three upcoming visits');
      assert.deepEqual(visitsInFile(home), [
        { patient_name: 'Drita Gashi-Krasniqi', phone: '+38344123456', scheduled_at: `${nextMondayKey}T09:15`, patient_id: patientId, duration_minutes: 15, bp: null, heart_rate: null, temperature: null, spo2: null, weight: null, status: 'scheduled' },
        { patient_name: 'Arbër Çela', phone: '049555-111', scheduled_at: `${nextMondayKey}T10:00`, patient_id: null, duration_minutes: 60, bp: '120/80', heart_rate: 72, temperature: 36.6, spo2: 98, weight: 0, status: 'scheduled' },
        { patient_name: 'Besa Hoxha', phone: '044222333', scheduled_at: `${nextMondayKey}T10:15`, patient_id: null, duration_minutes: 15, bp: null, heart_rate: null, temperature: null, spo2: null, weight: null, status: 'scheduled' },
      ]);

      const expectChips = async () => {
        const chips = {};
        for (const time of ['09:00', '09:15', '09:30', '10:00', '10:15', '10:30', '10:45', '11:00']) chips[time] = await cellLabel(driver, nextMonday, time);
        const at = (time) => cellName(nextMonday, time);
        assert.deepEqual(chips, {
          '09:00': at('09:00'),
          '09:15': `${at('09:15')}, Drita Gashi-Krasniqi`,
          '09:30': at('09:30'),
          '10:00': `${at('10:00')}, Arbër Çela`,
          '10:15': `${at('10:15')}, 2 visits`,
          '10:30': `${at('10:30')}, Arbër Çela`,
          '10:45': `${at('10:45')}, Arbër Çela`,
          '11:00': at('11:00'),
        });
      };
      await expectChips();
      const shortDate = `${MONTHS[nextMonday.getMonth()]} ${nextMonday.getDate()}, ${nextMonday.getFullYear()}`;
      assert.deepEqual(await upcomingEntries(driver), [
        `Drita Gashi-Krasniqi${shortDate} · 09:15`,
        `Arbër Çela${shortDate} · 10:00`,
        `Besa Hoxha${shortDate} · 10:15`,
      ]);
      assert.deepEqual((await badges(driver)).sort(), ['3', '3 planifikuar']);
      await settledScreenshot(driver, 'schedule-busy-week');

      // Weeks back and forth keep them.
      await clickWhenReady(driver, By.css(`button[aria-label="${weekLabel(mondayOf(new Date()))}"]`));
      await waitInPage(driver, 'return !document.querySelector("[role=gridcell][aria-label*=\\"Arbër\\"]")', 'this week without the visits');
      await clickWhenReady(driver, By.css(`button[aria-label="${weekLabel(nextMonday)}"]`));
      await waitInPage(driver, 'return document.querySelectorAll("[role=gridcell][aria-label*=\\"Arbër\\"]").length === 3', 'next week again');
      await expectChips();

      // Cancel Visit: the row is cancelled, the chip and the entry are gone, the badges count 2.
      await (await cell(driver, nextMonday, '09:15')).findElement(By.css('span')).click();
      await waitForDialog(driver, 'Drita Gashi-Krasniqi');
      await (await dialogButton(driver, TEXT.cancelVisit)).click();
      await waitForNoDialog(driver);
      await waitInPage(driver, 'return document.querySelectorAll("aside button").length === 2', 'two upcoming visits');
      assert.equal(visitsInFile(home)[0].status, 'cancelled');
      assert.equal(await cellLabel(driver, nextMonday, '09:15'), cellName(nextMonday, '09:15'));
      assert.deepEqual((await badges(driver)).sort(), ['2', '2 planifikuar']);
    },
    APP_OPTIONS,
  );
});

test('bad input sends nothing, and a refused insert keeps every input', async (t) => {
  await withApp(
    t,
    async ({ driver, home }) => {
      await waitForDatabase(driver);
      await insertPatient(driver, 'Ëndrit', 'Çoku', '+38349000111', '9988776655');
      await openSchedule(driver);
      const nextMonday = addDays(mondayOf(new Date()), 7);
      await clickWhenReady(driver, By.css(`button[aria-label="${weekLabel(nextMonday)}"]`));

      await (await cell(driver, nextMonday, '08:00')).click();
      await waitForDialog(driver, `Vizitë e re — ${dateKey(nextMonday)} 08:00`);
      await (await dialogButton(driver, TEXT.book)).click();
      const requiredShown = () =>
        driver.executeScript('return [...document.querySelectorAll("[role=dialog] [role=alert], [role=dialog] .fui-Field__validationMessage")].map((m) => m.textContent)');
      await waitInPage(driver, 'return document.querySelectorAll(".fui-Field__validationMessage").length === 2', 'the required messages');
      assert.deepEqual(await requiredShown(), [TEXT.required, TEXT.required]);
      await (await control(driver, 'Numri i Telefonit')).sendKeys('abc');
      assert.equal(await (await control(driver, 'Numri i Telefonit')).getAttribute('value'), '');
      assert.deepEqual(visitsInFile(home), []);

      // The linked patient vanishes before the booking, so the foreign key refuses the insert:
      // the message shows and every input stays.
      await (await searchFor(driver, 'ndri')).sendKeys(Key.ARROW_DOWN, Key.ENTER);
      await waitInPage(driver, 'return document.body.textContent.includes("+38349000111 · 9988776655")', 'the linked patient');
      await (await control(driver, 'Temperatura')).sendKeys('37.2');
      const removed = await invoke(driver, 'plugin:sql|execute', { db: DB, query: 'DELETE FROM patients', values: [] });
      assert.ok(removed.ok, JSON.stringify(removed));
      await (await dialogButton(driver, TEXT.book)).click();
      assert.equal(await acceptAlert(driver), TEXT.failed);
      await sleep(200);
      assert.equal(await (await control(driver, 'Emri i Pacientit')).getAttribute('value'), 'Ëndrit Çoku');
      assert.equal(await (await control(driver, 'Temperatura')).getAttribute('value'), '37.2');
      assert.ok(await (await dialogButton(driver, TEXT.book)).isEnabled());
      assert.deepEqual(visitsInFile(home), []);
    },
    APP_OPTIONS,
  );
});

test('a busy week at 700 px and in English', async (t) => {
  await withApp(
    t,
    async ({ driver }) => {
      await waitForDatabase(driver);
      const monday = mondayOf(new Date());
      const names = ['Arta Berisha', 'Besnik Gashi', 'Drita Hoxha-Përmeti', 'Valon Krasniqi', 'Genta Çela'];
      for (let index = 0; index < 40; index++) {
        const day = addDays(monday, 7 + (index % 7));
        const time = `${pad(8 + Math.floor(index / 7) * 2)}:${index % 2 ? '30' : '00'}`;
        const booked = await invoke(driver, 'plugin:sql|execute', {
          db: DB,
          query: 'INSERT INTO visits (patient_name, phone, scheduled_at, duration_minutes) VALUES ($1, $2, $3, $4)',
          values: [names[index % names.length], '044000000', `${dateKey(day)}T${time}`, [15, 30, 60, 45][index % 4]],
        });
        assert.ok(booked.ok, JSON.stringify(booked));
      }
      await invoke(driver, 'plugin:sql|execute', { db: DB, query: "INSERT OR REPLACE INTO settings (key, value) VALUES ('language', 'en')", values: [] });
      await driver.navigate().refresh();
      await waitInPage(driver, 'return document.body.textContent.includes("Clinic Management System")', 'the hub in English');
      await openHubCard(driver, 'Schedule');
      await waitInPage(driver, 'return document.querySelectorAll("[role=gridcell]").length === 364', 'the week grid');
      await clickWhenReady(driver, By.css(`button[aria-label="${weekLabel(addDays(monday, 7))}"]`));
      await waitInPage(driver, 'return document.querySelectorAll("aside button").length === 20', 'the upcoming list');
      await settledScreenshot(driver, 'schedule-busy-week-english');

      await driver.manage().window().setRect({ width: 700, height: 800 });
      await sleep(300);
      const layout = await driver.executeScript(`
        const grid = document.querySelector('[role=grid]').getBoundingClientRect();
        const aside = document.querySelector('aside').getBoundingClientRect();
        const footer = [...document.querySelectorAll('span')].find((s) => s.textContent === 'Click on any time slot to schedule a new visit');
        return { stacked: aside.top >= grid.bottom - 1, asideHeight: aside.height, footerShown: footer ? footer.offsetParent !== null : false };`);
      assert.equal(layout.stacked, true);
      assert.ok(layout.asideHeight <= 220, JSON.stringify(layout));
      assert.equal(layout.footerShown, false);
      await settledScreenshot(driver, 'schedule-700px');
    },
    APP_OPTIONS,
  );
});

// By keyboard at 800 x 600 in both languages: the booking dialog reads a decimal comma as the
// clinic writes it, and a refused submit keeps the dialog open, says why under each field at
// fault and focuses the first of them.
const BOOKING = {
  sq: {
    hub: TEXT.hubTitle, card: TEXT.schedule, book: TEXT.book, dialog: 'Vizitë e re', required: TEXT.required, namePlaceholder: 'Emri i plotë',
    temperature: 'Temperatura', spo2: 'SpO₂', weight: 'Pesha',
    above100: 'Shkruani një vlerë nga 0 deri në 100', negative: 'Shkruani një numër 0 ose më të madh',
  },
  en: {
    hub: 'Clinic Management System', card: 'Schedule', book: 'Schedule Visit', dialog: 'New visit', required: 'Required', namePlaceholder: 'Full name',
    temperature: 'Temperature', spo2: 'SpO₂', weight: 'Weight',
    above100: 'Enter a value from 0 to 100', negative: 'Enter a number of 0 or more',
  },
};

test('booking by keyboard at 800 x 600 in both languages: "37,5" is stored as 37.5; a refused vital keeps the dialog open with its message', async (t) => {
  await withApp(
    t,
    async ({ driver, home }) => {
      await waitForDatabase(driver);
      await resize(driver, { width: 800, height: 600 });
      const nextMonday = addDays(mondayOf(new Date()), 7);
      const slots = { sq: '08:00', en: '08:15' };
      for (const [language, text] of Object.entries(BOOKING)) {
        if (language === 'en') await switchToEnglish(driver);
        await waitInPage(driver, 'return [...document.querySelectorAll("h1")].some((h) => h.textContent === arguments[0])', 'the hub', WAIT_MS, text.hub);
        await openHubCard(driver, text.card);
        await waitInPage(driver, 'return document.querySelectorAll("[role=gridcell]").length === 364', 'the week grid');
        await (await driver.findElement(By.css(`button[aria-label="${weekLabel(nextMonday)}"]`))).sendKeys(Key.ENTER);
        await waitInPage(driver, 'return document.body.textContent.includes(arguments[0])', 'next week', WAIT_MS, weekLabel(nextMonday));
        await (await cell(driver, nextMonday, slots[language])).sendKeys(Key.ENTER);
        await waitForDialog(driver, `${text.dialog} — ${dateKey(nextMonday)} ${slots[language]}`);
        await sleep(300);

        // Nothing typed: the submit is refused at the name, which takes the focus.
        await tabTo(driver, text.book, 30);
        await press(driver, Key.ENTER);
        await waitInPage(driver, 'return document.querySelectorAll("[role=dialog] .fui-Field__validationMessage").length === 2', 'the required messages');
        assert.equal(await focused(driver), text.namePlaceholder);

        // A saturation above 100 and a negative weight: both refused, the first takes the focus.
        await press(driver, 'Ëndrit Çoku', Key.TAB, '044 123 456');
        await (await control(driver, text.temperature)).sendKeys('37,5');
        await (await control(driver, text.spo2)).sendKeys('101');
        await (await control(driver, text.weight)).sendKeys('-5', Key.ENTER);
        await waitInPage(driver, 'return document.activeElement?.placeholder === "%"', 'the focus on SpO₂');
        assert.equal(await fieldMessage(driver, text.spo2), text.above100);
        assert.equal(await fieldMessage(driver, text.weight), text.negative);
        assert.equal(await fieldMessage(driver, text.temperature), null);
        await settledScreenshot(driver, `booking-refused-vitals-${language}-800x600`);
        assert.deepEqual(visitsInFile(home).length, language === 'en' ? 1 : 0);

        await selectAll(driver);
        await press(driver, '98');
        await (await control(driver, text.weight)).sendKeys(Key.BACK_SPACE, Key.BACK_SPACE, ' 80,5 ', Key.ENTER);
        await waitForNoDialog(driver);
        await driver.findElement(By.xpath('//nav//button')).click();
      }
      const booked = visitsInFile(home).map(({ scheduled_at, temperature, spo2, weight }) => ({ scheduled_at, temperature, spo2, weight }));
      assert.deepEqual(booked, [
        { scheduled_at: `${dateKey(nextMonday)}T08:00`, temperature: 37.5, spo2: 98, weight: 80.5 },
        { scheduled_at: `${dateKey(nextMonday)}T08:15`, temperature: 37.5, spo2: 98, weight: 80.5 },
      ]);
    },
    APP_OPTIONS,
  );
});
