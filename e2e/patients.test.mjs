// Registering and finding patients in the real program, from the form to the database file
// and back into the list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { By, Key, until } from 'selenium-webdriver';
import { artifactsDir, databaseFile, findWindow, invoke, removeHome, runSync, saveScreenshot, sleep, sqliteRows, waitInPage, withApp } from './harness.mjs';

const DB = 'sqlite:patients.db';
const TEXT = {
  hubTitle: 'Sistemi i Menaxhimit të Klinikës',
  listTitle: 'Lista e Pacientëve',
  registrationTitle: 'Regjistrimi i Pacientit',
  required: 'E domosdoshme',
  success: 'Pacienti u regjistrua me sukses!',
  duplicate: 'Një pacient me këtë numër personal tashmë ekziston.',
  search: 'Kërko pacientë sipas emrit, mbiemrit, numrit personal...',
};

const waitForHeading = (driver, title) =>
  waitInPage(driver, 'return [...document.querySelectorAll("h1")].some((h) => h.textContent === arguments[0])', `the heading ${title}`, 20_000, title);

async function openHubCard(driver, title) {
  await waitInPage(driver, 'return document.querySelector("h1") && !document.querySelector("nav")', 'the hub');
  await driver.wait(until.elementLocated(By.xpath(`//*[contains(@class, "fui-Card")][.//*[text()="${title}"]]`)), 10_000).click();
}

async function button(driver, name) {
  return driver.findElement(By.xpath(`//button[normalize-space(.)="${name}"]`));
}

/** The form control that the label (without its required mark) names. */
async function control(driver, label) {
  return waitInPage(
    driver,
    `const label = [...document.querySelectorAll('label')].find((l) => l.textContent.replace(/\\s*\\*$/, '').trim() === arguments[0]);
     if (!label) return null;
     return label.htmlFor ? document.getElementById(label.htmlFor) : label.parentElement.querySelector('[role="radiogroup"]');`,
    `the field ${label}`,
    10_000,
    label,
  );
}

/** Sets an input's value the way the web view's own date picker would deliver it. */
async function setDate(driver, label, value) {
  const input = await control(driver, label);
  await driver.executeScript(
    `const [input, value] = arguments;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    input,
    value,
  );
}

async function type(driver, label, text) {
  const input = await control(driver, label);
  if (text !== '') await input.sendKeys(text);
  return input;
}

const PATIENT = {
  firstName: 'Drita',
  lastName: 'Gashi-Krasniqi',
  personalNumber: '1234509876',
  dateOfBirth: '1985-07-14',
  phoneTyped: '+383 (44) 123-456',
  phone: '+38344123-456',
  city: 'Prizren',
  email: 'drita.gashi@shembull.com',
  bloodType: 'AB-',
  allergies: 'Penicilinë',
  medicalHistory: 'Hipertension që nga 2019',
};

/** Fills every field of the registration form with `patient`; gender only when given. */
async function fillForm(driver, patient, gender = 'Femër') {
  await type(driver, 'Emri', patient.firstName);
  await type(driver, 'Mbiemri', patient.lastName);
  await type(driver, 'Numri Personal', patient.personalNumber);
  await setDate(driver, 'Data e Lindjes', patient.dateOfBirth);
  if (gender) await driver.findElement(By.xpath(`//label[normalize-space(.)="${gender}"]`)).click();
  await type(driver, 'Numri i Telefonit', patient.phoneTyped);
  await type(driver, 'Qyteti', patient.city);
  await type(driver, 'Email', patient.email);
  if (patient.bloodType) {
    await (await control(driver, 'Grupi i Gjakut')).click();
    await driver.wait(until.elementLocated(By.xpath(`//*[@role="option"][normalize-space(.)="${patient.bloodType}"]`)), 5000).click();
  }
  await type(driver, 'Alergji të Njohura', patient.allergies);
  await type(driver, 'Historia Mjekësore', patient.medicalHistory);
}

async function acceptAlert(driver) {
  const alert = await driver.wait(until.alertIsPresent(), 10_000);
  const text = await alert.getText();
  await alert.accept();
  return text;
}

/** The body rows of the patient table, each as its cells' texts. */
function tableRows(driver) {
  return driver.executeScript(
    `return [...document.querySelectorAll('tbody tr')].map((row) => [...row.cells].map((cell) => cell.textContent));`,
  );
}

async function pageText(driver) {
  return waitInPage(driver, `return [...document.querySelectorAll('span, div')].map((e) => e.childElementCount === 0 ? e.textContent : '').find((t) => /^Faqja \\d+ nga \\d+$/.test(t))`, 'the page text');
}

/** The pager's previous and next buttons, beside its page text. */
async function pager(driver) {
  const text = await pageText(driver);
  const bar = await driver.findElement(By.xpath(`//*[text()="${text}"]/..`));
  const [previous, next] = await bar.findElements(By.css('button'));
  return { text, previous, next };
}

/** Waits until the list shows `count` total and no spinner. */
async function waitForList(driver, count) {
  await waitInPage(
    driver,
    `return !document.querySelector('[role="progressbar"]') &&
            [...document.querySelectorAll('span')].some((s) => s.textContent === arguments[0])`,
    `${count} patients in the list`,
    20_000,
    `${count} pacientë gjithsej`,
  );
}

/** From the hub to an empty registration form, through the list's add button. */
async function openRegistration(driver) {
  await openHubCard(driver, 'Pacientët');
  await waitForList(driver, 0);
  await (await button(driver, 'Shto Pacient')).click();
  await waitForHeading(driver, TEXT.registrationTitle);
}

/**
 * Inserts patients straight into the database (rows of the listed columns), then opens the list
 * afresh. Starts from the hub or from the empty list, whose first load creates the schema.
 */
async function insertPatientsAndOpenList(driver, rows) {
  if (!(await driver.executeScript('return !!document.querySelector("nav")'))) await openHubCard(driver, 'Pacientët');
  await waitForList(driver, 0);
  for (const values of rows) {
    const inserted = await invoke(driver, 'plugin:sql|execute', {
      db: DB,
      query: 'INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city) VALUES ($1, $2, $3, $4, $5, $6, $7)',
      values,
    });
    assert.ok(inserted.ok, JSON.stringify(inserted));
  }
  await driver.findElement(By.xpath('//nav//button')).click();
  await openHubCard(driver, 'Pacientët');
  await waitForList(driver, rows.length);
}

test('registering a patient: every field to the file, then found in the list by part of the name', async (t) => {
  let home;
  await withApp(
    t,
    async ({ driver, home: profile }) => {
      home = profile;
      await openHubCard(driver, 'Pacientët');
      await waitForList(driver, 0);
      await (await button(driver, 'Shto Pacientin e Parë')).click();
      await waitForHeading(driver, TEXT.registrationTitle);

      await fillForm(driver, PATIENT, 'Femër');
      assert.equal(await (await control(driver, 'Numri i Telefonit')).getAttribute('value'), PATIENT.phone);
      await saveScreenshot(driver, 'registration-form-filled');
      await (await button(driver, 'Regjistro Pacientin')).click();
      assert.equal(await acceptAlert(driver), TEXT.success);

      await waitForHeading(driver, TEXT.listTitle);
      await waitForList(driver, 1);

      // A second patient through the list's own add button, for the search to tell apart.
      await (await button(driver, 'Shto Pacient')).click();
      await waitForHeading(driver, TEXT.registrationTitle);
      await fillForm(driver, { ...PATIENT, firstName: 'Besnik', lastName: 'Hoxha', personalNumber: '555', bloodType: '', allergies: '', medicalHistory: '', email: '' }, 'Mashkull');
      await (await button(driver, 'Regjistro Pacientin')).click();
      assert.equal(await acceptAlert(driver), TEXT.success);
      await waitForList(driver, 2);
      await saveScreenshot(driver, 'patient-list');

      const search = await driver.findElement(By.css(`input[placeholder="${TEXT.search}"]`));
      await search.sendKeys('rita gas');
      await waitForList(driver, 1);
      const rows = await tableRows(driver);
      assert.equal(rows.length, 1);
      assert.equal(rows[0][0], 'Drita Gashi-Krasniqi');
      assert.deepEqual([rows[0][1], rows[0][3], rows[0][4], rows[0][5]], [PATIENT.personalNumber, 'F', PATIENT.phone, PATIENT.city]);
      // The birth date is the stored calendar day in the system's date format, also in a
      // zone west of UTC, where reading the stored text as a UTC midnight would show the 13th.
      const [shownDate, shiftedDate] = await driver.executeScript(
        "return [new Date(1985, 6, 14).toLocaleDateString(), new Date('1985-07-14').toLocaleDateString()]",
      );
      assert.notEqual(shiftedDate, shownDate, 'the page runs west of UTC');
      assert.equal(rows[0][2], shownDate);
      await saveScreenshot(driver, 'patient-list-search');
    },
    { keepHome: true, env: { TZ: 'America/Los_Angeles' } },
  );
  try {
    const stored = sqliteRows(
      databaseFile(home),
      'SELECT first_name, last_name, personal_number, date_of_birth, gender, email, phone, city, blood_type, allergies, medical_history, needs_sync, length(sync_id) AS sync_length FROM patients ORDER BY id',
    );
    assert.deepEqual(stored, [
      {
        first_name: 'Drita', last_name: 'Gashi-Krasniqi', personal_number: '1234509876', date_of_birth: '1985-07-14',
        gender: 'female', email: 'drita.gashi@shembull.com', phone: '+38344123-456', city: 'Prizren', blood_type: 'AB-',
        allergies: 'Penicilinë', medical_history: 'Hipertension që nga 2019', needs_sync: 1, sync_length: 36,
      },
      {
        first_name: 'Besnik', last_name: 'Hoxha', personal_number: '555', date_of_birth: '1985-07-14', gender: 'male',
        email: null, phone: '+38344123-456', city: 'Prizren', blood_type: null, allergies: null, medical_history: null,
        needs_sync: 1, sync_length: 36,
      },
    ]);
  } finally {
    removeHome(home.home);
  }
});

test('the same personal number again shows the duplicate message and keeps the form', async (t) => {
  await withApp(t, async ({ driver }) => {
    await openHubCard(driver, 'Pacientët');
    await waitForList(driver, 0);
    await (await button(driver, 'Shto Pacientin e Parë')).click();
    await waitForHeading(driver, TEXT.registrationTitle);
    await fillForm(driver, PATIENT);
    await (await button(driver, 'Regjistro Pacientin')).click();
    assert.equal(await acceptAlert(driver), TEXT.success);
    await waitForList(driver, 1);

    await (await button(driver, 'Shto Pacient')).click();
    await waitForHeading(driver, TEXT.registrationTitle);
    await fillForm(driver, { ...PATIENT, firstName: 'Arta' });
    await (await button(driver, 'Regjistro Pacientin')).click();
    assert.equal(await acceptAlert(driver), TEXT.duplicate);

    await waitForHeading(driver, TEXT.registrationTitle);
    assert.equal(await (await control(driver, 'Emri')).getAttribute('value'), 'Arta');
    assert.equal(await (await control(driver, 'Numri Personal')).getAttribute('value'), PATIENT.personalNumber);
    assert.ok(await (await button(driver, 'Regjistro Pacientin')).isEnabled());
    const count = await invoke(driver, 'plugin:sql|select', { db: DB, query: 'SELECT COUNT(*) AS n FROM patients', values: [] });
    assert.deepEqual(count.ok, [{ n: 1 }]);
  });
});

test('an empty gender shows the form\'s "Required" message, also in a narrow window', async (t) => {
  await withApp(t, async ({ driver }) => {
    await openRegistration(driver);

    // An empty form stops in the web view's own checks: no message of the form yet.
    await (await button(driver, 'Regjistro Pacientin')).click();
    await sleep(300);
    const focused = await driver.executeScript('return document.activeElement && document.activeElement.placeholder');
    assert.equal(focused, 'Shkruani emrin');
    assert.equal(await driver.executeScript(`return document.querySelectorAll('.fui-Field__validationMessage').length`), 0);
    await driver.executeScript('window.scrollTo(0, 0)');
    await saveScreenshot(driver, 'registration-form-empty');

    await fillForm(driver, PATIENT, null);
    await (await button(driver, 'Regjistro Pacientin')).click();
    const messages = await waitInPage(
      driver,
      `const found = [...document.querySelectorAll('.fui-Field__validationMessage')].filter((e) => e.textContent === arguments[0]);
       return found.length ? found.map((e) => e.closest('.fui-Field').querySelector('label').textContent) : null;`,
      'the Required message',
      10_000,
      TEXT.required,
    );
    assert.equal(messages.length, 1);
    assert.match(messages[0], /^Gjinia/);
    await saveScreenshot(driver, 'registration-form-required');

    await driver.manage().window().setRect({ width: 600, height: 800 });
    await sleep(500);
    const columns = await driver.executeScript(
      `return getComputedStyle(document.querySelector('form input').closest('.fui-Field').parentElement).gridTemplateColumns`,
    );
    assert.equal(String(columns).trim().split(/\s+/).length, 1, `one column at 600 px: ${columns}`);
    await saveScreenshot(driver, 'registration-form-600px');
    const count = await invoke(driver, 'plugin:sql|select', { db: DB, query: 'SELECT COUNT(*) AS n FROM patients', values: [] });
    assert.deepEqual(count.ok, [{ n: 0 }]);
  });
});

test('45 patients page as 20, 20 and 5', async (t) => {
  await withApp(t, async ({ driver }) => {
    await openHubCard(driver, 'Pacientët');
    await waitForList(driver, 0);
    for (let index = 1; index <= 45; index++) {
      const inserted = await invoke(driver, 'plugin:sql|execute', {
        db: DB,
        query:
          "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city, updated_at) VALUES ($1, 'Berisha', $2, '1990-03-04', 'other', $3, 'Pejë', datetime('2024-01-01', '+' || $4 || ' minutes'))",
        values: [`Pacienti${index}`, `PN${index}`, `0440${index}`, index],
      });
      assert.ok(inserted.ok, JSON.stringify(inserted));
    }
    await driver.findElement(By.xpath('//nav//button')).click();
    await openHubCard(driver, 'Pacientët');
    await waitForList(driver, 45);

    const seen = [];
    for (const expected of [{ text: 'Faqja 1 nga 3', rows: 20 }, { text: 'Faqja 2 nga 3', rows: 20 }, { text: 'Faqja 3 nga 3', rows: 5 }]) {
      const { text, previous, next } = await pager(driver);
      assert.equal(text, expected.text);
      const rows = await tableRows(driver);
      assert.equal(rows.length, expected.rows);
      seen.push(...rows.map((row) => row[0]));
      assert.equal(await previous.isEnabled(), expected.text !== 'Faqja 1 nga 3');
      assert.equal(await next.isEnabled(), expected.text !== 'Faqja 3 nga 3');
      if (await next.isEnabled()) {
        await next.click();
        await waitInPage(driver, `return [...document.querySelectorAll('span')].some((s) => s.textContent === arguments[0])`, 'the next page', 20_000, expected.text.replace(/^Faqja (\d)/, (_, n) => `Faqja ${Number(n) + 1}`));
      }
    }
    assert.deepEqual(seen, Array.from({ length: 45 }, (_, index) => `Pacienti${45 - index} Berisha`));
    await saveScreenshot(driver, 'patient-list-last-page');
    const { previous } = await pager(driver);
    await previous.click();
    await waitInPage(driver, `return [...document.querySelectorAll('span')].some((s) => s.textContent === 'Faqja 2 nga 3')`, 'page 2');
    assert.equal((await tableRows(driver))[0][0], 'Pacienti25 Berisha');
  });
});

/** Presses keys on whatever has the keyboard focus, as a user would. */
const press = (driver, ...keys) => driver.actions().sendKeys(...keys).perform();

/** What has the focus: its name as a user would read it (label, placeholder or text). */
function focused(driver) {
  return driver.executeScript(`
    const e = document.activeElement;
    if (!e || e === document.body) return '';
    const labelled = e.getAttribute('aria-labelledby');
    if (labelled) return labelled.split(' ').map((id) => document.getElementById(id)?.textContent ?? '').join(' ');
    return e.getAttribute('aria-label') || e.placeholder || (e.labels && e.labels[0]?.textContent) || e.textContent.trim();`);
}

/** Presses Tab until `name` has the focus; fails after `limit` presses. */
async function tabTo(driver, name, limit = 12) {
  const seen = [];
  for (let presses = 0; presses < limit; presses++) {
    await press(driver, Key.TAB);
    const now = await focused(driver);
    if (now === name) return presses + 1;
    seen.push(now);
  }
  throw new Error(`Tab never reached ${name}; it went through ${JSON.stringify(seen)}`);
}

test('by keyboard alone from the hub to a registered patient; a phone edited in the middle is saved as edited', async (t) => {
  let home;
  await withApp(
    t,
    async ({ driver, home: profile }) => {
      home = profile;
      await waitForHeading(driver, TEXT.hubTitle);
      assert.equal(await tabTo(driver, 'Pacientët'), 4, 'the fourth card');
      for (const size of SIZES) {
        await resize(driver, size);
        await saveScreenshot(driver, `hub-focused-card-${size.width}x${size.height}`);
      }
      await press(driver, Key.ENTER);
      await waitForList(driver, 0);

      await tabTo(driver, 'Shto Pacient');
      await press(driver, ' ');
      await waitForHeading(driver, TEXT.registrationTitle);

      await tabTo(driver, 'Shkruani emrin');
      await press(driver, 'Drita', Key.TAB, 'Gashi', Key.TAB, '1234509876', Key.TAB);
      assert.equal(await focused(driver), 'Data e Lindjes*');
      // Key events of WebDriver and of xdotool under Xvfb do not reach the date input's fields,
      // so the date comes as its picker would deliver it.
      await setDate(driver, 'Data e Lindjes', '1985-07-14');
      await tabTo(driver, 'Mashkull', 4);
      await press(driver, ' ', Key.TAB);
      assert.equal(await focused(driver), '+383 XX XXX XXX');
      await press(driver, '044123456', Key.HOME, Key.ARROW_RIGHT, Key.ARROW_RIGHT, Key.ARROW_RIGHT, ' 9');
      const phone = await control(driver, 'Numri i Telefonit');
      assert.equal(await phone.getAttribute('value'), '0449123456');
      await press(driver, Key.TAB, 'Prizren', Key.ENTER);
      assert.equal(await acceptAlert(driver), TEXT.success);

      await waitForList(driver, 1);
      assert.deepEqual((await tableRows(driver))[0].slice(0, 1), ['Drita Gashi']);
    },
    { keepHome: true },
  );
  try {
    assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT first_name, personal_number, date_of_birth, gender, phone, city FROM patients'), [
      { first_name: 'Drita', personal_number: '1234509876', date_of_birth: '1985-07-14', gender: 'male', phone: '0449123456', city: 'Prizren' },
    ]);
  } finally {
    removeHome(home.home);
  }
});

const SIZES = [{ width: 800, height: 600 }, { width: 1280, height: 800 }];

async function resize(driver, { width, height }) {
  await driver.manage().window().setRect({ width, height });
  await waitInPage(driver, 'return innerWidth === arguments[0] && innerHeight === arguments[1]', `a ${width} x ${height} window`, 10_000, width, height);
  // Screenshots show the last painted frame: let the new size be painted first.
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200)));');
}

test('a birth year typed short (0090) is refused by the web view and nothing is stored; the empty date is drawn grey', async (t) => {
  await withApp(t, async ({ driver }) => {
    await openRegistration(driver);

    const date = await control(driver, 'Data e Lindjes');
    const colours = await driver.executeScript(
      `const [date] = arguments; const typed = document.querySelector('input[placeholder="Qyteti"]');
       return [getComputedStyle(date).color, getComputedStyle(typed).color];`,
      date,
    );
    assert.notEqual(colours[0], colours[1], 'an empty date is not drawn in the colour of typed text');
    for (const size of SIZES) {
      await resize(driver, size);
      await saveScreenshot(driver, `registration-empty-date-${size.width}x${size.height}`);
    }

    await fillForm(driver, { ...PATIENT, dateOfBirth: '0090-03-15' });
    await (await button(driver, 'Regjistro Pacientin')).click();
    await sleep(500);
    const state = await driver.executeScript(
      'const [date] = arguments; return [date.value, date.validity.rangeUnderflow, document.activeElement === date, getComputedStyle(date).color];',
      date,
    );
    assert.deepEqual(state.slice(0, 3), ['0090-03-15', true, true]);
    assert.equal(state[3], colours[1], 'a filled date is drawn as typed text');
    // A date far ahead stays allowed.
    await setDate(driver, 'Data e Lindjes', '19855-01-01');
    assert.equal(await driver.executeScript('return arguments[0].validity.valid', date), true);
    const count = await invoke(driver, 'plugin:sql|select', { db: DB, query: 'SELECT COUNT(*) AS n FROM patients', values: [] });
    assert.deepEqual(count.ok, [{ n: 0 }]);
  });
});

test('the list keeps every column inside its card with a 270-character name and a 35-character city', async (t) => {
  const longName = 'Shpëtim' + 'ë'.repeat(120) + 'Krasniqi' + 'ç'.repeat(135);
  const longCity = 'Fushë Kosovë e Poshtme dhe e Sipërm';
  assert.equal(longCity.length, 35);
  await withApp(t, async ({ driver }) => {
    await openHubCard(driver, 'Pacientët');
    await waitForList(driver, 0);
    const empty = await driver.executeScript(
      `const text = [...document.querySelectorAll('span')].find((s) => s.textContent === arguments[0]);
       const card = text.closest('.fui-Card').getBoundingClientRect(), box = text.getBoundingClientRect();
       return [getComputedStyle(text).textAlign, Math.round(box.left - card.left), Math.round(card.right - box.right)];`,
      'Nuk ka pacientë të regjistruar',
    );
    assert.equal(empty[0], 'center');
    assert.ok(Math.abs(empty[1] - empty[2]) <= 2, `the empty message stands centred: ${empty}`);

    const rows = [
      [longName.slice(0, 140), longName.slice(140), 'PN-1', '1985-07-14', 'female', '+38344123456', longCity],
      ['Arta', 'Berisha', '1234567890123456789012345', '0090-03-15', 'other', '044-123-456-789-000-111', 'Pejë'],
      ['Besa', 'Hoxha', '1234509876', '1985-12-31', 'male', '+38344123456', 'Mitrovicë'],
    ];
    await insertPatientsAndOpenList(driver, rows);

    for (const size of SIZES) {
      await resize(driver, size);
      const layout = await driver.executeScript(`
        const card = document.querySelector('table').closest('.fui-Card');
        const box = card.getBoundingClientRect();
        const outside = [...document.querySelectorAll('th, td')]
          .map((cell) => ({ text: cell.textContent.slice(0, 20), r: cell.getBoundingClientRect() }))
          .filter(({ r }) => r.width < 24 || r.left < box.left - 0.5 || r.right > box.right + 0.5)
          .map(({ text, r }) => text + ' ' + Math.round(r.left) + '-' + Math.round(r.right));
        const name = document.querySelector('tbody [role="button"]');
        // Values of the usual length and the column titles are shown whole.
        const usual = [...document.querySelectorAll('tbody tr')].find((row) => row.cells[0].textContent === 'Besa Hoxha');
        const cut = [...usual.querySelectorAll('td [title] > span'), ...document.querySelectorAll('th')]
          .filter((e) => e.scrollWidth > e.clientWidth).map((e) => e.textContent);
        return { outside, cut, scrolls: card.scrollWidth > card.clientWidth, nameTitle: name.title,
                 nameHeight: name.getBoundingClientRect().height, titles: [...document.querySelectorAll('td [title]')].map((e) => e.title) };`);
      assert.deepEqual(layout.outside, [], `at ${size.width} px every cell stays inside the card`);
      assert.equal(layout.scrolls, false, 'the card does not scroll sideways');
      assert.deepEqual(layout.cut, [], `at ${size.width} px usual values and titles are not cut`);
      assert.equal(layout.nameTitle, longName.slice(0, 140) + ' ' + longName.slice(140));
      assert.ok(layout.nameHeight < 80, `a long name takes a few lines at most: ${layout.nameHeight}`);
      assert.ok(layout.titles.includes(longCity) && layout.titles.includes('044-123-456-789-000-111'), 'cut values show whole as tooltips');
      await saveScreenshot(driver, `patient-list-long-values-${size.width}x${size.height}`);
    }
    for (const [language, ...titles] of [['en', 'Name', 'Personal Number', 'Date of Birth', 'Gender', 'Phone', 'City', 'Actions']]) {
      const stored = await invoke(driver, 'plugin:sql|execute', { db: DB, query: "INSERT INTO settings (key, value) VALUES ('language', $1)", values: [language] });
      assert.ok(stored.ok, JSON.stringify(stored));
      await driver.navigate().refresh();
      await openHubCard(driver, 'Patients');
      await waitInPage(driver, 'return document.querySelectorAll("tbody tr").length === 3', 'the list in English');
      await resize(driver, SIZES[0]);
      const headers = await driver.executeScript(
        `return [...document.querySelectorAll('th')].map((th) => [th.textContent, th.scrollWidth <= th.clientWidth]);`,
      );
      assert.deepEqual(headers, titles.map((title) => [title, true]), 'English column titles whole at 800 px');
      await saveScreenshot(driver, `patient-list-long-values-${language}-800x600`);
    }
    const dates = Object.fromEntries((await tableRows(driver)).map((row) => [row[0].slice(0, 4), row[2]]));
    assert.deepEqual(dates, { Shpë: '7/14/1985', Arta: '3/15/0090', Besa: '12/31/1985' });
  });
});

/** Waits for a second visible window titled `title` beside `main`, the message box; answers its X id. */
async function messageBox(display, main, title = 'Sanelo') {
  const env = { ...process.env, DISPLAY: display };
  for (let tries = 0; tries < 100; tries++) {
    const found = runSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env });
    const box = found.stdout.trim().split('\n').find((id) => id && id !== main);
    if (box) return box;
    await sleep(100);
  }
  throw new Error(`no message box titled ${title} appeared`);
}

/** Answers the message box with a key, as a user would. */
function answer(display, box, key) {
  const env = { ...process.env, DISPLAY: display };
  runSync('xdotool', ['windowfocus', '--sync', box], { env });
  runSync('xdotool', ['key', key], { env });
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
      answer(display, box, 'Return');
      // The page goes on once the box is answered, and the box is gone.
      await waitForHeading(driver, TEXT.listTitle);
      await waitForList(driver, 1);
      assert.equal(runSync('xdotool', ['search', '--onlyvisible', '--name', '^Sanelo$'], { env }).stdout.trim(), main);

      // A confirm: Return takes OK, the focused default; Escape cancels.
      for (const { key, confirmed } of [{ key: 'Return', confirmed: 'true' }, { key: 'Escape', confirmed: 'false' }]) {
        await driver.executeScript("window.answered = undefined; setTimeout(() => { window.answered = confirm('Fshi pacientin?'); }, 50);");
        answer(display, await messageBox(display, main), key);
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
