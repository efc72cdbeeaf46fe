// The settings screen in the real program: clinic details and language kept across starts, and
// the logo and signature cropped to 200 x 200 PNGs. The data tools are in settings-data.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { WAIT_MS, databaseFile, freshHome, removeHome, saveScreenshot, sqliteRows, waitInPage, waitUntil, withApp } from './harness.mjs';
import { control, resize, waitForHeading } from './patientScreens.mjs';
import { SQ, button, dialogButton, fixtures, openSettings, pickFile, settledScreenshot, waitForSaveEnabled } from './settingsScreens.mjs';

const settingsRows = (home) =>
  Object.fromEntries(sqliteRows(databaseFile(home), 'SELECT key, value FROM settings').map(({ key, value }) => [key, value]));

async function typeInto(driver, label, text) {
  const input = await control(driver, label);
  await input.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  if (text) await input.sendKeys(text);
}

/** Width and height of a PNG data URL, read from its header. */
function pngSize(dataUrl) {
  assert.match(dataUrl, /^data:image\/png;base64,/);
  const bytes = Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

/** The colour at (x, y) of an image data URL, decoded by the web view. */
const pixel = (driver, dataUrl, x, y) =>
  driver.executeAsyncScript(
    `const [url, x, y, done] = arguments;
     const image = new Image();
     image.onload = () => {
       const canvas = document.createElement('canvas');
       canvas.width = image.naturalWidth; canvas.height = image.naturalHeight;
       const context = canvas.getContext('2d');
       context.drawImage(image, 0, 0);
       done([...context.getImageData(x, y, 1, 1).data.slice(0, 3)]);
     };
     image.src = url;`,
    dataUrl, x, y,
  );

const isRed = ([r, g, b]) => r > 150 && g < 80 && b < 80;
const isBlue = ([r, g, b]) => b > 150 && r < 80;

/** Controls hidden from assistive technology (a modal dialog hides what lies behind it). */
const hiddenControls = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll('button, input:not([type=file])')]
    .filter((e) => e.closest('[aria-hidden="true"]')).map((e) => e.textContent || e.getAttribute('aria-label') || e.name)`);


test('clinic details survive leaving the screen, and the chosen language the next start', async (t) => {
  const home = freshHome();
  try {
    await withApp(t, async ({ driver }) => {
      await openSettings(driver);
      const details = [
        ['Emri i Klinikës', ' Klinika "Shëndeti" – Çarshia '],
        ['Emri i Mjekut', 'Arbëresha Krasniqi-Gashi'],
        ['Titulli', 'Dr. sc.'],
        ['Telefoni', '+383 (44) abc'],
        ['Adresa', 'Rr. Nënë Tereza 12, hyrja č'],
        ['Email', 'jo-email'],
      ];
      for (const [label, text] of details) await typeInto(driver, label, text);
      await (await button(driver, SQ.save)).click();
      await waitInPage(driver, 'return document.body.textContent.includes("Ruajtur \u2713")', 'the saved mark');
      assert.deepEqual(settingsRows(home), {
        device_id: settingsRows(home).device_id,
        clinic_name: ' Klinika "Shëndeti" – Çarshia ',
        doctor_name: 'Arbëresha Krasniqi-Gashi',
        doctor_title: 'Dr. sc.',
        address: 'Rr. Nënë Tereza 12, hyrja č',
        city: '',
        phone: '+383 (44) abc',
        email: 'jo-email',
      });

      await driver.findElement(By.xpath('//nav//button')).click();
      await openSettings(driver);
      for (const [label, text] of details) assert.equal(await (await control(driver, label)).getAttribute('value'), text);

      for (const [language, width, height] of [['sq', 1280, 800], ['sq', 760, 600]]) {
        await resize(driver, { width, height });
        await saveScreenshot(driver, `settings-${language}-${width}`);
      }
      await (await button(driver, 'English')).click();
      await waitForHeading(driver, 'Settings');
      await waitForSaveEnabled(driver, 'Save');
      assert.equal(await (await control(driver, 'City')).getAttribute('value'), '');
      for (const [width, height] of [[760, 600], [1280, 800]]) {
        await resize(driver, { width, height });
        await saveScreenshot(driver, `settings-en-${width}`);
      }
      const overflow = await driver.executeScript('return document.documentElement.scrollWidth > innerWidth');
      assert.equal(overflow, false, 'no column runs past the window');
      await waitUntil(() => settingsRows(home).language === 'en', 'the stored language');
    }, { home, keepHome: true });

    await withApp(t, async ({ driver }) => {
      await waitForHeading(driver, 'Clinic Management System');
    }, { home });
  } finally {
    removeHome(home.home);
  }
});

test('a landscape PNG and an EXIF-rotated JPEG become 200 x 200 PNGs; Remove deletes the logo', async (t) => {
  await withApp(t, async ({ driver, home }) => {
    await openSettings(driver);
    const fileInputs = await driver.findElements(By.css('input[accept="image/*"]'));
    assert.equal(fileInputs.length, 2);

    // A file that is no image is refused in words, without a crop dialog.
    const broken = path.join(home.home, 'broken.png');
    fs.writeFileSync(broken, 'Kjo nuk është figurë');
    await pickFile(driver, 'input[accept="image/*"]', broken);
    await waitInPage(driver, 'return [...document.querySelectorAll("[role=alert]")].some((a) => a.textContent === arguments[0])', 'the unreadable-image message', WAIT_MS, 'Skedari i zgjedhur nuk është një imazh që mund të lexohet.');
    assert.equal(await driver.executeScript('return document.querySelectorAll("[role=dialog]").length'), 0);

    await pickFile(driver, 'input[accept="image/*"]', path.join(fixtures, 'landscape.png'));
    await waitInPage(driver, 'const b = [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === "Apply"); return b && !b.disabled', 'Apply');
    assert.equal(await driver.executeScript('return document.querySelectorAll("[role=alert]").length'), 0, 'the message went with the new pick');
    assert.equal(await driver.executeScript('return !!document.querySelector("[role=dialog]").closest("[aria-hidden=true]")'), false, 'the dialog is readable');
    await settledScreenshot(driver, 'settings-crop-dialog');
    await dialogButton(driver, 'Apply');
    await waitInPage(driver, 'return document.querySelectorAll("[role=dialog]").length === 0', 'the crop dialog to close');
    const logo = await waitInPage(driver, 'return document.querySelector("img[alt=\'Logo e Klinikës\']")?.src', 'the logo preview');
    assert.deepEqual(pngSize(logo), [200, 200]);
    assert.equal(settingsRows(home).clinic_logo, logo);
    // The landscape image's first crop is its full height, centred: red left, blue right, halved.
    assert.ok(isRed(await pixel(driver, logo, 90, 100)));
    assert.ok(isBlue(await pixel(driver, logo, 110, 100)));
    await waitUntil(async () => (await hiddenControls(driver)).length === 0, 'the page to be readable again');

    await pickFile(driver, 'input[accept="image/*"]', path.join(fixtures, 'rotated.jpg'), 1);
    const shown = await waitInPage(driver, 'const i = document.querySelector("img[alt=\'crop source\']"); return i && i.naturalWidth ? [i.naturalWidth, i.naturalHeight] : null', 'the rotated image');
    assert.deepEqual(shown, [300, 600], 'the image is shown upright');
    await waitInPage(driver, 'const b = [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === "Apply"); return b && !b.disabled', 'Apply');
    await dialogButton(driver, 'Apply');
    const signature = await waitInPage(driver, 'return document.querySelector("img[alt=\'Nënshkrimi / Vula e Mjekut\']")?.src', 'the signature preview');
    assert.deepEqual(pngSize(signature), [200, 200]);
    // Upright, the stored top half (red) is on the right; the centred square crop halves it.
    assert.ok(isBlue(await pixel(driver, signature, 90, 100)));
    assert.ok(isRed(await pixel(driver, signature, 110, 100)));
    assert.ok(isRed(await pixel(driver, signature, 110, 5)) && isRed(await pixel(driver, signature, 110, 195)));
    assert.equal(settingsRows(home).doctor_signature, signature);

    const logoField = await driver.findElement(By.xpath('//*[@role="group"][.//*[text()="Logo e Klinikës"]]'));
    await logoField.findElement(By.xpath('.//button[normalize-space(.)="Remove"]')).click();
    await waitInPage(driver, 'return !document.querySelector("img[alt=\'Logo e Klinikës\']")', 'the logo to go');
    await waitUntil(() => settingsRows(home).clinic_logo === undefined, 'the stored logo to be deleted');
    assert.equal(settingsRows(home).doctor_signature, signature);
  });
});
