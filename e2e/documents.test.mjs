// The two PDF documents made inside the real program's web view: first by a test page bundled
// from the documents and served from loopback, then by the program's own screens (Export PDF on
// the patient detail, Print on the consultation's summary), whose documents worker the shell
// serves from its embedded files. pdftotext reads every PDF back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { buildDocumentsPage, serveFolder, webDir } from './documentsPage.mjs';
import { WAIT_MS, artifactsDir, freshHome, invoke, runSync, settle, saveScreenshot, sleep, waitForFile, waitInPage, withApp, withRecorder } from './harness.mjs';
import { DB, button, insertPatientsAndOpenList, openHubCard, type, waitForHeading } from './patientScreens.mjs';
import { waitForDatabase } from './scheduleScreens.mjs';

test('the web view makes both documents with the embedded faces, in both languages', async (t) => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sanelo-documents-page-'));
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));
  await buildDocumentsPage('documents-page', path.join(work, 'page'));
  const server = await serveFolder(path.join(work, 'page'));
  t.after(() => server.close());

  await withApp(t, async ({ driver }) => {
    await driver.get(`${server.origin}/index.html`);
    await waitInPage(driver, 'return document.title === "documents page ready"', 'the documents page');
    const scripts = () => driver.executeScript(
      'return performance.getEntriesByType("resource").filter((entry) => entry.name.endsWith(".js")).length');
    const scriptsAtStart = await scripts();

    for (const language of ['sq', 'en']) {
      const rendered = await driver.executeAsyncScript(
        `const [language, done] = arguments;
         window.renderDocuments(language).then(done, (error) => done({ thrown: String(error) }));`,
        language,
      );
      assert.equal(rendered.thrown, undefined, rendered.thrown);
      // The PDF library arrives as its own script with the first document, not with the page.
      assert.equal(await scripts(), scriptsAtStart + 1);

      const texts = {};
      for (const name of ['visit', 'history']) {
        const file = path.join(work, `${name}-${language}.pdf`);
        fs.writeFileSync(file, Buffer.from(rendered[name], 'base64'));
        assert.match(execFileSync('pdfinfo', [file], { encoding: 'utf8' }), /Page size:\s+595\.2\d* x 841\.8\d* pts \(A4\)/);
        const fonts = execFileSync('pdffonts', [file], { encoding: 'utf8' });
        assert.match(fonts, /\+SaneloSans-Bold\s+CID TrueType\s+Identity-H\s+yes yes yes/);
        assert.doesNotMatch(fonts, /Helvetica/);
        texts[name] = execFileSync('pdftotext', ['-enc', 'UTF-8', file, '-'], { encoding: 'utf8' });
        fs.mkdirSync(path.join(artifactsDir, 'documents'), { recursive: true });
        fs.copyFileSync(file, path.join(artifactsDir, 'documents', `webview-${name}-${language}.pdf`));
      }
      for (const expected of ['Čeliković Đurđa', 'SPO₂', '98%', '36.6 °C', language === 'sq' ? 'Raport mjekësor' : 'Medical report']) {
        assert.ok(texts.visit.includes(expected), `the ${language} visit document shows ${expected}`);
      }
      for (const expected of ['Čeliković Đurđa', 'CLINICAL HISTORY (1 ENCOUNTER)', 'SpO₂ 98%']) {
        assert.ok(texts.history.includes(expected), `the history (${language}) shows ${expected}`);
      }
      // The web view's worker prints every sign and name as typed, in composed form, and a
      // script no embedded face draws as the replacement mark, all in the embedded faces.
      const typedFile = path.join(work, `typed-${language}.pdf`);
      fs.writeFileSync(typedFile, Buffer.from(rendered.typed, 'base64'));
      assert.doesNotMatch(execFileSync('pdffonts', [typedFile], { encoding: 'utf8' }), /Helvetica/);
      const typedText = execFileSync('pdftotext', ['-raw', '-enc', 'UTF-8', typedFile, '-'], { encoding: 'utf8' });
      const [signs, undrawn] = await driver.executeScript('return [window.typedSigns, window.undrawnTexts]');
      for (const typed of signs) assert.ok(typedText.includes(typed.normalize('NFC')), `the ${language} visit document shows ${typed}`);
      for (const [typed, printed] of undrawn) assert.ok(typedText.includes(printed), `the ${language} visit document shows ${typed} as ${printed}`);
      if (language === 'sq') savePageImages(typedFile, 'webview-visit-greek-signs');
    }

    // The worker prints what the page's own thread printed, word for word and pixel for pixel.
    const made = {};
    for (const where of ['worker', 'page']) {
      made[where] = await driver.executeAsyncScript(
        `const [where, done] = arguments;
         window.renderFixtures(where).then(done, (error) => done({ thrown: String(error) }));`,
        where,
      );
      assert.equal(made[where].thrown, undefined, made[where].thrown);
    }
    assert.ok(Object.keys(made.worker).length >= 8);
    for (const name of Object.keys(made.page)) {
      const pages = {};
      for (const where of ['worker', 'page']) {
        const file = path.join(work, `${name}-${where}.pdf`);
        fs.writeFileSync(file, Buffer.from(made[where][name], 'base64'));
        execFileSync('pdftoppm', ['-r', '50', file, path.join(work, `${name}-${where}`)]);
        pages[where] = {
          text: execFileSync('pdftotext', ['-layout', '-enc', 'UTF-8', file, '-'], { encoding: 'utf8' }),
          images: fs.readdirSync(work).filter((entry) => entry.startsWith(`${name}-${where}-`) && entry.endsWith('.ppm')).sort()
            .map((entry) => fs.readFileSync(path.join(work, entry))),
        };
      }
      assert.equal(pages.worker.text, pages.page.text, `${name}: the same text`);
      assert.equal(pages.worker.images.length, pages.page.images.length, `${name}: as many pages`);
      pages.worker.images.forEach((image, index) => assert.ok(image.equals(pages.page.images[index]), `${name}: page ${index + 1} alike`));
    }
  });
});

/** A blood-pressure series typed without blanks: one token of 168 characters. */
const SERIES = '120/80;121/79;119/81;'.repeat(8);
/** A word of `length` characters, with letters outside Latin-1, that starts with `mark`. */
const longWord = (mark, length) => (mark + 'abcčdefghijklmnopqrsštuvwxyzžëç'.repeat(200)).slice(0, length);
const CLINIC_44 = 'Qendra Mjekësore Familjare "Dr. Çlirim Đaka"';
const CLINIC_100 = 'Qendra Mjekësore Familjare "Dr. Çlirim Đaka" dhe Poliklinika Specialistike e Kardiologjisë, Gjakovë.';
const LOGO = `data:image/png;base64,${fs.readFileSync(path.join(webDir, 'src', 'test', 'fixtures', 'clinic-logo.png')).toString('base64')}`;

async function execute(driver, query, values = []) {
  const answer = await invoke(driver, 'plugin:sql|execute', { db: DB, query, values });
  assert.ok(answer.ok, `${query.slice(0, 80)}: ${JSON.stringify(answer).slice(0, 300)}`);
}

/** The clinic block the documents read: a name, an address line, a logo and a doctor. */
async function storeClinic(driver, clinicName) {
  const settings = { clinic_name: clinicName, address: 'Rr. Nënë Tereza 14', city: 'Prishtinë', clinic_logo: LOGO, doctor_name: 'Dr. Drita Krasniqi' };
  for (const [key, value] of Object.entries(settings)) {
    await execute(driver, 'INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)', [key, value]);
  }
}

/** The text in drawing order without blanks (lines break only at blanks and the text's own hyphens). */
function printedText(file) {
  const result = runSync('pdftotext', ['-raw', '-enc', 'UTF-8', file, '-']);
  assert.equal(result.status, 0, result.stderr);
  return result.stdout.replace(/\s+/g, '');
}

const withoutBlanks = (text) => text.replace(/\s+/g, '');

/** The first page's words with their boxes. */
function firstPageWords(file) {
  const result = runSync('pdftotext', ['-bbox', '-f', '1', '-l', '1', '-enc', 'UTF-8', file, '-']);
  assert.equal(result.status, 0, result.stderr);
  return [...result.stdout.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map(
    (match) => ({ xMin: +match[1], yMin: +match[2], xMax: +match[3], yMax: +match[4], text: match[5] }),
  );
}

/** Page images beside the e2e artifacts, for a person to look at. */
function savePageImages(file, name) {
  const folder = path.join(artifactsDir, 'documents');
  fs.mkdirSync(folder, { recursive: true });
  runSync('pdftoppm', ['-png', '-r', '60', '-l', '2', file, path.join(folder, name)]);
}

/**
 * Starts watching the page's thread: a timer that measures its own lateness every 16 ms, and
 * the time of every click on the page.
 */
const watchThread = (driver) =>
  driver.executeScript(`
    const watch = { clicks: [], longestLateness: 0 };
    let expected = performance.now() + 16;
    watch.timer = setInterval(() => {
      const now = performance.now();
      watch.longestLateness = Math.max(watch.longestLateness, now - expected);
      expected = now + 16;
    }, 16);
    document.addEventListener('click', () => watch.clicks.push(performance.now()), true);
    window.threadWatch = watch;`);

test('Export PDF on the patient detail prints a long history whole while the window keeps answering', async (t) => {
  const home = freshHome();
  const folder = path.join(home.home, 'saved');
  fs.mkdirSync(folder);
  await withApp(
    t,
    async ({ driver }) => {
      await insertPatientsAndOpenList(driver, [['Ana', 'Berisha', '1122334455', '1990-05-12', 'female', '044111222', 'Prishtinë']]);
      await storeClinic(driver, CLINIC_100);
      const insert = 'INSERT INTO encounters (patient_id, patient_name, phone, subjective, objective, assessment, plan, prescriptions, created_at) VALUES (1, $1, $2, $3, $4, $5, $6, $7, $8)';
      for (let index = 0; index < 150; index++) {
        const stamp = new Date(Date.UTC(2025, 0, 1, 9) + index * 86_400_000).toISOString().slice(0, 19).replace('T', ' ');
        await execute(driver, insert, ['Ana Berisha', '044111222', `Vizita ${index + 1}: kollë dhe lodhje, gjumë i çrregullt.`, 'TA 120/80, SpO₂ 98%.',
          'Infeksion i rrugëve të sipërme.', 'Kontroll pas një jave.', '[{"drug":"Paracetamol","dose":"500 mg","instructions":"kur ka temperaturë"}]', stamp]);
      }
      await execute(driver, insert, ['Ana Berisha', '044111222', `Vlerat: ${SERIES} fund`, longWord('O', 5000), 'Hipertension.', 'Kontroll.',
        JSON.stringify([{ drug: longWord('D', 5000) }, { drug: 'Ibuprofen', dose: `d${SERIES}`, instructions: 'pas ngrënies' }]), '2026-01-01 09:00:00']);

      await driver.findElement(By.xpath('//span[@role="button"][normalize-space(.)="Ana Berisha"]')).click();
      await waitInPage(driver, 'return !document.querySelector("[role=progressbar]") && [...document.querySelectorAll("button")].some((b) => b.textContent === "Export PDF")', 'the patient detail');
      await watchThread(driver);
      await (await button(driver, 'Export PDF')).click();
      await waitInPage(driver, 'return [...document.querySelectorAll("button")].some((b) => b.textContent === "Exporting…")', 'the export under way');
      const clicksBefore = await driver.executeScript('return window.threadWatch.clicks.length');
      const clickedAt = Date.now();
      // A click on the page while the document is being made is handled at once.
      await driver.findElement(By.css('h1, h2, h3, .fui-Text')).click();
      const clickTook = Date.now() - clickedAt;
      const clicksWhileExporting = await driver.executeScript(
        'return [...document.querySelectorAll("button")].some((b) => b.textContent === "Exporting…") ? window.threadWatch.clicks.length : -1');
      const file = path.join(folder, 'history-Ana-Berisha.pdf');
      assert.ok(await waitForFile(file, 120_000), 'the history never arrived');
      await waitInPage(driver, 'return [...document.querySelectorAll("button")].some((b) => b.textContent === "Export PDF" && !b.disabled)', 'the export button back', WAIT_MS);
      const lateness = await driver.executeScript('clearInterval(window.threadWatch.timer); return window.threadWatch.longestLateness');
      // The web view has workers, so the document can only have come from the documents worker,
      // whose script the shell serves from its embedded files under the page's own origin.
      assert.deepEqual(await driver.executeScript('return [typeof Worker, location.origin]'), ['function', 'shell://localhost']);
      t.diagnostic(`while the history of 151 consultations was made: a click took ${clickTook} ms, the longest lateness of a 16 ms timer was ${Math.round(lateness)} ms`);
      if (clicksWhileExporting !== -1) assert.equal(clicksWhileExporting, clicksBefore + 1, 'the click was handled while the export ran');
      else t.diagnostic('the export ended before the click could be checked');

      const text = printedText(file);
      for (const typed of [`Vlerat: ${SERIES} fund`, longWord('O', 5000), longWord('D', 5000), `d${SERIES}—pas ngrënies`, CLINIC_100, 'Vizita 1:', 'Vizita 150:']) {
        assert.ok(text.includes(withoutBlanks(typed)), `the history prints ${typed.slice(0, 40)}… whole`);
      }
      savePageImages(file, 'export-history-100');
    },
    { home, env: { TZ: 'Europe/Tirane', SANELO_TEST_DOWNLOAD_DIR: folder } },
  );
});

test('Print on the summary prints the typed series and a 5,000-character word whole, under a 44- and a 100-character clinic name with a logo', async (t) => {
  const home = freshHome();
  const recorder = withRecorder(home);
  await withApp(
    t,
    async ({ driver }) => {
      let printed = 0;
      for (const clinicName of [CLINIC_44, CLINIC_100]) {
        await openHubCard(driver, 'Vizitë e Re');
        await waitForHeading(driver, 'Vizitë e Re');
        await waitForDatabase(driver);
        await storeClinic(driver, clinicName);
        // Long texts, and a name with combining marks, arrive as a paste would: at once.
        const paste = (element, text) =>
          driver.executeScript(
            `const [element, text] = arguments;
             const prototype = element instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
             Object.getOwnPropertyDescriptor(prototype, 'value').set.call(element, text);
             element.dispatchEvent(new Event('input', { bubbles: true }));`,
            element,
            text,
          );
        await paste(await type(driver, 'Emri i Pacientit', ''), 'E\u0308ndrit C\u0327ela');
        await type(driver, 'Numri i Telefonit', '+38344123456');
        await driver.findElement(By.css('textarea[placeholder^="Ankesa kryesore"]')).sendKeys(`Vlerat: ${SERIES} fund`);
        await paste(await driver.findElement(By.css('textarea[placeholder^="Shenjat vitale"]')), longWord('O', 5000));
        await paste(await type(driver, 'Bari', ''), longWord('D', 5000));
        await type(driver, 'Doza', '400mg');
        await (await type(driver, 'Udhëzimi', 'pas ngrënies')).sendKeys('\uE007');
        await waitInPage(driver, 'return document.querySelectorAll("[role=listitem]").length === 1', 'the listed prescription');
        await (await button(driver, 'Përfundo Vizitën')).click();
        await waitForHeading(driver, 'Përmbledhje e Vizitës');
        await (await button(driver, 'Printo')).click();
        printed += 1;
        const opened = await recorder.waitFor('visit-'.repeat(1));
        const lines = opened.trim().split('\n');
        for (let tries = 0; tries < 600 && lines.length < printed; tries++) {
          await sleep(100);
          lines.splice(0, lines.length, ...(await recorder.waitFor('visit-')).trim().split('\n'));
        }
        assert.equal(lines.length, printed, 'the print page was handed to the default handler');
        const pageFile = decodeURI(lines.at(-1)).replace(/^file:\/\//, '');
        // The pasted name's letters stay whole, in composed form, in the page's name.
        assert.match(path.basename(pageFile), /^visit-Ëndrit-Çela-\d{4}-\d{2}-\d{2}\.html$/);
        const html = (await waitForFile(pageFile)).toString('utf8');
        const base64 = /<embed src="data:application\/pdf;base64,([^"]+)"/.exec(html)?.[1];
        assert.ok(base64, 'the print page embeds the PDF');
        const file = path.join(home.home, `printed-${clinicName.length}.pdf`);
        fs.writeFileSync(file, Buffer.from(base64, 'base64'));

        const text = printedText(file);
        for (const typed of [`Vlerat: ${SERIES} fund`, longWord('O', 5000), longWord('D', 5000), clinicName, 'Ëndrit Çela']) {
          assert.ok(text.includes(withoutBlanks(typed)), `the visit document prints ${typed.slice(0, 40)}… whole`);
        }
        // The report title and the clinic block keep apart.
        const words = firstPageWords(file);
        const title = words.filter((word) => ['Raport', 'mjekësor'].includes(word.text)).slice(0, 2);
        assert.equal(title.length, 2);
        const nameWords = new Set(clinicName.split(' '));
        const clinic = words.filter((word) => word.yMax < 200 && !title.includes(word) && [...nameWords].some((part) => part.includes(word.text.replace(/-$/, ''))));
        assert.ok(clinic.length > 0);
        for (const word of clinic) {
          for (const other of title) {
            const apart = word.xMax <= other.xMin || other.xMax <= word.xMin || word.yMax <= other.yMin || other.yMax <= word.yMin;
            assert.ok(apart, `${word.text} overlaps ${other.text}`);
          }
        }
        savePageImages(file, `print-visit-${clinicName.length}`);
        await settle(driver);
        await saveScreenshot(driver, `documents-summary-${clinicName.length}`);
        await driver.findElement(By.xpath('//nav//button')).click();
      }
    },
    { home, env: { TZ: 'Europe/Tirane' } },
  );
});
