// Memory of one large plugin:fs|write_file in the real program: the growth of the program's
// peak resident size while it takes a 100 MB body from the page and writes it, beside the
// body's own size (the baseline: one copy). Prints figures; it passes or fails nothing.
// Run: SANELO_APP=<test build> node bench-write-file.mjs
import fs from 'node:fs';
import { findWindow, invoke, launchApp, waitForPage, windowPid } from './harness.mjs';

const BODY_BYTES = 100 * 1024 * 1024;

/** A field of /proc/<pid>/status in bytes (VmRSS, VmHWM). */
function statusBytes(pid, field) {
  const line = fs.readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(`${field}:`));
  return Number(line.split(/\s+/)[1]) * 1024;
}

/** Writes `bytes` zero bytes (made in the page) through the bridge; answers { ok } or { error }. */
function writeFile(driver, target, bytes) {
  return driver.executeAsyncScript(
    `const [target, bytes, done] = arguments;
     const body = new Uint8Array(bytes).fill(65);
     window.__SHELL_INTERNALS__.invoke('plugin:fs|write_file', body, { headers: { path: encodeURIComponent(target) } })
       .then((ok) => done({ ok }), (error) => done({ error: String(error) }));`,
    target, bytes,
  );
}

const app = await launchApp();
try {
  const { driver, display } = app;
  await driver.manage().setTimeouts({ script: 120_000 });
  await waitForPage(driver);
  const window = await findWindow(display);
  const pid = windowPid(display, window);
  const temp = (await invoke(driver, 'plugin:path|resolve_directory', { directory: 12 })).ok;
  const target = `${temp}bench-write.bin`;

  // Warm up the path once with a small body, then start the peak from the settled size.
  const warm = await writeFile(driver, target, 1024);
  if (warm.error) throw new Error(warm.error);
  const before = statusBytes(pid, 'VmRSS');
  // "5" resets the peak resident size to the current one (Linux 4.0 and later).
  fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
  const written = await writeFile(driver, target, BODY_BYTES);
  if (written.error) throw new Error(written.error);
  const peak = statusBytes(pid, 'VmHWM');
  if (fs.statSync(target).size !== BODY_BYTES) throw new Error('the file does not hold the whole body');

  const mb = (n) => `${(n / 1024 / 1024).toFixed(1)} MB`;
  console.log(`one plugin:fs|write_file of ${mb(BODY_BYTES)} from the page (program pid ${pid})`);
  console.log(`resident before               ${mb(before).padStart(10)}`);
  console.log(`peak during the write         ${mb(peak).padStart(10)}`);
  console.log(`growth of the peak            ${mb(peak - before).padStart(10)}  ${((peak - before) / BODY_BYTES).toFixed(2)}x the body`);
  console.log('goal: growth under 2x the body');
} finally {
  await app.close();
}
