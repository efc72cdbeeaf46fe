// The patient detail in the real program (Tirana time): opened from the list and from the
// schedule, an encounter opened, a visit cancelled through the dialog, the record edited, the
// history PDF handed out; emptied fields; both window sizes and English.
process.env.TZ = 'Europe/Tirane';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import {
  WAIT_MS,
  databaseFile,
  freshHome,
  invoke,
  runSync,
  saveScreenshot,
  sleep,
  sqliteRows,
  waitForFile,
  waitInPage,
  withApp,
} from './harness.mjs';
import {
  DB,
  SIZES,
  button,
  control,
  insertPatientsAndOpenList,
  openHubCard,
  press,
  fieldMessage,
  resize,
  selectAll,
  setDate,
  switchToEnglish,
  tabTo,
  waitForHeading,
} from './patientScreens.mjs';
import { MONTHS, addDays, dateKey, mondayOf } from './scheduleScreens.mjs';

const PATIENT = ['Ana Maria', 'Berisha', '1122334455', '1990-05-12', 'female', '044111222', 'Prishtinë'];
const NAME = 'Ana Maria Berisha';
const HISTORY_FILE = 'history-Ana Maria-Berisha.pdf';

/** A fresh HOME whose downloads land in its folder `saved`, and the program's options for it. */
function downloadingHome() {
  const home = freshHome();
  const folder = path.join(home.home, 'saved');
  fs.mkdirSync(folder);
  return { folder, options: { home, env: { TZ: 'Europe/Tirane', SANELO_TEST_DOWNLOAD_DIR: folder } } };
}

async function execute(driver, query, values = []) {
  const answer = await invoke(driver, 'plugin:sql|execute', { db: DB, query, values });
  assert.ok(answer.ok, `${query}: ${JSON.stringify(answer)}`);
}

const NEXT_MONDAY = addDays(mondayOf(new Date()), 7);

/** Waits until the button named `name` has the focus. */
const waitForFocusOn = (driver, name) =>
  waitInPage(driver, 'return document.activeElement?.tagName === "BUTTON" && document.activeElement.textContent === arguments[0]', `the focus on ${name}`, WAIT_MS, name);

/** "Mar 5, 2025" for a local date, as the detail writes visit dates. */
const shortDate = (date) => `${MONTHS[date.getMonth()]} ${date.getDate()}, ${date.getFullYear()}`;

/**
 * Patient 1 with two visits next week, one past and one cancelled, and three encounters: one
 * stamped late on 5 March 2025 (UTC), one with an item of an earlier release, one whose
 * prescriptions are no JSON.
 */
async function insertRecord(driver) {
  await insertPatientsAndOpenList(driver, [PATIENT]);
  const visit = 'INSERT INTO visits (patient_name, phone, scheduled_at, duration_minutes, status, patient_id) VALUES ($1, $2, $3, $4, $5, 1)';
  await execute(driver, visit, [NAME, '044111222', `${dateKey(NEXT_MONDAY)}T09:30`, 45, 'scheduled']);
  await execute(driver, visit, [NAME, '044111222', `${dateKey(addDays(NEXT_MONDAY, 2))}T14:00`, 15, 'scheduled']);
  await execute(driver, visit, [NAME, '044111222', `${dateKey(addDays(NEXT_MONDAY, -14))}T10:00`, 15, 'completed']);
  await execute(driver, visit, [NAME, '044111222', `${dateKey(addDays(NEXT_MONDAY, -10))}T11:15`, 30, 'cancelled']);
  const encounter =
    'INSERT INTO encounters (patient_id, patient_name, phone, subjective, assessment, plan, prescriptions, created_at) VALUES (1, $1, $2, $3, $4, $5, $6, $7)';
  await execute(driver, encounter, [NAME, '044111222', 'Dhimbje koke prej dy ditësh', 'Migrenë', 'Pushim', '[{"drug":"Ibuprofen","dose":"400mg","instructions":"pas ngrënies"}]', '2025-03-05 23:40:12']);
  await execute(driver, encounter, [NAME, '044111222', 'Ethe', 'Grip sezonal', 'Lëngje', '[{"drug":"Amoksicilinë","dose":"500mg","frequency":"3x në ditë","duration":"7 ditë","notes":"me ujë"}]', '2025-02-10 08:00:00']);
  await execute(driver, encounter, [NAME, '044111222', 'Kollë e thatë', '', 'Çaj', 'not json', '2024-12-01 10:00:00']);
}

/** From the list to the patient's detail, by the name's link. */
async function openFromList(driver, name = NAME) {
  await driver.findElement(By.xpath(`//span[@role="button"][normalize-space(.)="${name}"]`)).click();
  await waitForDetail(driver);
}

/** Waits until the detail is drawn: its top bar is there and no spinner is. */
const waitForDetail = (driver) =>
  waitInPage(
    driver,
    'return !document.querySelector("[role=progressbar]") && [...document.querySelectorAll("button")].some((b) => b.textContent === "Export PDF")',
    'the patient detail',
  );

/** The texts of the card titled `title`: its badges and its rows (visit rows or encounter headers). */
const cardTexts = (driver, title) =>
  driver.executeScript(
    `const card = [...document.querySelectorAll('.fui-Card')].find((c) => c.querySelector('.fui-Text')?.textContent === arguments[0]);
     if (!card) return null;
     return {
       count: card.querySelector('.fui-Text + .fui-Badge')?.textContent ?? null,
       rows: [...(card.children[1]?.children ?? [])].map((row) => row.textContent),
     };`,
    title,
  );

const encounterHeaders = (driver) => driver.findElements(By.css('[role=button][aria-expanded]'));

/** Replaces the whole text of the input labelled `label` as a user would: select all, type. */
async function retype(driver, label, text) {
  const input = await control(driver, label);
  await input.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  if (text !== '') await input.sendKeys(text);
}

/** A screenshot once the dialog's motion and the last paint have settled. */
async function settledScreenshot(driver, name) {
  await sleep(600);
  // The web view's first snapshot in a session can hand back an older frame.
  await driver.takeScreenshot();
  await saveScreenshot(driver, name);
}

function pdfText(file) {
  const result = runSync('pdftotext', ['-layout', file, '-']);
  assert.equal(result.status, 0, result.stderr);
  return result.stdout;
}

async function exportHistory(driver, folder) {
  await (await button(driver, 'Export PDF')).click();
  const file = path.join(folder, HISTORY_FILE);
  assert.ok(await waitForFile(file), `${HISTORY_FILE} never arrived`);
  await waitInPage(driver, 'return [...document.querySelectorAll("button")].some((b) => b.textContent === "Export PDF" && !b.disabled)', 'the export button back');
  return pdfText(file);
}

test('the record from the list: an encounter opened, a visit cancelled, the phone edited, the history exported', async (t) => {
  const { folder, options } = downloadingHome();
  await withApp(
    t,
    async ({ driver, home }) => {
      await insertRecord(driver);
      await openFromList(driver);
      await waitForHeading(driver, NAME);

      // Newest first; the stamp 23:40 UTC on 5 March is already 6 March in Tirana.
      const headers = await encounterHeaders(driver);
      assert.deepEqual(
        await Promise.all(headers.map((header) => header.getText())),
        ['Mar 6, 2025Migrenë', 'Feb 10, 2025Grip sezonal', 'Dec 1, 2024Kollë e thatë'],
      );
      assert.deepEqual(await cardTexts(driver, 'Takimet e Ardhshme'), {
        count: '2',
        rows: [
          `14:00 – 14:15${shortDate(addDays(NEXT_MONDAY, 2))}PlanifikuarAnulo Vizitën`,
          `09:30 – 10:15${shortDate(NEXT_MONDAY)}PlanifikuarAnulo Vizitën`,
        ],
      });

      // The older item by keyboard: its frequency and duration after the dose, its notes below.
      await headers[1].sendKeys(Key.ENTER);
      await waitInPage(driver, 'return document.body.textContent.includes("500mg · 3x në ditë · 7 ditë")', 'the older item');
      assert.equal(await headers[1].getAttribute('aria-expanded'), 'true');
      assert.ok(await driver.findElement(By.xpath('//*[text()="me ujë"]')).isDisplayed());
      // The broken list leaves out only the prescriptions block.
      await headers[2].click();
      await waitInPage(driver, 'return document.body.textContent.includes("Çaj")', 'the third entry');
      const titles = await driver.findElements(By.xpath('//*[text()="Recetat"]'));
      assert.equal(titles.length, 1);
      await settledScreenshot(driver, 'patient-detail-entry-open');

      // Cancel the furthest visit, through the dialog.
      await driver.findElement(By.xpath('//button[normalize-space(.)="Anulo Vizitën"]')).click();
      await waitInPage(driver, 'return document.querySelector("[role=dialog] h2")?.textContent === "Anulo takimin?"', 'the cancel dialog');
      assert.match(await driver.executeScript('return document.querySelector("[role=dialog]").textContent'), /14:00 – 14:15/);
      await settledScreenshot(driver, 'patient-detail-cancel-dialog');
      await driver.findElement(By.xpath('//*[@role="dialog"]//button[normalize-space(.)="Anulo Vizitën"]')).click();
      await waitInPage(driver, 'return !document.querySelector("[role=dialog]") && document.body.textContent.includes("Vizita të Mëparshme")', 'the reload after the cancellation');
      await waitForDetail(driver);
      const past = await cardTexts(driver, 'Vizita të Mëparshme');
      assert.equal(past.count, '3');
      assert.deepEqual(past.rows.map((row) => row.replace(/^.*?(\D+)$/, '$1')), ['Anuluar', 'Anuluar', 'Përfunduar']);
      assert.equal((await cardTexts(driver, 'Takimet e Ardhshme')).count, '1');
      assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT status FROM visits ORDER BY id').map((row) => row.status), ['scheduled', 'cancelled', 'completed', 'cancelled']);
      // The open entries stay open across the reload.
      assert.deepEqual(await Promise.all((await encounterHeaders(driver)).map((h) => h.getAttribute('aria-expanded'))), ['false', 'true', 'true']);

      // Edit the phone; Enter in a field submits nothing.
      await (await button(driver, 'Ndrysho')).click();
      await retype(driver, 'Numri i Telefonit', '049 555-666');
      await (await control(driver, 'Numri i Telefonit')).sendKeys(Key.ENTER);
      assert.equal(sqliteRows(databaseFile(home), 'SELECT phone FROM patients')[0].phone, '044111222');
      await settledScreenshot(driver, 'patient-detail-edit');
      await (await button(driver, 'Ruaj Ndryshimet')).click();
      await waitInPage(driver, 'return [...document.querySelectorAll("button")].some((b) => b.textContent === "Ndrysho")', 'view mode after the save');
      assert.equal(sqliteRows(databaseFile(home), 'SELECT phone FROM patients')[0].phone, '049 555-666');

      const text = await exportHistory(driver, folder);
      assert.match(text, /Ana Maria Berisha/);
      assert.match(text, /3 ENCOUNTERS/i);
      assert.match(text, /06 March 2025/);
      assert.match(text, /049 555-666/);
    },
    options,
  );
});

test('emptied name, phone and birth date are stored as typed and break nothing; both sizes and English', async (t) => {
  const { folder, options } = downloadingHome();
  await withApp(
    t,
    async ({ driver, home }) => {
      await insertRecord(driver);
      await openFromList(driver);
      await (await button(driver, 'Ndrysho')).click();
      await retype(driver, 'Emri', '');
      await retype(driver, 'Numri i Telefonit', '');
      await setDate(driver, 'Data e Lindjes', '');
      await (await button(driver, 'Ruaj Ndryshimet')).click();
      await waitInPage(driver, 'return [...document.querySelectorAll("button")].some((b) => b.textContent === "Ndrysho")', 'view mode after the save');
      assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT first_name, phone, date_of_birth, personal_number FROM patients'), [
        { first_name: '', phone: '', date_of_birth: '', personal_number: '1122334455' },
      ]);
      const values = await driver.executeScript(
        `const card = [...document.querySelectorAll('.fui-Card')][0];
         return [...card.querySelectorAll('span + span')].map((value) => value.previousElementSibling.textContent + '=' + value.textContent);`,
      );
      assert.deepEqual(values.slice(0, 6), ['Emri=—', 'Mbiemri=Berisha', 'Numri Personal=1122334455', 'Data e Lindjes=—', 'Gjinia=Femër', 'Numri i Telefonit=—']);

      const name = path.join(folder, 'history--Berisha.pdf');
      await (await button(driver, 'Export PDF')).click();
      assert.ok(await waitForFile(name), 'the history of the emptied record never arrived');
      const emptied = pdfText(name);
      assert.match(emptied, /Berisha/);
      assert.doesNotMatch(emptied, /NaN|Invalid/);

      await (await button(driver, 'Kthehu te Pacientët')).click();
      await waitInPage(driver, 'return [...document.querySelectorAll("tbody tr")].length === 1', 'the list');
      await openFromList(driver, 'Berisha');

      await execute(driver, "INSERT OR REPLACE INTO settings (key, value) VALUES ('language', 'en')");
      await driver.navigate().refresh();
      await openHubCard(driver, 'Patients');
      await waitInPage(driver, 'return [...document.querySelectorAll("tbody tr")].length === 1', 'the list in English');
      await openFromList(driver, 'Berisha');
      for (const size of SIZES) {
        await resize(driver, size);
        const layout = await driver.executeScript(
          `const outside = [...document.querySelectorAll('button, .fui-Card, .fui-Badge')].filter((e) => e.getBoundingClientRect().right > innerWidth + 0.5);
           return { scrollsSideways: document.documentElement.scrollWidth > innerWidth, outside: outside.map((e) => e.textContent) };`,
        );
        assert.deepEqual(layout, { scrollsSideways: false, outside: [] }, `at ${size.width} x ${size.height}`);
        await settledScreenshot(driver, `patient-detail-english-${size.width}x${size.height}`);
      }
      assert.match(await driver.findElement(By.css('body')).getText(), /Registered [A-Z][a-z]{2} \d{1,2}, \d{4}/);
    },
    options,
  );
});

test("the schedule's registered patient opens the detail, which works by keyboard alone", async (t) => {
  await withApp(
    t,
    async ({ driver, home }) => {
      await insertPatientsAndOpenList(driver, [PATIENT]);
      await execute(
        driver,
        'INSERT INTO visits (patient_name, phone, scheduled_at, duration_minutes, patient_id) VALUES ($1, $2, $3, 30, 1)',
        [NAME, '044111222', `${dateKey(NEXT_MONDAY)}T10:00`],
      );
      await driver.findElement(By.xpath('//nav//button')).click();
      await openHubCard(driver, 'Orari');
      await waitInPage(driver, 'return document.querySelectorAll("aside button").length === 1', 'the upcoming visit');
      await driver.findElement(By.css('aside button')).click();
      await driver.findElement(By.xpath('//*[@role="dialog"]//button[normalize-space(.)="Pacient i regjistruar"]')).click();
      await waitForDetail(driver);
      await waitForHeading(driver, NAME);
      assert.equal((await cardTexts(driver, 'Takimet e Ardhshme')).count, '1');

      // By keyboard alone: Tab walks the top bar, the record and the visit; Enter opens the
      // cancel dialog, Escape closes it with nothing written.
      await tabTo(driver, 'Kthehu te Pacientët');
      assert.equal(await tabTo(driver, 'Export PDF', 1), 1);
      assert.equal(await tabTo(driver, 'Ndrysho', 1), 1);
      assert.equal(await tabTo(driver, 'Anulo Vizitën', 1), 1);
      await press(driver, Key.ENTER);
      await waitInPage(driver, 'return document.querySelector("[role=dialog] h2")?.textContent === "Anulo takimin?"', 'the cancel dialog');
      await press(driver, Key.ESCAPE);
      await waitInPage(driver, 'return !document.querySelector("[role=dialog]")', 'the dialog to close');
      assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT status FROM visits'), [{ status: 'scheduled' }]);
    },
    { env: { TZ: 'Europe/Tirane' } },
  );
});

// The edit form's birth date by keyboard at 800 x 600 in both languages: a two-digit year is
// refused under the field, which takes the focus, and nothing is stored until it is put right;
// a stored date in an older form (from another installation's backup) is no reason to refuse a
// phone change and is written back as it was. After each save the Edit button has the focus.
const OLDER_FORM_DATE = '02/03/1985';
const EDIT_TEXT = {
  sq: { edit: 'Ndrysho', save: 'Ruaj Ndryshimet', date: 'Data e Lindjes', phone: 'Numri i Telefonit', placeholder: 'DD.MM.VVVV', year: 'Shkruani vitin me katër shifra, nga 1900 e tutje', before: '1990-05-12', fixed: '15031990', stored: '1990-03-15', shown: 'Mar 15, 1990', list: 'Kthehu te Pacientët' },
  en: { edit: 'Edit', save: 'Save Changes', date: 'Date of Birth', phone: 'Phone Number', placeholder: 'DD.MM.YYYY', year: 'Enter a four-digit year from 1900 on', before: OLDER_FORM_DATE, fixed: '16.03.1990', stored: '1990-03-16', shown: 'Mar 16, 1990', list: 'Back to Patients' },
};

test('the edit form by keyboard in both languages: a two-digit birth year is refused under the field, an older stored date is kept through a phone change, the Edit button has the focus after each save', async (t) => {
  await withApp(
    t,
    async ({ driver, home }) => {
      await insertPatientsAndOpenList(driver, [PATIENT]);
      await resize(driver, { width: 800, height: 600 });
      for (const [language, text] of Object.entries(EDIT_TEXT)) {
        if (language === 'en') {
          await switchToEnglish(driver);
          await openHubCard(driver, 'Patients');
          await waitInPage(driver, 'return document.querySelectorAll("tbody tr").length === 1', 'the list in English');
        }
        await openFromList(driver);
        await tabTo(driver, text.edit, 20);
        await press(driver, Key.ENTER);
        await tabTo(driver, text.placeholder);
        await selectAll(driver);
        await press(driver, '15.03.90');
        await tabTo(driver, text.save, 20);
        await press(driver, Key.ENTER);
        await waitInPage(driver, 'return document.activeElement.placeholder === arguments[0]', 'the focus back on the date', WAIT_MS, text.placeholder);
        assert.equal(await fieldMessage(driver, text.date), text.year);
        await settledScreenshot(driver, `patient-detail-short-year-${language}-800x600`);
        assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT date_of_birth FROM patients'), [{ date_of_birth: text.before }]);

        await selectAll(driver);
        await press(driver, text.fixed);
        assert.equal(await fieldMessage(driver, text.date), null);
        await tabTo(driver, text.save, 20);
        await press(driver, Key.ENTER);
        await waitInPage(driver, 'return [...document.querySelectorAll("button")].some((b) => b.textContent === arguments[0])', 'view mode after the save', WAIT_MS, text.edit);
        await waitForFocusOn(driver, text.edit);
        assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT date_of_birth FROM patients'), [{ date_of_birth: text.stored }]);
        assert.match(await driver.findElement(By.css('.fui-Card')).getText(), new RegExp(text.shown));

        // The date as another installation stored it: shown as it is, left alone, kept.
        await execute(driver, 'UPDATE patients SET date_of_birth = $1', [OLDER_FORM_DATE]);
        await (await button(driver, text.list)).click();
        await waitInPage(driver, 'return document.querySelectorAll("tbody tr").length === 1', 'the list');
        await openFromList(driver);
        await tabTo(driver, text.edit, 20);
        await press(driver, Key.ENTER);
        assert.equal(await (await control(driver, text.date)).getAttribute('value'), OLDER_FORM_DATE);
        await tabTo(driver, text.phone);
        await selectAll(driver);
        await press(driver, `04900011${language === 'en' ? 2 : 1}`);
        await tabTo(driver, text.save, 20);
        await press(driver, Key.ENTER);
        await waitInPage(driver, 'return [...document.querySelectorAll("button")].some((b) => b.textContent === arguments[0])', 'view mode after the save', WAIT_MS, text.edit);
        await waitForFocusOn(driver, text.edit);
        assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT date_of_birth, phone FROM patients'), [
          { date_of_birth: OLDER_FORM_DATE, phone: `04900011${language === 'en' ? 2 : 1}` },
        ]);
        await (await button(driver, text.list)).click();
        await waitInPage(driver, 'return document.querySelectorAll("tbody tr").length === 1', 'the list');
      }
    },
    { env: { TZ: 'Europe/Tirane' } },
  );
});
