// Page-side round trip of 1,000 sequential bridge calls of a trivial command over each
// transport, beside a bare fetch on the bridge scheme measured in the same run (the floor).
// Prints figures; it passes or fails nothing. Run: SANELO_APP=<test build> node bench-bridge.mjs
import { launchApp, waitForPage } from './harness.mjs';

const CALLS = 1000;
const WARM_UP = 100;

// Each function runs in the page and returns milliseconds for `count` sequential round trips.
const measurements = {
  floor: `
    const started = performance.now();
    for (let i = 0; i < count; i++) {
      const response = await fetch('ipc://localhost/test_sequence', { method: 'POST', body: '{}' });
      await response.text();
    }
    return performance.now() - started;`,
  invoke: `
    const shell = window.__SHELL_INTERNALS__;
    const started = performance.now();
    for (let i = 0; i < count; i++) await shell.invoke('test_sequence');
    return performance.now() - started;`,
};

async function measure(driver, body, count) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1]; const count = arguments[0];
     (async () => { ${body} })().then(done, (error) => done('failed: ' + error));`,
    count,
  );
}

async function run(driver, name, body) {
  await measure(driver, body, WARM_UP);
  const ms = await measure(driver, body, CALLS);
  if (typeof ms !== 'number') throw new Error(`${name}: ${ms}`);
  return ms;
}

const app = await launchApp();
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 120_000 });
  await waitForPage(driver);
  const floor = await run(driver, 'floor', measurements.floor);
  const post = await run(driver, 'POST transport', measurements.invoke);
  // Make one POST fail outright: the page uses page-to-host messages from then on.
  await driver.executeAsyncScript(`const done = arguments[0];
    window.__SHELL_INTERNALS__.invoke('test_sequence', {}, { headers: { 'Sanelo-Test-Fail-Post': '1' } }).then(done, done);`);
  const message = await run(driver, 'message transport', measurements.invoke);
  const floorAgain = await run(driver, 'floor (again)', measurements.floor);

  const floorMs = Math.min(floor, floorAgain);
  const line = (name, ms) =>
    `${name.padEnd(34)} ${(ms / CALLS * 1000).toFixed(1).padStart(8)} us/call  ${(ms / floorMs).toFixed(2).padStart(6)}x floor`;
  console.log(`${CALLS} sequential round trips from the page (after ${WARM_UP} warm-up calls)`);
  console.log(line('bare bridge-scheme fetch (floor)', floorMs));
  console.log(line('invoke over POST', post));
  console.log(line('invoke over page-to-host messages', message));
  console.log('goal: invoke within 1.25x of the floor');
} finally {
  await app.close();
}
