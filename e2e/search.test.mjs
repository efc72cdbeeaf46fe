// Finding a patient whose name holds letters outside ASCII, typed in the other case, wherever the
// program searches: the patient list, the booking dialog's link search (with the match marked),
// the encounter screen's link search and the past visits.
process.env.TZ = 'Europe/Tirane';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';
import { WAIT_MS, clickWhenReady, saveScreenshot, settle, waitInPage, withApp } from './harness.mjs';
import {
  PATIENT, TEXT, acceptAlert, button, control, fillForm, insertPatientsAndOpenList, openHubCard, tableRows, waitForHeading, waitForList,
} from './patientScreens.mjs';
import { addDays, mondayOf, waitForDatabase, weekLabel } from './scheduleScreens.mjs';

const ENDRIT = { ...PATIENT, firstName: 'Ëndrit', lastName: 'Çela', personalNumber: '1990051212', phoneTyped: '+383 44 555 666', phone: '+38344555666' };
const LINK_PATIENT = 'Lidh me pacient të regjistruar (opsionale)';
const SEARCHES = [
  { typed: 'çela', marked: ['Çela'] },
  { typed: 'ËNDRIT', marked: ['Ëndrit'] },
];

/** Replaces a field's text as a user would: select all, delete, type. */
async function retype(field, text) {
  await field.sendKeys(Key.CONTROL, 'a', Key.NULL, Key.BACK_SPACE);
  await field.sendKeys(text);
}

/** The options of the open link-search list: each one's text and its marked pieces. */
const searchOptions = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll('[role=listbox] [role=option]')]
    .map((option) => ({ text: option.textContent, marked: [...option.querySelectorAll('mark')].map((mark) => mark.textContent) }))`);

/** Types into a link search and waits for exactly Ëndrit Çela, with the typed text marked. */
async function linkSearchFinds(driver, field, { typed, marked }) {
  await retype(field, typed);
  await waitInPage(
    driver,
    `const options = [...document.querySelectorAll('[role=listbox] [role=option]')];
     return options.length === 1 && options[0].textContent.startsWith('Ëndrit Çela') && options[0].querySelector('mark')?.textContent === arguments[0];`,
    `Ëndrit Çela found by ${typed}`,
    WAIT_MS,
    marked[0],
  );
  assert.deepEqual(await searchOptions(driver), [{ text: 'Ëndrit Çela+38344555666 · 1990051212', marked }]);
}

test('Ëndrit Çela is found by çela and ËNDRIT in the list, the booking dialog, the encounter screen and past visits', async (t) => {
  await withApp(
    t,
    async ({ driver }) => {
      // Registered through the form, beside a patient the searches must leave out.
      await insertPatientsAndOpenList(driver, [['Arben', 'Krasniqi', '111', '1980-01-01', 'male', '049111222', 'Prishtinë']]);
      await (await button(driver, 'Shto Pacient')).click();
      await waitForHeading(driver, TEXT.registrationTitle);
      await fillForm(driver, ENDRIT, 'Mashkull');
      await (await button(driver, 'Regjistro Pacientin')).click();
      assert.equal(await acceptAlert(driver), TEXT.success);
      await waitForHeading(driver, TEXT.listTitle);
      await waitForList(driver, 2);

      // The patient list.
      const listSearch = await driver.findElement(By.css(`input[placeholder="${TEXT.search}"]`));
      for (const { typed } of SEARCHES) {
        await retype(listSearch, typed);
        await waitForList(driver, 1);
        assert.deepEqual((await tableRows(driver)).map((cells) => cells[0]), ['Ëndrit Çela'], typed);
      }
      await saveScreenshot(driver, 'search-patient-list-uppercase');

      // The booking dialog of a slot next week.
      await driver.findElement(By.xpath('//nav//button')).click();
      await openHubCard(driver, 'Orari');
      await waitInPage(driver, 'return document.querySelectorAll("[role=gridcell]").length === 364', 'the week grid');
      const nextMonday = addDays(mondayOf(new Date()), 7);
      await clickWhenReady(driver, By.css(`button[aria-label="${weekLabel(nextMonday)}"]`));
      await waitInPage(driver, 'return document.body.textContent.includes(arguments[0])', 'next week', WAIT_MS, weekLabel(nextMonday));
      await driver.findElement(By.xpath(`//*[@role="gridcell"][starts-with(@aria-label, "Mon ${nextMonday.getDate()} 09:15")]`)).click();
      const bookingSearch = await control(driver, LINK_PATIENT);
      for (const search of SEARCHES) await linkSearchFinds(driver, bookingSearch, search);
      await settle(driver);
      await saveScreenshot(driver, 'search-booking-dialog-marked');
      await bookingSearch.sendKeys(Key.ESCAPE);
      await waitInPage(driver, 'return document.querySelectorAll("[role=dialog]").length === 0', 'the dialog to close');

      // The encounter screen's link search, then a consultation saved for the patient.
      await driver.findElement(By.xpath('//nav//button')).click();
      await openHubCard(driver, 'Vizitë e Re');
      await waitForHeading(driver, 'Vizitë e Re');
      await waitForDatabase(driver);
      const encounterSearch = await control(driver, LINK_PATIENT);
      for (const search of SEARCHES) await linkSearchFinds(driver, encounterSearch, search);
      await clickWhenReady(driver, By.xpath('//*[@role="option"][contains(., "Çela")]'));
      await waitInPage(driver, 'return !!document.querySelector("[data-testid=linked-patient]")', 'the linked patient');
      await (await button(driver, 'Përfundo Vizitën')).click();
      await waitForHeading(driver, 'Përmbledhje e Vizitës');

      // Past visits.
      await driver.findElement(By.xpath('//nav//button')).click();
      await openHubCard(driver, 'Vizita të Kaluara');
      await waitForHeading(driver, 'Vizita të Kaluara');
      const pastSearch = await driver.findElement(By.xpath('//input[@placeholder="Kërko sipas emrit ose telefonit..."]'));
      for (const { typed } of SEARCHES) {
        await retype(pastSearch, 'Arben');
        await waitInPage(driver, 'return document.querySelectorAll("button[aria-expanded]").length === 0 && document.body.textContent.includes("0 vizitë(a)")', 'no consultation of Arben');
        await retype(pastSearch, typed);
        await waitInPage(
          driver,
          `const entries = [...document.querySelectorAll('button[aria-expanded]')];
           return entries.length === 1 && entries[0].textContent.startsWith('Ëndrit Çela') && document.body.textContent.includes('1 vizitë(a)');`,
          `the consultation found by ${typed}`,
        );
      }
      await saveScreenshot(driver, 'search-past-visits-uppercase');
    },
    { env: { TZ: 'Europe/Tirane' } },
  );
});
