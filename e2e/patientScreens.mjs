// The patient screens of the real program as a user reaches them: the hub's cards, the
// registration form, the list; shared by the end-to-end tests of those screens.
import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';
import { WAIT_MS, clickWhenReady, invoke, waitInPage, waitUntil } from './harness.mjs';

export const DB = 'sqlite:patients.db';
export const TEXT = {
  hubTitle: 'Sistemi i Menaxhimit të Klinikës',
  listTitle: 'Lista e Pacientëve',
  registrationTitle: 'Regjistrimi i Pacientit',
  required: 'E domosdoshme',
  success: 'Pacienti u regjistrua me sukses!',
  duplicate: 'Një pacient me këtë numër personal tashmë ekziston.',
  search: 'Kërko pacientë sipas emrit, mbiemrit, numrit personal...',
};

export const waitForHeading = (driver, title) =>
  waitInPage(driver, 'return [...document.querySelectorAll("h1")].some((h) => h.textContent === arguments[0])', `the heading ${title}`, WAIT_MS, title);

export async function openHubCard(driver, title) {
  await waitInPage(driver, 'return document.querySelector("h1") && !document.querySelector("nav")', 'the hub');
  await clickWhenReady(driver, By.xpath(`//*[contains(@class, "fui-Card")][.//*[text()="${title}"]]`));
}

/**
 * The button named `name` (by its text, or by its label when it shows only an icon), scrolled to
 * the middle of the window: the driver clicks a button that is partly in view where it stands,
 * and one half under the fixed top bar would lose the click to the bar.
 */
export async function button(driver, name) {
  const found = await driver.findElement(By.xpath(`//button[normalize-space(.)="${name}" or (normalize-space(.)="" and @aria-label="${name}")]`));
  await driver.executeScript('arguments[0].scrollIntoView({ block: "center", inline: "nearest" })', found);
  return found;
}

/** The form control that the label (without its required mark) names. */
export async function control(driver, label) {
  return waitInPage(
    driver,
    `const label = [...document.querySelectorAll('label')].find((l) => l.textContent.replace(/\\s*\\*$/, '').trim() === arguments[0]);
     if (!label) return null;
     return label.htmlFor ? document.getElementById(label.htmlFor) : label.parentElement.querySelector('[role="radiogroup"]');`,
    `the field ${label}`,
    WAIT_MS,
    label,
  );
}

/** A stored date YYYY-MM-DD as the date fields show and take it: DD.MM.YYYY. */
export const typedDate = (value) => value.split('-').reverse().join('.');

/**
 * Types a date (YYYY-MM-DD, or '' to empty the field) into the date field `label` as a user
 * would: the field's text selected and replaced by DD.MM.YYYY.
 */
export async function setDate(driver, label, value) {
  const input = await control(driver, label);
  await input.click();
  await selectAll(driver);
  await press(driver, Key.BACK_SPACE);
  if (value !== '') await input.sendKeys(typedDate(value));
}

/** Ctrl+A on whatever has the focus: in a text field, selects its text. */
export const selectAll = (driver) => driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform();

/**
 * The validation message under the field `label` (its required mark left out), or null when
 * the field shows none.
 */
export function fieldMessage(driver, label) {
  return driver.executeScript(
    `const label = [...document.querySelectorAll('label')].find((l) => l.textContent.replace(/\\s*\\*$/, '').trim() === arguments[0]);
     return label?.closest('.fui-Field')?.querySelector('.fui-Field__validationMessage')?.textContent ?? null;`,
    label,
  );
}

export async function type(driver, label, text) {
  const input = await control(driver, label);
  if (text !== '') await input.sendKeys(text);
  return input;
}

export const PATIENT = {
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
export async function fillForm(driver, patient, gender = 'Femër') {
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
    await clickWhenReady(driver, By.xpath(`//*[@role="option"][normalize-space(.)="${patient.bloodType}"]`));
  }
  await type(driver, 'Alergji të Njohura', patient.allergies);
  await type(driver, 'Historia Mjekësore', patient.medicalHistory);
}

/** Waits for the page's message box and answers its text after accepting it. */
export async function acceptAlert(driver, timeoutMs = WAIT_MS) {
  const alert = await waitUntil(() => driver.switchTo().alert().catch(() => null), 'the message box', timeoutMs);
  const text = await alert.getText();
  await alert.accept();
  return text;
}

/** The body rows of the patient table, each as its cells' texts. */
export function tableRows(driver) {
  return driver.executeScript(
    `return [...document.querySelectorAll('tbody tr')].map((row) => [...row.cells].map((cell) => cell.textContent));`,
  );
}

/** Waits until the list shows `count` total and no spinner. */
export async function waitForList(driver, count) {
  await waitInPage(
    driver,
    `return !document.querySelector('[role="progressbar"]') &&
            [...document.querySelectorAll('span')].some((s) => s.textContent === arguments[0])`,
    `${count} patients in the list`,
    WAIT_MS,
    `${count} pacientë gjithsej`,
  );
}

/** From the hub to an empty registration form, through the list's add button. */
export async function openRegistration(driver) {
  await openHubCard(driver, 'Pacientët');
  await waitForList(driver, 0);
  await (await button(driver, 'Shto Pacient')).click();
  await waitForHeading(driver, TEXT.registrationTitle);
}

/**
 * Inserts patients straight into the database (rows of the listed columns), then opens the list
 * afresh. Starts from the hub or from the empty list, whose first load creates the schema.
 */
export async function insertPatientsAndOpenList(driver, rows) {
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

/** Presses keys on whatever has the keyboard focus, as a user would. */
export const press = (driver, ...keys) => driver.actions().sendKeys(...keys).perform();

/** What has the focus: its name as a user would read it (label, placeholder or text). */
export function focused(driver) {
  return driver.executeScript(`
    const e = document.activeElement;
    if (!e || e === document.body) return '';
    const labelled = e.getAttribute('aria-labelledby');
    if (labelled) return labelled.split(' ').map((id) => document.getElementById(id)?.textContent ?? '').join(' ');
    return e.getAttribute('aria-label') || e.placeholder || (e.labels && e.labels[0]?.textContent) || e.textContent.trim();`);
}

/** Presses Tab until `name` has the focus; fails after `limit` presses. */
export async function tabTo(driver, name, limit = 12) {
  const seen = [];
  for (let presses = 0; presses < limit; presses++) {
    await press(driver, Key.TAB);
    const now = await focused(driver);
    if (now === name) return presses + 1;
    seen.push(now);
  }
  throw new Error(`Tab never reached ${name}; it went through ${JSON.stringify(seen)}`);
}

export const SIZES = [{ width: 800, height: 600 }, { width: 1280, height: 800 }];

export async function resize(driver, { width, height }) {
  await driver.manage().window().setRect({ width, height });
  await waitInPage(driver, 'return innerWidth === arguments[0] && innerHeight === arguments[1]', `a ${width} x ${height} window`, WAIT_MS, width, height);
  // Screenshots show the last painted frame: let the new size be painted first.
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200)));');
}

/**
 * Stores English as the interface language and loads the page again, which opens the hub in
 * English. The database must have been opened once (any screen that reads it has done so).
 */
export async function switchToEnglish(driver) {
  const stored = await invoke(driver, 'plugin:sql|execute', {
    db: DB, query: "INSERT OR REPLACE INTO settings (key, value) VALUES ('language', 'en')", values: [],
  });
  assert.ok(stored.ok, JSON.stringify(stored));
  await driver.navigate().refresh();
  await waitForHeading(driver, 'Clinic Management System');
}

/** Presses Shift+Tab, as a user would. */
export const shiftTab = (driver) => driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();

/**
 * Presses Tab, then Shift+Tab, enough times to go round the open dialog (the topmost one) twice
 * each way, and fails when the focus is ever outside it or on nothing a user can see. Answers the
 * names of the controls reached forwards, in order.
 */
export async function assertFocusStaysInDialog(driver, what) {
  const where = () =>
    driver.executeScript(`
      const dialogs = [...document.querySelectorAll('[role=dialog], [role=alertdialog]')];
      const dialog = dialogs[dialogs.length - 1], e = document.activeElement;
      const name = e && e !== document.body
        ? (e.getAttribute('aria-label') || e.placeholder || (e.labels && e.labels[0]?.textContent) || e.textContent.trim() || e.tagName).slice(0, 40)
        : '(nothing)';
      const stops = dialog ? dialog.querySelectorAll('button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex="0"]:not([data-tabster-dummy])').length : 0;
      return { inside: !!dialog && dialog.contains(e) && !e.hasAttribute('data-tabster-dummy') && e.getClientRects().length > 0, name, stops };`);
  // A dialog takes the focus as it opens, which on a busy machine can be a while after it shows.
  await waitUntil(async () => (await where()).inside, `the focus in ${what}`);
  const { stops } = await where();
  assert.ok(stops > 0, `${what}: the dialog has controls`);
  const presses = 2 * stops + 2;
  const forwards = [];
  for (const [direction, step] of [['Tab', () => press(driver, Key.TAB)], ['Shift+Tab', () => shiftTab(driver)]]) {
    for (let count = 1; count <= presses; count++) {
      await step();
      const now = await where();
      assert.ok(now.inside, `${what}: ${direction} ${count} left the dialog for ${now.name}`);
      if (direction === 'Tab') forwards.push(now.name);
    }
  }
  return forwards;
}
