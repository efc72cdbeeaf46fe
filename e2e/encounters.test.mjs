// Consultations in the real program: a new encounter linked by search with vitals, SOAP notes
// and prescriptions completed from the drug list, the row it stores, the visit document
// downloaded and printed through the default handler; linking by a typed phone and from a
// booked visit; text a number field cannot read.
process.env.TZ = 'Europe/Tirane';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import {
  WAIT_MS,
  clickWhenReady, databaseFile, freshHome, invoke, runSync, saveScreenshot, settle, sleep, sqliteRows, waitForFile, waitInPage, withApp, withRecorder,
} from './harness.mjs';
import {
  DB, PATIENT, TEXT as PATIENT_TEXT, acceptAlert, button, control, fieldMessage, fillForm, focused, openHubCard, openRegistration, press,
  resize, selectAll, switchToEnglish, tabTo, waitForHeading,
} from './patientScreens.mjs';
import { dateKey, waitForDatabase } from './scheduleScreens.mjs';

const APP_OPTIONS = { env: { TZ: 'Europe/Tirane' } };
const TEXT = {
  newVisit: 'Vizitë e Re',
  title: 'Vizitë e Re',
  summary: 'Përmbledhje e Vizitës',
  linkPatient: 'Lidh me pacient të regjistruar (opsionale)',
  save: 'Përfundo Vizitën',
  allergyLine: '⚠ Alergji të Njohura: Penicilinë',
  subjectivePlaceholder: 'Ankesa kryesore, historia e sëmundjes aktuale...',
  planPlaceholder: 'Barnat e përshkruara, referimet, udhëzimet e ndjekjes...',
};
const ENDRIT = { ...PATIENT, firstName: 'Ëndrit', lastName: 'Çela', personalNumber: '1990051212', phoneTyped: '+383 44 555 666', phone: '+38344555666' };

const textarea = (driver, placeholder) => driver.findElement(By.css(`textarea[placeholder="${placeholder}"]`));
const linkedPanelText = (driver) =>
  driver.executeScript('return document.querySelector("[data-testid=linked-patient]")?.textContent ?? null');

async function openNewEncounter(driver) {
  await openHubCard(driver, TEXT.newVisit);
  await waitForHeading(driver, TEXT.title);
  await waitForDatabase(driver);
}

async function insertPatient(driver, values) {
  const inserted = await invoke(driver, 'plugin:sql|execute', {
    db: DB,
    query:
      "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city, allergies) VALUES ($1, $2, $3, '1984-05-06', 'female', $4, 'Prizren', $5)",
    values,
  });
  assert.ok(inserted.ok, JSON.stringify(inserted));
  return inserted.ok[1];
}

const pdfText = (file) => {
  const result = runSync('pdftotext', ['-layout', file, '-']);
  assert.equal(result.status, 0, result.stderr);
  return result.stdout;
};

/**
 * What of the screen does not fit the window's width: whether the page scrolls sideways, the
 * shown controls, labels and headings that reach past either edge, and those whose text is cut.
 */
const layoutFaults = (driver) =>
  driver.executeScript(`
    const width = document.documentElement.clientWidth;
    const name = (e) => e.tagName.toLowerCase() + ' ' + (e.getAttribute('aria-label') || e.placeholder || e.textContent).trim().slice(0, 30);
    const shown = [...document.querySelectorAll('input, textarea, select, button, label, h1, h2, h3, [role=listbox]')]
      .filter((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden');
    return {
      scrolls: document.documentElement.scrollWidth > width,
      outside: shown.filter((e) => { const r = e.getBoundingClientRect(); return r.left < -0.5 || r.right > width + 0.5; }).map(name),
      cut: shown.filter((e) => !['INPUT', 'TEXTAREA', 'SELECT'].includes(e.tagName) && e.scrollWidth > e.clientWidth + 1).map(name),
    };`);

test('a consultation linked by search is stored exactly, downloaded and printed', async (t) => {
  const home = freshHome();
  const recorder = withRecorder(home);
  const downloads = path.join(home.home, 'downloads');
  fs.mkdirSync(downloads);
  await withApp(t, async ({ driver }) => {
    await resize(driver, { width: 1280, height: 800 });
    await openRegistration(driver);
    await fillForm(driver, ENDRIT, 'Mashkull');
    await (await button(driver, 'Regjistro Pacientin')).click();
    assert.equal(await acceptAlert(driver), PATIENT_TEXT.success);
    await driver.findElement(By.xpath('//nav//button')).click();
    await openNewEncounter(driver);

    // Linked by search: the panel shows the allergies, name and phone come from the record.
    await (await control(driver, TEXT.linkPatient)).sendKeys('ndri');
    await clickWhenReady(driver, By.xpath('//*[@role="option"][contains(., "Çela")]'));
    await waitInPage(driver, 'return document.querySelector("[data-testid=linked-patient]")?.textContent.includes(arguments[0])', 'the linked panel', WAIT_MS, TEXT.allergyLine);
    assert.equal(await (await control(driver, 'Emri i Pacientit')).getAttribute('value'), 'Ëndrit Çela');

    for (const [label, value] of [['Presioni i Gjakut', '120/80'], ['Rrahjet e Zemrës', '0'], ['Temperatura', '36.6'], ['SpO₂', '98'], ['Pesha', '70.5']]) {
      await (await control(driver, label)).sendKeys(value);
    }
    await (await textarea(driver, TEXT.subjectivePlaceholder)).sendKeys('Kollë e thatë', Key.ENTER, 'dr. Čeliković');
    await (await textarea(driver, TEXT.planPlaceholder)).sendKeys('Kontroll pas 7 ditësh');
    await driver.executeScript('document.querySelector("[data-testid=linked-patient]").scrollIntoView({ block: "start" })');
    await settle(driver);
    await saveScreenshot(driver, 'encounter-linked-panel');

    // One drug completed with Tab, one typed, one left in the editor.
    const drug = await control(driver, 'Bari');
    await driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', drug);
    await drug.sendKeys('amo');
    await waitInPage(driver, 'return document.querySelectorAll("[role=listbox] [role=option]").length === 2', 'the drug suggestions');
    await settle(driver);
    await saveScreenshot(driver, 'encounter-drug-ghost-dropdown');
    await drug.sendKeys(Key.TAB);
    assert.equal(await drug.getAttribute('value'), 'Amoxicillin');
    assert.equal(await driver.executeScript('return document.activeElement === arguments[0]', drug), true);
    await (await control(driver, 'Doza')).sendKeys('500mg');
    await (await control(driver, 'Udhëzimi')).sendKeys('3x1 pas ngrënies', Key.ENTER);
    await drug.sendKeys('Vitaminë D3', Key.ENTER);
    await drug.sendKeys('Paracetamol');
    await waitInPage(driver, 'return document.querySelectorAll("[role=listitem]").length === 2', 'two listed prescriptions');

    await (await button(driver, TEXT.save)).click();
    await waitForHeading(driver, TEXT.summary);
    await settle(driver);
    await saveScreenshot(driver, 'encounter-summary');

    const [row] = sqliteRows(databaseFile(home),
      'SELECT visit_id, patient_id, patient_name, phone, subjective, objective, assessment, plan, prescriptions, recommendations, services, bp, heart_rate, temperature, spo2, weight FROM encounters');
    assert.deepEqual(row, {
      visit_id: null, patient_id: 1, patient_name: 'Ëndrit Çela', phone: ENDRIT.phone,
      subjective: 'Kollë e thatë\ndr. Čeliković', objective: null, assessment: null, plan: 'Kontroll pas 7 ditësh',
      prescriptions: '[{"drug":"Amoxicillin","dose":"500mg","instructions":"3x1 pas ngrënies"},{"drug":"Vitaminë D3","dose":""},{"drug":"Paracetamol","dose":""}]',
      recommendations: null, services: null, bp: '120/80', heart_rate: 0, temperature: 36.6, spo2: 98, weight: 70.5,
    });
    assert.deepEqual(
      sqliteRows(databaseFile(home), "SELECT name, weight FROM drugs WHERE weight > 0 ORDER BY name"),
      [{ name: 'Amoxicillin', weight: 1 }, { name: 'Paracetamol', weight: 1 }, { name: 'Vitaminë D3', weight: 1 }],
    );

    // The summary shows the heart rate of 0; the PDF carries allergies, SpO₂, the name and three drugs.
    assert.ok(await driver.findElement(By.xpath('//*[normalize-space(.)="0 bpm"]')));
    const day = new Date().toISOString().slice(0, 10);
    await (await button(driver, 'Shkarko PDF')).click();
    const pdfFile = path.join(downloads, `visit-Ëndrit-Çela-${day}.pdf`);
    assert.ok(await waitForFile(pdfFile), `${pdfFile} never appeared`);
    const text = pdfText(pdfFile);
    for (const expected of ['Penicilinë', 'SPO₂', 'Čeliković', 'Amoxicillin', 'Vitaminë D3', 'Paracetamol', '3x1 pas ngrënies']) {
      assert.ok(text.includes(expected), `the PDF lacks ${expected}:\n${text}`);
    }

    // Print: the safe-named page in the temporary directory, handed to the default handler.
    await (await button(driver, 'Printo')).click();
    const page = path.join(home.env.TMPDIR, `visit-Ëndrit-Çela-${day}.html`);
    const opened = await recorder.waitFor(`visit-`);
    // The desktop's launcher hands a local file's address on as its path.
    assert.ok([page, `file://${page}`].includes(decodeURI(opened.trim())), opened);
    const html = (await waitForFile(page))?.toString('utf8');
    assert.ok(html, `${page} never appeared`);
    const match = /^<!DOCTYPE html><html><head><title>Ëndrit Çela — Visit<\/title>.*<embed src="data:application\/pdf;base64,([^"]+)" type="application\/pdf" width="100%" height="100%"><\/body><\/html>$/.exec(html);
    assert.ok(match, html.slice(0, 300));
    const printed = path.join(home.home, 'printed.pdf');
    fs.writeFileSync(printed, Buffer.from(match[1], 'base64'));
    const info = runSync('pdfinfo', [printed]);
    assert.equal(info.status, 0, info.stderr);
    assert.match(info.stdout, /Page size:\s+595\.2\d* x 841\.8\d* pts \(A4\)/);
    assert.ok(pdfText(printed).includes('Čeliković'));
  }, { ...APP_OPTIONS, home, env: { ...APP_OPTIONS.env, SANELO_TEST_DOWNLOAD_DIR: downloads } });
});

test('a typed phone links its one patient; a vital sign that is no number stops the save', async (t) => {
  await withApp(t, async ({ driver, home }) => {
    await openNewEncounter(driver);
    await insertPatient(driver, ['Besa', 'Hoxha', '77', '044-123-456', 'Polen']);
    await insertPatient(driver, ['Arta', 'Krasniqi', '78', '049111222', '']);
    await insertPatient(driver, ['Agim', 'Krasniqi', '79', '049111222', '']);

    // Two patients share a phone: nobody is linked.
    const phone = await control(driver, 'Numri i Telefonit');
    await phone.sendKeys('049 111 222');
    assert.equal(await phone.getAttribute('value'), '049111222');
    await sleep(1200);
    assert.equal(await linkedPanelText(driver), null);

    // One patient has it: linked 400 ms after the last keystroke.
    await phone.sendKeys(Key.CONTROL, 'a', Key.NULL, Key.BACK_SPACE);
    await phone.sendKeys('044-123-456');
    await waitInPage(driver, 'return document.querySelector("[data-testid=linked-patient]")?.textContent.includes("Polen")', 'the phone link', WAIT_MS);
    assert.equal(await (await control(driver, 'Emri i Pacientit')).getAttribute('value'), 'Besa Hoxha');
    assert.equal(await phone.isEnabled(), false);

    // "36.6°" is not a number: the save stops at the field, nothing is stored.
    const temperature = await control(driver, 'Temperatura');
    await temperature.sendKeys('36.6°');
    await (await button(driver, TEXT.save)).click();
    assert.equal(await fieldMessage(driver, 'Temperatura'), 'Shkruani një numër');
    await sleep(1000);
    assert.equal(await driver.executeScript('return document.querySelector("h1").textContent'), TEXT.title);
    assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT COUNT(*) AS n FROM encounters'), [{ n: 0 }]);
    await saveScreenshot(driver, 'encounter-unreadable-vital');
  }, APP_OPTIONS);
});

test('a consultation from a booked visit comes linked and leaves the visit scheduled', async (t) => {
  await withApp(t, async ({ driver, home }) => {
    await openNewEncounter(driver);
    const patientId = await insertPatient(driver, ['Drita', 'Gashi', '80', '045000111', 'Arra']);
    const tomorrow = new Date(Date.now() + 24 * 3600 * 1000);
    const visit = await invoke(driver, 'plugin:sql|execute', {
      db: DB,
      query: "INSERT INTO visits (patient_name, phone, scheduled_at, patient_id, status) VALUES ('Drita G.', '045 000 111', $1, $2, 'scheduled')",
      values: [`${dateKey(tomorrow)}T09:00`, patientId],
    });
    assert.ok(visit.ok, JSON.stringify(visit));
    await driver.findElement(By.xpath('//nav//button')).click();
    await openHubCard(driver, 'Orari');
    await clickWhenReady(driver, By.css('aside button'));
    await clickWhenReady(driver, By.xpath('//*[@role="dialog"]//button[normalize-space(.)="Vizitë e Re"]'));
    await waitForHeading(driver, TEXT.title);
    await waitInPage(driver, 'return document.querySelector("[data-testid=linked-patient]")?.textContent.includes("Drita Gashi")', 'the visit link', WAIT_MS);
    assert.equal(await (await control(driver, 'Emri i Pacientit')).getAttribute('value'), 'Drita G.');
    assert.equal(await (await control(driver, 'Numri i Telefonit')).getAttribute('value'), '045 000 111');
    await (await control(driver, 'Pesha')).sendKeys('64', Key.ENTER);
    await waitForHeading(driver, TEXT.summary);
    assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT visit_id, patient_id, patient_name, phone, weight FROM encounters'), [
      { visit_id: null, patient_id: patientId, patient_name: 'Drita G.', phone: '045 000 111', weight: 64 },
    ]);
    assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT status FROM visits'), [{ status: 'scheduled' }]);
  }, APP_OPTIONS);
});

test('the encounter screens in English and at 760 px', async (t) => {
  await withApp(t, async ({ driver }) => {
    await openNewEncounter(driver);
    const settings = await invoke(driver, 'plugin:sql|execute', { db: DB, query: "INSERT INTO settings (key, value) VALUES ('language', 'en')", values: [] });
    assert.ok(settings.ok, JSON.stringify(settings));
    await driver.navigate().refresh();
    await resize(driver, { width: 1280, height: 800 });
    await openHubCard(driver, 'New Visit');
    await waitForHeading(driver, 'New Encounter');
    await (await control(driver, 'Patient Name')).sendKeys('Ana Maria Krasniqi-Gashi e Gjatë Shumë');
    await (await control(driver, 'Phone Number')).sendKeys('+383 44 000 000');
    const drug = await control(driver, 'Drug');
    await driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', drug);
    await drug.sendKeys('amo', Key.ARROW_DOWN, Key.ARROW_DOWN);
    await settle(driver);
    await saveScreenshot(driver, 'encounter-en-1280');
    assert.deepEqual(await layoutFaults(driver), { scrolls: false, outside: [], cut: [] }, 'the encounter screen at 1280 px');
    await resize(driver, { width: 760, height: 600 });
    assert.deepEqual(await layoutFaults(driver), { scrolls: false, outside: [], cut: [] }, 'the encounter screen at 760 px');
    await saveScreenshot(driver, 'encounter-en-760');
    await driver.executeScript('window.scrollTo(0, 0); document.querySelector("h1").scrollIntoView()');
    await settle(driver);
    await saveScreenshot(driver, 'encounter-en-760-top');
    await drug.sendKeys(Key.ENTER, Key.ENTER);
    await (await button(driver, 'Finish Visit')).click();
    await waitForHeading(driver, 'Visit Summary');
    await settle(driver);
    assert.deepEqual(await layoutFaults(driver), { scrolls: false, outside: [], cut: [] }, 'the summary at 760 px');
    await saveScreenshot(driver, 'encounter-summary-en-760');
    await resize(driver, { width: 1280, height: 800 });
    await saveScreenshot(driver, 'encounter-summary-en-1280');
  }, APP_OPTIONS);
});

// Under an English desktop, by keyboard at 800 x 600 in both interface languages: each refused
// save says why under the field in the interface language and focuses it; the new-patient
// dialog's birth date follows the registration's rule.
const REFUSED = {
  sq: {
    hubTitle: PATIENT_TEXT.hubTitle, card: 'Vizitë e Re', title: TEXT.title, summary: TEXT.summary, namePlaceholder: 'Emri i plotë',
    name: 'Emri i Pacientit', addPatient: 'Shto & lidh pacientin', firstName: 'Shkruani emrin', male: 'Mashkull',
    date: 'Data e Lindjes', temperature: 'Temperatura', required: 'E domosdoshme',
    year: 'Shkruani vitin me katër shifra, nga 1900 e tutje', notANumber: 'Shkruani një numër', personalNumber: 'PN-sq',
  },
  en: {
    hubTitle: 'Clinic Management System', card: 'New Visit', title: 'New Encounter', summary: 'Visit Summary', namePlaceholder: 'Full name',
    name: 'Patient Name', addPatient: 'Add & connect patient', firstName: 'Enter first name', male: 'Male',
    date: 'Date of Birth', temperature: 'Temperature', required: 'Required',
    year: 'Enter a four-digit year from 1900 on', notANumber: 'Enter a number', personalNumber: 'PN-en',
  },
};

const focusedPlaceholder = (driver, placeholder) =>
  waitInPage(driver, 'return document.activeElement?.placeholder === arguments[0]', `the focus on ${placeholder}`, WAIT_MS, placeholder);

test('refused saves say why under the field in the interface language, by keyboard at 800 x 600 under an English desktop', async (t) => {
  await withApp(t, async ({ driver, home }) => {
    await waitForDatabase(driver);
    await resize(driver, { width: 800, height: 600 });
    for (const [language, text] of Object.entries(REFUSED)) {
      if (language === 'en') await switchToEnglish(driver);
      await waitForHeading(driver, text.hubTitle);
      await tabTo(driver, text.card);
      await press(driver, Key.ENTER);
      await waitForHeading(driver, text.title);

      // Nothing typed: Enter in the name field is refused under the name and the phone.
      await tabTo(driver, text.namePlaceholder, 20);
      await press(driver, Key.ENTER);
      await waitInPage(driver, 'return document.querySelectorAll(".fui-Field__validationMessage").length === 2', 'two messages');
      assert.equal(await fieldMessage(driver, text.name), text.required);
      assert.equal(await focused(driver), text.namePlaceholder);

      // The new-patient dialog: a year before 1900 is refused under the date, which takes the focus.
      await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
      assert.equal(await focused(driver), text.addPatient);
      await press(driver, Key.ENTER);
      await focusedPlaceholder(driver, text.firstName);
      const date = await control(driver, text.date);
      assert.equal(await date.getAttribute('value'), '');
      await press(driver, 'Ëndrit', Key.TAB, 'Çela', Key.TAB, text.personalNumber, Key.TAB, '15.03.1899');
      await tabTo(driver, text.male, 4);
      await press(driver, ' ', Key.TAB, `04455566${language === 'en' ? 7 : 6}`, Key.TAB, 'Prizren', Key.ENTER);
      await focusedPlaceholder(driver, language === 'en' ? 'DD.MM.YYYY' : 'DD.MM.VVVV');
      assert.equal(await fieldMessage(driver, text.date), text.year);
      await settle(driver);
      await saveScreenshot(driver, `encounter-new-patient-year-${language}-800x600`);
      await selectAll(driver);
      await press(driver, '05121990', Key.ENTER);
      await waitInPage(driver, 'return document.querySelector("[data-testid=linked-patient]")?.textContent.includes("Ëndrit Çela")', 'the new patient linked');
      await waitInPage(driver, 'return !document.querySelector("[role=dialog]")', 'the dialog gone');

      // A vital sign that is no number is refused in the interface language, whatever the
      // desktop's; a decimal comma is read as the clinic writes it, also under this desktop.
      await tabTo(driver, '°C', 30);
      await press(driver, '36.6 C', Key.ENTER);
      await focusedPlaceholder(driver, '°C');
      assert.equal(await fieldMessage(driver, text.temperature), text.notANumber);
      await settle(driver);
      await saveScreenshot(driver, `encounter-unreadable-vital-${language}-800x600`);
      await selectAll(driver);
      await press(driver, '36,6', Key.ENTER);
      await waitForHeading(driver, text.summary);
      // The form has gone with the focus: the saved visit's heading takes it.
      await waitInPage(driver, 'return document.activeElement?.tagName === "H1" && document.activeElement.textContent === arguments[0]', 'the focus on the summary heading', WAIT_MS, text.summary);
      await driver.findElement(By.xpath('//nav//button')).click();
    }
    assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT personal_number, date_of_birth FROM patients ORDER BY id'), [
      { personal_number: 'PN-sq', date_of_birth: '1990-12-05' },
      { personal_number: 'PN-en', date_of_birth: '1990-12-05' },
    ]);
    assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT patient_name, temperature FROM encounters ORDER BY id'), [
      { patient_name: 'Ëndrit Çela', temperature: 36.6 },
      { patient_name: 'Ëndrit Çela', temperature: 36.6 },
    ]);
  }, { env: { ...APP_OPTIONS.env, LANG: 'en_US.UTF-8', LC_ALL: '' } });
});
