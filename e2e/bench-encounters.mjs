// Page-side timings of printing a visit document in the real program (test build), printed as
// figures beside a baseline measured in the same run. Not a test: nothing here passes or fails.
//
//   SANELO_APP=<build>/native/sanelo node bench-encounters.mjs [--runs N]
//
// One consultation with every section filled is saved; its summary's Print is pressed N times.
// Each print leaves one performance entry per step. The page's own work (the PDF as a data URL,
// the page text and writing it into the temporary directory) is set beside making the PDF
// (goal: within 0.5x); the hand-over to the default handler is printed apart.
process.env.TZ = 'Europe/Tirane';

import { By, Key } from 'selenium-webdriver';
import { WAIT_MS, freshHome, launchApp, removeHome, waitForPage, waitInPage, withRecorder } from './harness.mjs';
import { median, ms, option, pairedRatio, pairedText } from './bench.mjs';
import { button, control, openHubCard, waitForHeading } from './patientScreens.mjs';
import { waitForDatabase } from './scheduleScreens.mjs';

const RUNS = option('runs', 15);
const STEPS = ['clinic', 'pdf', 'dataUrl', 'page', 'directory', 'write', 'open'];

const home = freshHome();
withRecorder(home);
const app = await launchApp({ home, env: { TZ: 'Europe/Tirane' } });
try {
  const { driver } = app;
  await waitForPage(driver);
  await openHubCard(driver, 'Vizitë e Re');
  await waitForHeading(driver, 'Vizitë e Re');
  await waitForDatabase(driver);
  await (await control(driver, 'Emri i Pacientit')).sendKeys('Ëndrit Çela');
  await (await control(driver, 'Numri i Telefonit')).sendKeys('+38344555666');
  for (const [label, value] of [['Presioni i Gjakut', '120/80'], ['Rrahjet e Zemrës', '72'], ['Temperatura', '36.6'], ['SpO₂', '98'], ['Pesha', '70.5']]) {
    await (await control(driver, label)).sendKeys(value);
  }
  for (const textarea of await driver.findElements(By.css('textarea'))) {
    await textarea.sendKeys('Kollë e thatë prej tri ditësh, pa temperaturë. Čeliković. '.repeat(6));
  }
  const drug = await control(driver, 'Bari');
  for (const name of ['Amoxicillin', 'Ibuprofen', 'Paracetamol', 'Vitaminë D3', 'Omeprazol']) {
    await (await control(driver, 'Doza')).sendKeys('500mg');
    await (await control(driver, 'Udhëzimi')).sendKeys('3x1 pas ngrënies, 7 ditë');
    await drug.sendKeys(name, Key.ESCAPE, Key.ENTER);
  }
  await (await button(driver, 'Përfundo Vizitën')).click();
  await waitForHeading(driver, 'Përmbledhje e Vizitës');

  const runs = [];
  for (let run = 0; run < RUNS + 1; run++) {
    await (await button(driver, 'Printo')).click();
    await waitInPage(driver, 'return performance.getEntriesByName("sanelo:print:open").length === arguments[0]', `print ${run + 1}`, WAIT_MS, run + 1);
    const durations = await driver.executeScript(
      `return Object.fromEntries(arguments[0].map((step) => [step, performance.getEntriesByName('sanelo:print:' + step).at(-1).duration]));`,
      STEPS,
    );
    if (run > 0) runs.push(durations); // the first print also loads the fonts
  }
  const of = (step) => median(runs.map((durations) => durations[step]));
  // Both from the same print: each print's own ratio, their median and spread.
  const pageWork = pairedRatio(runs.map((d) => d.dataUrl + d.page + d.directory + d.write), runs.map((d) => d.pdf));
  console.log(`Printing a full visit document, median of ${RUNS} prints (after one warm-up)`);
  for (const step of STEPS) console.log(`  ${step.padEnd(10)} ${ms(of(step))}`);
  console.log(`  data URL + page + directory + write ${ms(pageWork.figure)}  beside making the PDF ${ms(pageWork.baseline)}: ${pairedText(pageWork)} (goal 0.5x; the median of each print's ratio, 10th-90th percentile)`);
  console.log(`  hand-over to the default handler (apart) ${ms(of('open'))}`);
} finally {
  await app.close();
  removeHome(home.home);
}
