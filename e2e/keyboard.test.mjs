// The screens by keyboard alone at 800 x 600: the focus stays inside every dialog with Tab and
// Shift+Tab, comes back to the control that opened a dialog, the week grid and the patient list
// are one Tab stop each with arrow keys inside, and the encounter screens' headers and first stop.
process.env.TZ = 'Europe/Tirane';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { WAIT_MS, clickWhenReady, saveScreenshot, settle, sleep, waitInPage, waitUntil, withApp } from './harness.mjs';
import {
  assertFocusStaysInDialog, focused, insertPatientsAndOpenList, openHubCard, press, resize, shiftTab, tabTo, waitForHeading,
} from './patientScreens.mjs';
import { addDays, dateKey, mondayOf, waitForDatabase, weekLabel } from './scheduleScreens.mjs';
import { SQ, fixtures, openSettings, pickFile, sqlOk } from './settingsScreens.mjs';

const APP_OPTIONS = { env: { TZ: 'Europe/Tirane' } };
const SMALL = { width: 800, height: 600 };
const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const cellName = (day, time) => `${WEEKDAYS[day.getDay()]} ${day.getDate()} ${time}`;
const activeLabel = (driver) => driver.executeScript('return document.activeElement?.getAttribute("aria-label") ?? ""');
const dialogCount = (driver) => driver.executeScript('return document.querySelectorAll("[role=dialog], [role=alertdialog]").length');
const waitForDialog = (driver, text) =>
  waitInPage(driver, 'return [...document.querySelectorAll("[role=dialog], [role=alertdialog]")].some((d) => d.textContent.includes(arguments[0]))', `the dialog with ${text}`, WAIT_MS, text);
const waitForNoDialog = (driver) => waitInPage(driver, 'return document.querySelectorAll("[role=dialog], [role=alertdialog]").length === 0', 'the dialog to close');
/** Waits for the focus on the control named `name` (see `focused`). */
const waitForFocus = (driver, name, what) =>
  waitInPage(driver, `return (${focusedName})() === arguments[0]`, what ?? `the focus on ${name}`, WAIT_MS, name);
const focusedName = `() => {
  const e = document.activeElement;
  if (!e || e === document.body) return '';
  return e.getAttribute('aria-label') || e.placeholder || (e.labels && e.labels[0]?.textContent) || e.textContent.trim();
}`;

/** Waits for the focus on the control `focused` names `name`. */
const waitForFocused = (driver, name) => waitUntil(async () => (await focused(driver)) === name, `the focus on ${name}`);

/** The slot of now in the grid: today's column, the slot that holds the time, clamped to 07:00-19:45. */
function nowSlot(now = new Date()) {
  const minutes = Math.min(Math.max(now.getHours() * 60 + now.getMinutes(), 7 * 60), 19 * 60 + 45);
  const slot = minutes - (minutes % 15);
  return cellName(now, `${String(Math.floor(slot / 60)).padStart(2, '0')}:${String(slot % 60).padStart(2, '0')}`);
}

/** Presses Tab until a slot cell of the grid has the focus; answers its name. */
async function tabIntoGrid(driver) {
  for (let presses = 0; presses < 30; presses++) {
    await press(driver, Key.TAB);
    if (await driver.executeScript('return document.activeElement?.getAttribute("role") === "gridcell"')) return activeLabel(driver);
  }
  throw new Error('Tab never reached the grid');
}

test('schedule by keyboard: the grid starts on now, booking, visit and crowded-slot dialogs hold the focus and give it back', async (t) => {
  await withApp(t, async ({ driver }) => {
    await resize(driver, SMALL);
    await waitForDatabase(driver);
    const nextMonday = addDays(mondayOf(new Date()), 7);
    for (const [first, last, phone, pn] of [['Arta', 'Berisha', '+38344111222', '1111111111'], ['Besnik', 'Çela', '+38344333444', '2222222222']]) {
      await sqlOk(driver, "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city) VALUES ($1, $2, $3, '1984-05-06', 'female', $4, 'Pejë')", [first, last, pn, phone]);
    }
    // Two visits in one slot next Tuesday at 11:00: a crowded slot.
    for (const name of ['Dita Hoxha', 'Ermal Krasniqi']) {
      await sqlOk(driver, "INSERT INTO visits (patient_name, phone, scheduled_at, status) VALUES ($1, '044', $2, 'scheduled')", [name, `${dateKey(addDays(nextMonday, 1))}T11:00`]);
    }
    const slotBefore = nowSlot();
    await openHubCard(driver, 'Orari');
    await waitInPage(driver, 'return document.querySelectorAll("[role=gridcell]").length === 364', 'the week grid');

    // Tab enters the grid on now's slot of today, not on Monday 07:00 (the slot may have
    // turned while the screen opened).
    const entered = await tabIntoGrid(driver);
    assert.ok([slotBefore, nowSlot()].includes(entered), `the grid was entered on ${entered}`);
    // The next week's button stands just before the grid; that week starts on its first slot.
    await shiftTab(driver);
    assert.equal(await activeLabel(driver), weekLabel(nextMonday));
    await press(driver, Key.ENTER);
    await waitInPage(driver, 'return document.body.textContent.includes(arguments[0])', 'next week', WAIT_MS, weekLabel(nextMonday));
    assert.equal(await tabIntoGrid(driver), cellName(nextMonday, '07:00'));

    // Monday 10:00: the booking dialog holds the focus both ways.
    await press(driver, ...Array(12).fill(Key.ARROW_DOWN));
    assert.equal(await activeLabel(driver), cellName(nextMonday, '10:00'));
    await press(driver, Key.ENTER);
    await waitForDialog(driver, `${dateKey(nextMonday)} 10:00`);
    await sleep(300);
    const reached = await assertFocusStaysInDialog(driver, 'the booking dialog');
    assert.ok(reached.includes('Anulo') && reached.includes('Shto'), `Tab reaches both buttons: ${reached}`);

    // Picking a patient in the search hands the focus to the link that takes the box's place.
    for (let presses = 0; presses < 30 && !(await driver.executeScript('return document.activeElement.getAttribute("role") === "combobox"')); presses++) {
      await press(driver, Key.TAB);
    }
    await driver.switchTo().activeElement().sendKeys('art');
    await waitInPage(driver, 'return document.querySelectorAll("[role=listbox] [role=option]").length > 0', 'the search results');
    await press(driver, Key.ARROW_DOWN, Key.ENTER);
    await waitForFocus(driver, 'Arta Berisha', 'the focus on the link of the picked patient');
    await saveScreenshot(driver, 'keyboard-booking-linked-800');

    // Saved with Enter on its button: the focus comes back to the slot that opened the dialog.
    await tabTo(driver, 'Shto', 30);
    await press(driver, Key.ENTER);
    await waitForNoDialog(driver);
    await waitInPage(driver, 'return (document.activeElement?.getAttribute("aria-label") ?? "").startsWith(arguments[0])', 'the focus back on the slot', WAIT_MS, cellName(nextMonday, '10:00'));
    await waitInPage(driver, 'return document.activeElement.getAttribute("aria-label").endsWith(", Arta Berisha")', 'the booked chip');

    // Enter on the booked slot opens its visit: the dialog holds the focus; Escape gives it back.
    await press(driver, Key.ENTER);
    await waitForDialog(driver, 'Anulo Vizitën');
    await sleep(300);
    await assertFocusStaysInDialog(driver, 'the visit dialog');
    await press(driver, Key.ESCAPE);
    await waitForNoDialog(driver);
    assert.equal(await activeLabel(driver), `${cellName(nextMonday, '10:00')}, Arta Berisha`);

    // Tuesday 11:00 holds two visits: the crowded slot's dialog, and the booking opened from it.
    await press(driver, Key.ARROW_RIGHT, Key.ARROW_DOWN, Key.ARROW_DOWN, Key.ARROW_DOWN, Key.ARROW_DOWN);
    assert.match(await activeLabel(driver), new RegExp(`^${cellName(addDays(nextMonday, 1), '11:00')}, `));
    await press(driver, Key.ENTER);
    await waitForDialog(driver, 'Dita Hoxha');
    await sleep(300);
    await assertFocusStaysInDialog(driver, 'the crowded slot dialog');
    await tabTo(driver, 'Shto', 12);
    await press(driver, Key.ENTER);
    await waitForDialog(driver, `${dateKey(addDays(nextMonday, 1))} 11:00`);
    await sleep(300);
    await press(driver, Key.ESCAPE);
    await waitForNoDialog(driver);
    assert.match(await activeLabel(driver), new RegExp(`^${cellName(addDays(nextMonday, 1), '11:00')}, `));
  }, APP_OPTIONS);
});

test('patient list by keyboard in both languages: one Tab stop, arrows between cells; the cancel and export dialogs hold the focus', async (t) => {
  await withApp(t, async ({ driver }) => {
    await resize(driver, SMALL);
    const rows = Array.from({ length: 21 }, (_, index) => [
      `Emri${String(index + 1).padStart(2, '0')}`, 'Krasniqi', `10000000${String(index + 1).padStart(2, '0')}`, '1990-01-01', 'female', `+3834400000${index}`, 'Prizren',
    ]);
    await insertPatientsAndOpenList(driver, rows);
    for (const language of ['sq', 'en']) {
      const text = language === 'sq'
        ? { search: 'Kërko pacientë sipas emrit, mbiemrit, numrit personal...', next: 'Faqja 2 nga 2', view: 'Shiko', list: 'Patients' }
        : { search: 'Search patients by name, personal number...', next: 'Page 2 of 2', view: 'View' };
      if (language === 'en') {
        await sqlOk(driver, "INSERT INTO settings (key, value) VALUES ('language', 'en')");
        await driver.navigate().refresh();
        await openHubCard(driver, 'Patients');
        await waitInPage(driver, 'return document.querySelectorAll("tbody tr").length === 20', 'the list in English');
      }
      const shown = await driver.executeScript('return [...document.querySelectorAll("tbody tr")].slice(0, 2).map((row) => [row.cells[0].textContent, row.cells[1].textContent])');
      await driver.findElement(By.css(`input[placeholder="${text.search}"]`)).click();
      // One Tab reaches the table (its first cell), the next one the pager.
      await press(driver, Key.TAB);
      assert.equal(await focused(driver), shown[0][0]);
      await press(driver, Key.TAB);
      assert.equal(await activeLabel(driver), text.next);
      await shiftTab(driver);
      assert.equal(await focused(driver), shown[0][0]);
      await press(driver, Key.ARROW_RIGHT, Key.ARROW_DOWN);
      assert.equal(await focused(driver), shown[1][1]);
      await press(driver, Key.END);
      assert.equal(await activeLabel(driver), text.view);
      await saveScreenshot(driver, `keyboard-patient-list-${language}-800`);
      // Enter on the second row's name opens that patient.
      await press(driver, Key.HOME, Key.ENTER);
      await waitInPage(driver, 'return [...document.querySelectorAll("h1, h2, h3")].some((h) => h.textContent.includes(arguments[0]))', 'the patient detail', WAIT_MS, shown[1][0].split(' ')[0]);
      await driver.findElement(By.xpath('//nav//button')).click();
      await openHubCard(driver, language === 'sq' ? 'Pacientët' : 'Patients');
      await waitInPage(driver, 'return document.querySelectorAll("tbody tr").length === 20', 'the list again');
    }

    // A patient's upcoming visit: the cancel dialog holds the focus and gives it back on Escape.
    await sqlOk(driver, "INSERT INTO visits (patient_name, phone, scheduled_at, status, patient_id) SELECT first_name, phone, $1, 'scheduled', id FROM patients", [`${dateKey(addDays(new Date(), 2))}T09:00`]);
    await driver.findElement(By.css('tbody [role="button"]')).click();
    const cancel = await waitUntil(() => driver.findElement(By.xpath('//button[normalize-space(.)="Cancel Visit"]')).catch(() => null), 'the Cancel Visit button');
    await driver.executeScript('arguments[0].focus()', cancel);
    await press(driver, Key.ENTER);
    await waitForDialog(driver, 'Cancel');
    await sleep(300);
    await assertFocusStaysInDialog(driver, 'the cancel dialog');
    await press(driver, Key.ESCAPE);
    await waitForNoDialog(driver);
    assert.equal(await focused(driver), 'Cancel Visit');
    // Confirmed, the visit's row and its button go: the focus moves on to the control after it.
    await press(driver, Key.ENTER);
    await waitForDialog(driver, 'Cancel');
    await sleep(300);
    if (!(await driver.executeScript('return !!document.activeElement.closest("[role=dialog]") && document.activeElement.textContent === "Cancel Visit"'))) {
      await tabTo(driver, 'Cancel Visit', 4);
    }
    await press(driver, Key.ENTER);
    await waitForNoDialog(driver);
    await waitInPage(driver, 'return !document.body.textContent.includes("Cancel Visit")', 'the cancelled visit to go');
    assert.notEqual(await focused(driver), '', 'the focus is on a control, not on the page');

    // The CSV export: it opens on its first field, the From date, and Shift+Tab goes round to Download.
    await sqlOk(driver, "INSERT INTO encounters (patient_name, phone, created_at) VALUES ('Emri21 Krasniqi', '044', '2025-01-01 10:00:00')");
    await driver.findElement(By.xpath('//nav//button')).click();
    await openHubCard(driver, 'Past Visits');
    const exportButton = await waitUntil(() => driver.findElement(By.xpath('//button[normalize-space(.)="Export CSV"]')).catch(() => null), 'the Export CSV button');
    await waitInPage(driver, 'return document.querySelectorAll("button[aria-expanded]").length === 1', 'the listed consultation');
    await driver.executeScript('arguments[0].focus()', exportButton);
    await press(driver, Key.ENTER);
    await waitForDialog(driver, '1 encounter will be exported');
    await sleep(300);
    const onFromDate = () => driver.executeScript('const e = document.activeElement; return e.tagName === "INPUT" && e.closest("[role=dialog]")?.querySelector("input") === e');
    assert.equal(await onFromDate(), true, 'the dialog opens on the From date');
    await shiftTab(driver);
    assert.equal(await focused(driver), 'Download');
    const reached = await assertFocusStaysInDialog(driver, 'the CSV export dialog');
    assert.ok(reached.includes('Download'), `Tab reaches Download: ${reached}`);
    assert.equal(await driver.executeScript('return !!document.querySelector("[role=dialog]").closest("[aria-hidden=true]")'), false, 'the dialog is readable');
    await press(driver, Key.ESCAPE);
    await waitForNoDialog(driver);
    assert.equal(await focused(driver), 'Export CSV');
  }, APP_OPTIONS);
});

const ENCOUNTER_TEXT = {
  sq: {
    schedule: 'Orari', newEncounter: 'Vizitë e Re', title: 'Vizitë e Re', addNew: 'Shto & lidh pacientin', registration: 'Regjistrimi i Pacientit',
    linkPatient: 'Lidh me pacient të regjistruar (opsionale)',
    save: 'Përfundo Vizitën', summary: 'Përmbledhje e Vizitës', buttons: ['Shkarko PDF', 'Printo', 'Vizitë e Re'],
  },
  en: {
    schedule: 'Schedule', newEncounter: 'New Encounter', title: 'New Encounter', addNew: 'Add & connect patient', registration: 'Patient Registration',
    linkPatient: 'Link to registered patient (optional)',
    save: 'Finish Visit', summary: 'Visit Summary', buttons: ['Download PDF', 'Print', 'New Visit'],
  },
};

for (const language of ['sq', 'en']) {
  const text = ENCOUNTER_TEXT[language];
  test(`the encounter screen from a visit starts Tab at its top; the new-patient dialog holds the focus; a picked patient's remove button takes the focus; the summary header keeps one line at 800 px (${language})`, async (t) => {
    await withApp(t, async ({ driver }) => {
      await resize(driver, SMALL);
      await waitForDatabase(driver);
      if (language === 'en') {
        await sqlOk(driver, "INSERT INTO settings (key, value) VALUES ('language', 'en')");
        await driver.navigate().refresh();
        await waitForHeading(driver, 'Clinic Management System');
      }
      await sqlOk(driver, "INSERT INTO visits (patient_name, phone, scheduled_at, status) VALUES ('Drita Gashi', '045000111', $1, 'scheduled')", [`${dateKey(addDays(new Date(), 1))}T09:00`]);
      await sqlOk(driver, "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city) VALUES ('Ardita', 'Krasniqi', '1122334455', '1990-05-12', 'female', '044111222', 'Prishtinë')");
      await openHubCard(driver, text.schedule);
      await clickWhenReady(driver, By.css('aside button'));
      await clickWhenReady(driver, By.xpath(`//*[@role="dialog"]//button[normalize-space(.)="${text.newEncounter}"]`));
      await waitForHeading(driver, text.title);
      await sleep(300);
      const firstControl = await driver.executeScript(`
        const form = document.querySelector('form');
        return [...form.querySelectorAll('button, input, textarea, select')].find((e) => !e.disabled && e.tabIndex >= 0);`);
      await press(driver, Key.TAB);
      assert.equal(await driver.executeScript('return document.activeElement === arguments[0]', firstControl), true, `the first Tab reaches the form's first control, not ${await focused(driver)}`);

      // The button beside the search opens the new-patient dialog.
      await tabTo(driver, text.addNew, 5);
      await press(driver, Key.ENTER);
      await waitForDialog(driver, text.registration);
      await sleep(300);
      await assertFocusStaysInDialog(driver, 'the new-patient dialog');
      await press(driver, Key.ESCAPE);
      await waitForNoDialog(driver);
      assert.equal(await focused(driver), text.addNew);

      // A patient picked in the search hands the focus to the link's remove button; removing the
      // link hands it back to the search. Picked again, the patient stays linked for the save.
      await shiftTab(driver);
      assert.equal(await focused(driver), text.linkPatient);
      for (const remove of [true, false]) {
        await press(driver, 'Ar');
        await waitInPage(driver, 'return document.querySelectorAll("[role=option]").length === 1', 'the search result');
        await press(driver, Key.ARROW_DOWN, Key.ENTER);
        await waitForFocused(driver, 'Ardita Krasniqi');
        if (!remove) break;
        await press(driver, Key.ENTER);
        await waitForFocused(driver, text.linkPatient);
      }

      // Saved, the summary: its title and its buttons keep one line each, the buttons named.
      await driver.findElement(By.xpath(`//button[normalize-space(.)="${text.save}"]`)).click();
      await waitForHeading(driver, text.summary);
      for (const [size, iconOnly] of [[SMALL, true], [{ width: 1280, height: 800 }, false]]) {
        await resize(driver, size);
        await settle(driver);
        const header = await driver.executeScript(`
          const title = document.querySelector('h1');
          const lineHeight = parseFloat(getComputedStyle(title).lineHeight);
          const buttons = [...title.parentElement.parentElement.querySelectorAll('button')];
          return { titleLines: Math.round(title.getBoundingClientRect().height / lineHeight),
                   tops: [...new Set(buttons.map((b) => Math.round(b.getBoundingClientRect().top)))],
                   names: buttons.map((b) => b.getAttribute('aria-label') || b.textContent),
                   texts: buttons.map((b) => b.textContent),
                   heights: buttons.map((b) => Math.round(b.getBoundingClientRect().height)),
                   right: Math.max(...buttons.map((b) => b.getBoundingClientRect().right)) };`);
        assert.equal(header.titleLines, 1, `the title keeps one line at ${size.width} px`);
        assert.equal(header.tops.length, 1, `the buttons stand in one row at ${size.width} px`);
        assert.ok(header.heights.every((h) => h <= 34), `each button keeps one line: ${header.heights}`);
        assert.ok(header.right <= size.width, 'the buttons stay in the window');
        assert.deepEqual(header.names, text.buttons);
        assert.deepEqual(header.texts.map((text) => text !== ''), [!iconOnly, !iconOnly, !iconOnly]);
        await saveScreenshot(driver, `keyboard-summary-header-${language}-${size.width}`);
      }
    }, APP_OPTIONS);
  });
}

test('settings by keyboard: the clear and crop dialogs hold the focus; Escape on the clear dialog gives it back', async (t) => {
  await withApp(t, async ({ driver }) => {
    await resize(driver, SMALL);
    await openSettings(driver);
    const clear = await driver.findElement(By.xpath(`//button[normalize-space(.)="${SQ.clearButton}"]`));
    await driver.executeScript('arguments[0].focus()', clear);
    await press(driver, Key.ENTER);
    await waitForDialog(driver, SQ.clearConfirm);
    await sleep(300);
    await assertFocusStaysInDialog(driver, 'the clear dialog');
    await press(driver, Key.ESCAPE);
    await waitForNoDialog(driver);
    assert.equal(await focused(driver), SQ.clearButton);
    await press(driver, Key.TAB);
    assert.notEqual(await focused(driver), '', 'Tab goes on from the clear button');

    await pickFile(driver, 'input[accept="image/*"]', path.join(fixtures, 'landscape.png'));
    await waitInPage(driver, 'const b = [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === "Apply"); return b && !b.disabled', 'Apply');
    await sleep(300);
    await assertFocusStaysInDialog(driver, 'the crop dialog');
    await press(driver, Key.ESCAPE);
    await waitForNoDialog(driver);
    assert.equal(await dialogCount(driver), 0);
  });
});
