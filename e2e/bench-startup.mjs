// Prints start-up figures of the real program: time from launch to the page's first paint
// (read from the page's own paint timing) and the shell's peak memory, beside the same
// measure for the system web view's own browser showing a one-line page (the floor any
// program hosting this web view pays). Figures, not a test.
// Usage: SANELO_APP=<test build> node bench-startup.mjs [runs]
import fs from 'node:fs';
import { WebDriver } from 'selenium-webdriver';
import { HttpClient, Executor } from 'selenium-webdriver/http/index.js';
import { appBinary, freePort, freshHome, runSync, sleep, startXvfb, removeHome } from './harness.mjs';
import { median, pairedRatio, pairedText } from './bench.mjs';

const runs = Number(process.argv[2] ?? 5);
const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

async function measure(binary, args, url) {
  const xvfb = await startXvfb();
  const port = await freePort();
  const { home, env } = freshHome();
  const { spawn } = await import('node:child_process');
  const driverProc = spawn('WebKitWebDriver', [`--port=${port}`], {
    detached: true, stdio: 'ignore',
    env: { ...process.env, ...env, DISPLAY: xvfb.display, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1' },
  });
  try {
    for (let i = 0; i < 100 && !(await fetch(`http://127.0.0.1:${port}/status`).then((r) => r.ok, () => false)); i++) await sleep(50);
    const started = Date.now();
    const driver = await WebDriver.createSession(new Executor(new HttpClient(`http://127.0.0.1:${port}`)),
      { 'webkitgtk:browserOptions': { binary, args } });
    if (url) await driver.get(url);
    let paint = null;
    for (let i = 0; i < 200 && paint === null; i++) {
      paint = await driver.executeScript(`
        const entry = performance.getEntriesByName('first-contentful-paint')[0];
        return entry ? performance.timeOrigin + entry.startTime : null;`);
      if (paint === null) await sleep(50);
    }
    await sleep(1000);
    const pids = runSync('pgrep', ['-f', binary]).stdout.trim().split('\n').filter(Boolean);
    let peakKiB = 0;
    for (const pid of pids) {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      peakKiB = Math.max(peakKiB, Number(status.match(/VmHWM:\s+(\d+)/)?.[1] ?? 0));
    }
    await driver.quit().catch(() => {});
    return { firstPaintMs: paint - started, peakMiB: peakKiB / 1024 };
  } finally {
    try { process.kill(-driverProc.pid, 'SIGTERM'); } catch { /* gone */ }
    xvfb.proc.kill('SIGTERM');
    removeHome(home);
  }
}

const app = [], floor = [];
const measureApp = async () => app.push(await measure(appBinary(), ['--automation'], null));
const measureFloor = async () => floor.push(await measure(miniBrowser, ['--automation'], 'data:text/html,<p>Sanelo</p>'));
for (let i = 0; i < runs; i++) {
  // The order turns each run, so that neither always starts on the other's leftovers.
  for (const step of i % 2 ? [measureFloor, measureApp] : [measureApp, measureFloor]) await step();
}
const paint = pairedRatio(app.map((r) => r.firstPaintMs), floor.map((r) => r.firstPaintMs));
console.log(`runs: ${runs} each (median)`);
console.log(`launch -> first paint, Sanelo hub:            ${paint.figure.toFixed(0)} ms`);
console.log(`launch -> first paint, bare web view browser: ${paint.baseline.toFixed(0)} ms`);
console.log(`ratio (Sanelo / bare):                        ${pairedText(paint)} (median of each run's ratio, 10th-90th percentile)`);
console.log(`peak memory of the shell process (VmHWM):     ${median(app.map((r) => r.peakMiB)).toFixed(1)} MiB` +
  ` (bare browser process: ${median(floor.map((r) => r.peakMiB)).toFixed(1)} MiB)`);
