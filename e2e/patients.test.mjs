// Registering and finding patients in the real program, from the form to the database file
// and back into the list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';
import { WAIT_MS, databaseFile, invoke, removeHome, saveScreenshot, settle, sqliteRows, waitInPage, withApp } from './harness.mjs';
import { DB, TEXT, waitForHeading, openHubCard, button, control, PATIENT, fillForm, acceptAlert, tableRows, waitForList, openRegistration, press, focused, tabTo, SIZES, resize, fieldMessage, switchToEnglish, selectAll } from './patientScreens.mjs';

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

    // An empty form is refused with "Required" under each of the seven required fields and
    // the focus on the first.
    await (await button(driver, 'Regjistro Pacientin')).click();
    await waitInPage(driver, `return document.querySelectorAll('.fui-Field__validationMessage').length === 7`, 'seven Required messages');
    const focused = await driver.executeScript('return document.activeElement && document.activeElement.placeholder');
    assert.equal(focused, 'Shkruani emrin');
    await driver.executeScript('window.scrollTo(0, 0)');
    await saveScreenshot(driver, 'registration-form-empty');

    await fillForm(driver, PATIENT, null);
    await (await button(driver, 'Regjistro Pacientin')).click();
    const messages = await waitInPage(
      driver,
      `const found = [...document.querySelectorAll('.fui-Field__validationMessage')].filter((e) => e.textContent === arguments[0]);
       return found.length ? found.map((e) => e.closest('.fui-Field').querySelector('label').textContent) : null;`,
      'the Required message',
      WAIT_MS,
      TEXT.required,
    );
    assert.equal(messages.length, 1);
    assert.match(messages[0], /^Gjinia/);
    await saveScreenshot(driver, 'registration-form-required');

    await resize(driver, { width: 600, height: 800 });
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
    // The 45 inserts in one round trip to the page: a round trip each costs seconds in all on
    // a loaded machine.
    const failed = await driver.executeAsyncScript(
      `const [db, done] = arguments;
       (async () => {
         for (let index = 1; index <= 45; index++) {
           await window.__SHELL_INTERNALS__.invoke('plugin:sql|execute', {
             db,
             query: "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city, updated_at) VALUES ($1, 'Berisha', $2, '1990-03-04', 'other', $3, 'Pejë', datetime('2024-01-01', '+' || $4 || ' minutes'))",
             values: ['Pacienti' + index, 'PN' + index, '0440' + index, index],
           });
         }
       })().then(() => done(null), (error) => done(String(error)));`,
      DB,
    );
    assert.equal(failed, null);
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
        await waitInPage(driver, `return [...document.querySelectorAll('span')].some((s) => s.textContent === arguments[0])`, 'the next page', WAIT_MS, expected.text.replace(/^Faqja (\d)/, (_, n) => `Faqja ${Number(n) + 1}`));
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
      // The birth date is typed as digits alone, day first.
      assert.equal(await focused(driver), 'DD.MM.VVVV');
      await press(driver, '14071985');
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

// The registration form by keyboard alone at 800 x 600, in both languages: each refusal shows
// its message under the field in the interface language and focuses the first field at fault;
// an empty date field shows no date; a date typed as digits lands day first.
const REFUSALS = {
  sq: {
    hubCard: 'Pacientët', add: 'Shto Pacient', title: TEXT.registrationTitle, register: 'Regjistro Pacientin',
    firstName: 'Shkruani emrin', date: 'Data e Lindjes', email: 'Email', male: 'Mashkull', placeholder: 'DD.MM.VVVV',
    required: 'E domosdoshme', year: 'Shkruani vitin me katër shifra, nga 1900 e tutje',
    noSuchDay: 'Kjo ditë nuk është në kalendar: kontrolloni ditën dhe muajin', invalidEmail: 'Shkruani një adresë email të vlefshme', success: TEXT.success,
  },
  en: {
    hubCard: 'Patients', add: 'Add Patient', title: 'Patient Registration', register: 'Register Patient',
    firstName: 'Enter first name', date: 'Date of Birth', email: 'Email', male: 'Male', placeholder: 'DD.MM.YYYY',
    required: 'Required', year: 'Enter a four-digit year from 1900 on',
    noSuchDay: 'This day is not in the calendar: check the day and the month', invalidEmail: 'Enter a valid email address', success: 'Patient registered successfully!',
  },
};

test('refused registrations say why under the field and focus it, by keyboard at 800 x 600 in both languages', async (t) => {
  let home;
  await withApp(
    t,
    async ({ driver, home: profile }) => {
      home = profile;
      await resize(driver, { width: 800, height: 600 });
      for (const [language, text] of Object.entries(REFUSALS)) {
        if (language === 'en') await switchToEnglish(driver);
        await waitForHeading(driver, language === 'en' ? 'Clinic Management System' : TEXT.hubTitle);
        await tabTo(driver, text.hubCard);
        await press(driver, Key.ENTER);
        await waitForHeading(driver, language === 'en' ? 'Patient List' : TEXT.listTitle);
        await tabTo(driver, text.add);
        await press(driver, Key.ENTER);
        await waitForHeading(driver, text.title);

        // The empty date field shows the format alone, no date of its own.
        const date = await control(driver, text.date);
        assert.deepEqual([await date.getAttribute('value'), await date.getAttribute('placeholder')], ['', text.placeholder]);
        await driver.executeScript('window.scrollTo(0, 0)');
        await settle(driver);
        await saveScreenshot(driver, `registration-empty-date-${language}-800x600`);

        // Nothing filled: "Required" under the seven required fields, the focus on the first.
        await tabTo(driver, text.register, 20);
        await press(driver, Key.ENTER);
        await waitInPage(driver, `return document.querySelectorAll('.fui-Field__validationMessage').length === 7`, 'seven messages');
        assert.equal(await focused(driver), text.firstName);
        assert.equal(await fieldMessage(driver, text.date), text.required);
        await settle(driver);
        await saveScreenshot(driver, `registration-refused-${language}-800x600`);

        // A two-digit year and an e-mail without an address: the date is refused first.
        await press(driver, 'Drita', Key.TAB, 'Gashi', Key.TAB, `PN-${language}`, Key.TAB, '15.03.90');
        await tabTo(driver, text.male, 4);
        await press(driver, ' ', Key.TAB, '044123456', Key.TAB, 'Prizren', Key.TAB, 'abc', Key.ENTER);
        await waitInPage(driver, 'return document.activeElement.placeholder === arguments[0]', 'the focus on the date', WAIT_MS, text.placeholder);
        assert.equal(await fieldMessage(driver, text.date), text.year);
        assert.equal(await fieldMessage(driver, text.email), text.invalidEmail);
        assert.equal(await driver.executeScript(`return document.querySelectorAll('.fui-Field__validationMessage').length`), 2);
        await settle(driver);
        await saveScreenshot(driver, `registration-short-year-${language}-800x600`);

        // A day that does not exist is refused with its own message.
        await selectAll(driver);
        await press(driver, '31.02.1990', Key.ENTER);
        await waitInPage(driver, 'return document.activeElement.placeholder === arguments[0]', 'the focus on the date', WAIT_MS, text.placeholder);
        assert.equal(await fieldMessage(driver, text.date), text.noSuchDay);

        // Digits typed without a separator land as day, month and year; the e-mail is next.
        await selectAll(driver);
        await press(driver, '05121990', Key.ENTER);
        await waitInPage(driver, 'return document.activeElement.type === "email"', 'the focus on the e-mail');
        assert.equal(await fieldMessage(driver, text.date), null);
        assert.equal(await date.getAttribute('value'), '05.12.1990');
        await selectAll(driver);
        await press(driver, Key.BACK_SPACE, Key.ENTER);
        assert.equal(await acceptAlert(driver), text.success);
        await waitForHeading(driver, language === 'en' ? 'Patient List' : TEXT.listTitle);
      }
    },
    { keepHome: true },
  );
  try {
    assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT personal_number, date_of_birth, email FROM patients ORDER BY id'), [
      { personal_number: 'PN-sq', date_of_birth: '1990-12-05', email: null },
      { personal_number: 'PN-en', date_of_birth: '1990-12-05', email: null },
    ]);
  } finally {
    removeHome(home.home);
  }
});
