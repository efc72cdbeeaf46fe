// The settings screen of the real program as a user reaches it, and the backup files its data
// tools read and write; shared by the settings tests and the backup benchmark.
import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import assert from 'node:assert/strict';
import { WAIT_MS, clickWhenReady, invoke, saveScreenshot, sleep, waitInPage } from './harness.mjs';
import { DB, acceptAlert, openHubCard, waitForHeading } from './patientScreens.mjs';

export { button } from './patientScreens.mjs';

export const fixtures = path.join(path.dirname(new URL(import.meta.url).pathname), 'fixtures', 'settings');

export const SQ = {
  hubCard: 'Konfigurimet',
  title: 'Konfigurimet',
  save: 'Ruaj',
  exportButton: 'Eksporto të gjitha',
  importButton: 'Importo rezervën',
  importConfirm: 'Importo',
  importProgressTitle: 'Po importohen të dhënat…',
  importProgressCancel: 'Anulo importimin',
  importComplete: 'Importimi u krye me sukses.',
  importFailed: 'Importimi dështoi.',
  parseError: 'Nuk u arrit të lexohej skedari rezervë.',
  clearButton: 'Pastro të gjitha',
  clearConfirm: 'Fshi gjithçka',
  clearComplete: 'Të gjitha të dhënat u fshinë.',
  cancel: 'Anulo',
  dataHeading: 'Menaxhimi i të Dhënave',
};


/** Runs one statement on the clinic database through the page's bridge; fails the test on an error. */
export async function sqlOk(driver, query, values = []) {
  const answer = await invoke(driver, 'plugin:sql|execute', { db: DB, query, values });
  assert.ok('ok' in answer, JSON.stringify(answer));
}

/** From the hub to the settings screen, once its stored values have been read (Save is on). */
export async function openSettings(driver) {
  await openHubCard(driver, SQ.hubCard);
  await waitForHeading(driver, SQ.title);
  await waitForSaveEnabled(driver, SQ.save);
}

export const waitForSaveEnabled = (driver, name) =>
  waitInPage(
    driver,
    'return [...document.querySelectorAll("button")].some((b) => b.textContent === arguments[0] && !b.disabled)',
    'the settings to be read',
    WAIT_MS,
    name,
  );

/** Saves a screenshot once a dialog's opening animation has been painted. */
export async function settledScreenshot(driver, name) {
  await waitInPage(driver, 'return document.getAnimations().every((a) => a.playState !== "running")', 'the dialog animations', WAIT_MS).catch(() => {});
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 400)));');
  await saveScreenshot(driver, name);
}

/** Picks a file from disk in the `index`th hidden file input that `selector` finds, as the picker would. */
export async function pickFile(driver, selector, file, index = 0) {
  const input = (await driver.findElements(By.css(selector)))[index];
  // The input is never shown; the driver can only fill a rendered one, so it is shown for the pick
  // and hidden again by the page itself as the pick lands. A script sent after the pick could
  // meet the message box of a file refused at once, and the driver waits on such a script for
  // as long as the box stays open.
  await driver.executeScript(
    `const input = arguments[0];
     input.hidden = false;
     input.addEventListener('change', () => { input.hidden = true; }, { once: true, capture: true });`,
    input,
  );
  await input.sendKeys(file);
}

export const IMPORT_INPUT = 'input[accept=".json,application/json"]';

/** Clicks the button named `name` inside the open dialog (or alert dialog). */
export async function dialogButton(driver, name) {
  await clickWhenReady(driver, By.xpath(`//*[@role="dialog" or @role="alertdialog"]//button[normalize-space(.)="${name}"]`));
}

/** Waits for the page's message box and answers its text after accepting it. */
export const messageText = (driver, timeoutMs = 20_000) => acceptAlert(driver, timeoutMs);

/** Waits until a file of that name holds complete JSON (the save is written in pieces). */
export async function waitForJsonFile(file, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (fs.existsSync(file)) {
      const text = fs.readFileSync(file, 'utf8');
      try {
        JSON.parse(text);
        return text;
      } catch {
        // still being written
      }
    }
    await sleep(50);
  }
  throw new Error(`${file} was not saved`);
}

/** A backup of `counts` generated rows: visits and encounters spread over the patients. */
export function generatedBackup({ patients, visits, encounters }) {
  const pad = (value) => String(value).padStart(6, '0');
  return {
    version: '1.0',
    exportedAt: '2026-12-16T10:00:00.000Z',
    app: 'velmora-v2',
    data: {
      patients: Array.from({ length: patients }, (_, index) => ({
        id: index + 1,
        first_name: `Emri${index}`,
        last_name: 'Krasniqi',
        personal_number: `P${pad(index)}`,
        date_of_birth: '1980-01-01',
        gender: index % 2 ? 'male' : 'female',
        email: null,
        phone: '+38344000000',
        city: 'Prizren',
        blood_type: null,
        allergies: null,
        medical_history: null,
        created_at: '2026-01-01 08:00:00',
        updated_at: '2026-01-01 08:00:00',
      })),
      visits: Array.from({ length: visits }, (_, index) => ({
        id: index + 1,
        patient_name: `Emri${index % patients} Krasniqi`,
        phone: '+38344000000',
        scheduled_at: '2026-12-14T09:15',
        status: 'completed',
        created_at: '2026-02-01 09:00:00',
        updated_at: '2026-02-01 09:00:00',
        patient_id: (index % patients) + 1,
        duration_minutes: 30,
        bp: '120/80',
        heart_rate: 70,
        temperature: 36.6,
        spo2: 98,
        weight: 72.5,
      })),
      encounters: Array.from({ length: encounters }, (_, index) => ({
        id: index + 1,
        visit_id: (index % visits) + 1,
        patient_id: (index % patients) + 1,
        patient_name: `Emri${index % patients} Krasniqi`,
        phone: '+38344000000',
        subjective: 'Dhimbje',
        objective: null,
        assessment: 'Grip',
        plan: 'Pushim',
        prescriptions: '[{"drug":"Paracetamol","dose":"500 mg"}]',
        recommendations: 'Ujë',
        services: '[]',
        bp: null,
        heart_rate: null,
        temperature: null,
        spo2: null,
        weight: null,
        created_at: '2026-02-01 09:30:00',
        updated_at: '2026-02-01 09:30:00',
      })),
    },
  };
}
