// Making the documents in the program's web view: the time to the PDF and the longest time the
// page's thread could not answer (a 16 ms timer's lateness), through the documents worker beside
// the same document made on the page's thread (the way it was made before), in the same run.
// Figures only; nothing here passes or fails.
//
//   SANELO_APP=<build>/native/sanelo node bench-documents.mjs [--runs N]
//
// Cases: the patient history of 50 and of 200 consultations, and the visit document with
// 100 kB in each SOAP field.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { buildDocumentsPage, serveFolder } from './documentsPage.mjs';
import { launchApp, waitForPage, waitInPage } from './harness.mjs';
import { median, ms, option, ratio } from './bench.mjs';

const RUNS = option('runs', 3);
const CASES = ['history-50', 'history-200', 'visit-100kB'];

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sanelo-documents-bench-'));
await buildDocumentsPage('documents-bench-page', path.join(work, 'page'));
const server = await serveFolder(path.join(work, 'page'));
const app = await launchApp();
try {
  const { driver } = app;
  await waitForPage(driver);
  await driver.manage().setTimeouts({ script: 600_000 });
  await driver.get(`${server.origin}/index.html`);
  await waitInPage(driver, 'return document.title === "documents bench ready"', 'the bench page');
  const bench = (name, where) =>
    driver.executeAsyncScript(
      `const [name, where, done] = arguments;
       window.benchDocument(name, where).then(done, (error) => done({ error: String(error) }));`,
      name,
      where,
    );
  // Loads the library in both places before anything is timed.
  await bench('history-50', 'worker');
  await bench('history-50', 'page');

  const rows = [];
  for (const name of CASES) {
    const runs = { worker: [], page: [] };
    for (let run = 0; run < RUNS; run++) {
      for (const where of ['worker', 'page']) {
        const figures = await bench(name, where);
        if (figures.error) throw new Error(`${name} (${where}): ${figures.error}`);
        runs[where].push(figures);
      }
    }
    const summary = (list) => ({
      time: median(list.map((figures) => figures.time)),
      longestTask: Math.max(...list.map((figures) => figures.longestTask)),
      bytes: list[0].bytes,
    });
    rows.push({ name, worker: summary(runs.worker), page: summary(runs.page) });
  }

  const lines = [
    `Documents made in the web view: median time to the PDF of ${RUNS} runs, longest page-thread task of any run`,
    `${'document'.padEnd(14)}${'worker: time'.padStart(16)}${'longest task'.padStart(15)}   ${'page thread: time'.padStart(17)}${'longest task'.padStart(15)}   time w/p   task w/p`,
    ...rows.map(
      (row) =>
        `${row.name.padEnd(14)}${ms(row.worker.time).padStart(16)}${ms(row.worker.longestTask).padStart(15)}   ` +
        `${ms(row.page.time).padStart(17)}${ms(row.page.longestTask).padStart(15)}   ${ratio(row.worker.time, row.page.time, 2)}  ${ratio(row.worker.longestTask, row.page.longestTask, 3)}`,
    ),
  ];
  const perConsultation = (where) =>
    rows.find((row) => row.name === 'history-200')[where].time / 200 / (rows.find((row) => row.name === 'history-50')[where].time / 50);
  lines.push(`per consultation, 200 against 50: worker ${perConsultation('worker').toFixed(2)}x, page thread ${perConsultation('page').toFixed(2)}x`);
  console.log(lines.join('\n'));
} finally {
  await app.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
