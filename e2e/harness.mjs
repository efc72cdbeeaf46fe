// Drives the real program (test build) under Xvfb through WebKitWebDriver. Each launch gets a
// fresh HOME, so every test starts from an empty database and settings.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebDriver } from 'selenium-webdriver';
import { HttpClient, Executor } from 'selenium-webdriver/http/index.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const artifactsDir = path.join(here, 'artifacts');

/** The test build of the program; the test command sets SANELO_APP. */
export function appBinary() {
  const binary = process.env.SANELO_APP;
  if (!binary || !fs.existsSync(binary)) {
    throw new Error('SANELO_APP must name the test build of the program (built with -DSANELO_TEST_SEAMS=ON)');
  }
  return binary;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * How long one test may drive one launch of the program. Generous: a test that needs 5 s on an
 * idle machine takes 40 s on a loaded one, and the limit is there to end a test that hangs, not
 * to judge speed. SANELO_E2E_TEST_LIMIT_MS sets another (the harness's own test uses a short one).
 */
export const testLimitMs = Number(process.env.SANELO_E2E_TEST_LIMIT_MS) || 10 * 60_000;

/**
 * How long a test waits for a state that must come (a screen, a field, the focus, a file). Long,
 * as the machine may be busy with other work; every wait polls, so a state that comes at once
 * costs no more. Tests pass it rather than a number of their own, so that all waits move together.
 */
export const WAIT_MS = 60_000;

// Every process a test started that may outlive it: Xvfb by its id, WebKitWebDriver by its
// process group (which holds the program and the web view's helpers too). They are ended when
// the test ends them, when it passes its limit, and when this test process ends in any way, so
// that a test stopped at its limit (the runner ends the file's process with SIGTERM) leaves
// nothing running.
const started = new Set();

/** The processes of a group (or the one process) that have not ended; zombies count as ended. */
function liveProcesses({ pid, group }) {
  const live = [];
  let entries = [];
  try { entries = fs.readdirSync('/proc'); } catch { return live; }
  for (const entry of entries) {
    if (!/^\d+$/.test(entry) || (!group && Number(entry) !== pid)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    // pid (comm) state ppid pgrp ...: the name may hold spaces and parentheses.
    const [state, , pgrp] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (state !== 'Z' && (group ? Number(pgrp) === pid : true)) live.push(Number(entry));
  }
  return live;
}

function signal({ pid, group }, name) {
  try { process.kill(group ? -pid : pid, name); } catch { /* already gone */ }
}

// A synchronous sleep, for the exit and signal handlers, where no timer runs any more.
const pause = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);

/** SIGTERM, up to `graceMs` for the processes to end, then SIGKILL for what is left. */
async function endProcesses(processes, graceMs = 5_000) {
  for (const entry of processes) signal(entry, 'SIGTERM');
  const deadline = Date.now() + graceMs;
  while (processes.some((entry) => liveProcesses(entry).length > 0) && Date.now() < deadline) await sleep(50);
  for (const entry of processes) {
    if (liveProcesses(entry).length > 0) signal(entry, 'SIGKILL');
    started.delete(entry);
  }
}

/** The same without waiting on the event loop, for the moment the test process ends. */
function endEverythingNow() {
  const processes = [...started];
  for (const entry of processes) signal(entry, 'SIGTERM');
  const deadline = Date.now() + 2_000;
  while (processes.some((entry) => liveProcesses(entry).length > 0) && Date.now() < deadline) pause(50);
  for (const entry of processes) signal(entry, 'SIGKILL');
  started.clear();
  // A test stopped midway never reached its own removal of the HOME it made.
  for (const home of homesMade) removeHome(home, 5_000);
}

/**
 * Processes (not yet ended) whose environment holds `variable` exactly, as "NAME=value". The web
 * view's helpers can run in a session of their own, outside the driver's process group, but they
 * keep the environment they were started with.
 */
export function processesWithEnvironment(variable) {
  const found = [];
  let entries = [];
  try { entries = fs.readdirSync('/proc'); } catch { return found; }
  for (const entry of entries) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z')) continue;
      if (fs.readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(variable)) {
        found.push(`${entry} ${fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0]}`);
      }
    } catch { /* ended meanwhile, or not ours to read */ }
  }
  return found;
}

process.on('exit', endEverythingNow);
for (const [name, number] of [['SIGTERM', 15], ['SIGINT', 2], ['SIGHUP', 1]]) {
  process.once(name, () => {
    endEverythingNow();
    process.exit(128 + number);
  });
}

export function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Starts Xvfb on a free display; Xvfb reports the display it picked on fd 3. */
export function startXvfb() {
  return new Promise((resolve, reject) => {
    const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    const entry = { pid: proc.pid, group: false };
    started.add(entry);
    proc.stdio[3].once('data', (data) => resolve({ proc, display: `:${String(data).trim()}` }));
    proc.once('exit', (code) => {
      started.delete(entry);
      reject(new Error(`Xvfb exited with ${code}`));
    });
  });
}

// The HOMEs this test process made and has not removed yet.
const homesMade = new Set();

/**
 * Removes a test HOME once no process started with it runs any more: the web view's helpers
 * go on writing their caches there for a while after the program has ended, longer on a busy
 * machine. Waits up to `waitMs` for them (synchronously, so that it also serves the exit
 * handler); never fails a test.
 */
export function removeHome(home, waitMs = WAIT_MS) {
  const deadline = Date.now() + waitMs;
  while (processesWithEnvironment(`HOME=${home}`).length > 0 && Date.now() < deadline) pause(100);
  try {
    fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    homesMade.delete(home);
  } catch (error) {
    console.warn(`could not remove ${home}: ${error.message}`);
  }
}

/** A fresh HOME with the XDG folders inside it; removed at the latest when this process ends. */
export function freshHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'sanelo-e2e-home-'));
  homesMade.add(home);
  return {
    home,
    env: {
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_DATA_HOME: path.join(home, '.local', 'share'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      TMPDIR: path.join(home, 'tmp'),
    },
  };
}

/**
 * Starts the program under WebDriver. Returns { driver, home, env, display, close, stderr,
 * processes, limitReached }.
 * `options.env` adds environment variables for the program (it inherits the driver's).
 * `options.home` reuses a HOME from an earlier launch; with `options.captureStderr` the
 * program's standard error is collected and `stderr()` answers it.
 * With `options.limitMs` the launch ends its processes by itself once that time has passed
 * (`limitReached` then rejects); also once `options.signal` aborts. `processes` names them for
 * the harness's own test.
 * With `options.attach` the harness starts the program itself and the driver attaches to it
 * through the web view's inspector server, so that the program outlives a session: WebDriver
 * ends its session when the page's process goes, and `reconnect()` then opens a new one on the
 * same running program and answers its driver (`app.driver` is always the latest). `exited` then
 * answers the program's exit status (128 + the signal's number when a signal ended it).
 */
export async function launchApp(options = {}) {
  const xvfb = await startXvfb();
  const xvfbEntry = [...started].find((entry) => entry.pid === xvfb.proc.pid);
  const port = await freePort();
  const profile = options.home ? { home: options.home.home, env: options.home.env } : freshHome();
  fs.mkdirSync(profile.env.TMPDIR, { recursive: true });
  const env = {
    ...process.env,
    DISPLAY: xvfb.display,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    ...profile.env,
    ...(options.env ?? {}),
  };
  const stderrStdio = options.captureStderr ? 'pipe' : 'ignore';
  // Attached: the program leads a process group of its own and serves the driver's inspector
  // connection on a port of its own.
  let programProc = null;
  let target = [];
  if (options.attach) {
    const inspectorPort = await freePort();
    programProc = spawn(options.binary ?? appBinary(), ['--automation'], {
      detached: true, stdio: ['ignore', 'ignore', stderrStdio],
      env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` },
    });
    target = [`--target=127.0.0.1:${inspectorPort}`];
  }
  const exited = new Promise((resolve) => {
    programProc?.once('exit', (code, signalName) => resolve(code ?? 128 + os.constants.signals[signalName]));
  });
  // Otherwise the program inherits the driver's standard error; kept only when a test reads it.
  // Detached: the driver leads a process group of its own, which the program joins.
  const driverProc = spawn('WebKitWebDriver', [`--port=${port}`, ...target], {
    detached: true, stdio: ['ignore', 'ignore', programProc ? 'ignore' : stderrStdio], env,
  });
  const driverGroup = { pid: driverProc.pid, group: true };
  started.add(driverGroup);
  const processes = [driverGroup, ...(xvfbEntry ? [xvfbEntry] : [])];
  if (programProc) {
    const programGroup = { pid: programProc.pid, group: true };
    started.add(programGroup);
    processes.push(programGroup);
  }
  let driver;
  const stopAll = () => {
    if (driver) endedDrivers.add(driver);
    return endProcesses(processes);
  };

  let stopLimit = () => {};
  let pastLimit = null;
  const limitReached = new Promise((resolve, reject) => {
    if (!options.limitMs) return;
    const timer = setTimeout(() => {
      stopAll();
      pastLimit = new Error(`the test ran past its limit of ${options.limitMs / 1000} s; its program was ended`);
      reject(pastLimit);
    }, options.limitMs);
    timer.unref();
    stopLimit = () => clearTimeout(timer);
  });
  limitReached.catch(() => { /* reported by withApp, or by the driver calls that then fail */ });
  const onAbort = () => { stopLimit(); stopAll(); };
  options.signal?.addEventListener('abort', onAbort, { once: true });
  const forget = () => {
    stopLimit();
    options.signal?.removeEventListener('abort', onAbort);
  };

  let stderr = '';
  (programProc ?? driverProc).stderr?.on('data', (data) => { stderr += data; });
  let ready = false;
  // Polls while the driver runs: its start takes seconds on a loaded machine.
  for (let i = 0; i < 600 && !ready && !pastLimit && !options.signal?.aborted && driverProc.exitCode === null; i++) {
    ready = await fetch(`http://127.0.0.1:${port}/status`).then((r) => r.ok, () => false);
    if (!ready) await sleep(100);
  }
  if (!ready) {
    forget();
    await stopAll();
    throw pastLimit ?? new Error('WebKitWebDriver did not start');
  }
  const openSession = async () => {
    const session = await WebDriver.createSession(new Executor(new HttpClient(`http://127.0.0.1:${port}`)), {
      // `options.binary`: what the driver starts in place of the program (a wrapper around it).
      'webkitgtk:browserOptions': programProc ? {} : { binary: options.binary ?? appBinary(), args: ['--automation'] },
      unhandledPromptBehavior: 'ignore',
    });
    await session.manage().setTimeouts({ script: 30_000, pageLoad: 30_000, implicit: 0 });
    return session;
  };
  // An attached program may not serve its inspector connection yet: asked again until it does.
  // The driver drops a session whose page's process went only once that session is used
  // again, and takes no new one before: `gone` is used first.
  const openSessionWhenReady = (gone) => (programProc
    ? waitUntil(async () => {
      await gone?.getTitle().catch(() => {});
      return openSession().catch(() => null);
    }, 'a WebDriver session on the running program')
    : openSession());
  try {
    driver = await openSessionWhenReady();
  } catch (error) {
    forget();
    await stopAll();
    throw pastLimit ?? error;
  }
  if (options.signal?.aborted) {
    forget();
    await stopAll();
    throw new Error('the test was stopped while the program started');
  }
  const close = async ({ keepHome = false } = {}) => {
    forget();
    // Bounded like every other driver call: a native dialog that is up holds the command.
    try {
      await beforeDeadline(driver.quit(), Date.now() + CLOSING_CALL_MS, 'ending the session took too long');
    } catch { /* the program may already have ended; it is ended below either way */ }
    await stopAll();
    if (!keepHome) removeHome(profile.home);
  };
  const reconnect = async () => {
    const gone = driver;
    endedDrivers.add(gone);
    driver = await openSessionWhenReady(gone);
    return driver;
  };
  return {
    get driver() { return driver; },
    home: profile, env, display: xvfb.display, close, stderr: () => stderr,
    processes: { xvfb: xvfb.proc.pid, driverGroup: driverProc.pid }, limitReached, reconnect, exited,
  };
}

/** Saves a full-window screenshot (element screenshots come back black in this driver). */
export async function saveScreenshot(driver, name) {
  fs.mkdirSync(artifactsDir, { recursive: true });
  const file = path.join(artifactsDir, `${name.replace(/[^A-Za-z0-9._-]+/g, '_')}.png`);
  fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64'));
  return file;
}

/** How long the screenshot and the end of the session at a test's end may take before the test goes on. */
const CLOSING_CALL_MS = 30_000;

/**
 * Runs `body(app)` against a fresh program; saves a screenshot named after the test, also
 * when the body fails, then ends the program. The test fails once it passes `testLimitMs`.
 * `options.screenshot: false` leaves the screenshot out; the other options go to `launchApp`.
 */
export async function withApp(t, body, { screenshot = true, ...options } = {}) {
  // The test's signal aborts when the runner stops the test (cancelled, or at a limit of its own).
  const app = await launchApp({ signal: t.signal, limitMs: testLimitMs, ...options });
  try {
    return await Promise.race([
      (async () => {
        await waitForPage(app.driver);
        return body(app);
      })(),
      app.limitReached,
    ]);
  } finally {
    // The screenshot only helps to read the test's end, so it may not hold the test: the command
    // does not answer while a native dialog is up, and can take a minute on a page drawn without
    // hardware acceleration.
    if (screenshot) {
      try {
        await beforeDeadline(saveScreenshot(app.driver, t.name), Date.now() + CLOSING_CALL_MS, 'the closing screenshot took too long');
      } catch { /* the window may be gone, or busy */ }
    }
    await app.close(options.keepHome ? { keepHome: true } : undefined);
  }
}

// Drivers whose program the harness has ended: a wait on one of them stops at once instead of
// polling a program that is gone until its own time runs out.
const endedDrivers = new WeakSet();

function stopWhenEnded(driver) {
  if (endedDrivers.has(driver)) throw new Error('the program was ended');
}

/**
 * Answers what `call` answers, or fails with `message` if the clock reaches `deadline` (a
 * Date.now() time) first. A WebDriver command does not answer while a native dialog of the
 * program is up, nor once the page's process is gone, and a wait must still end at its limit.
 * The call given up on may fail later: the race has taken its failure, so none is left unhandled.
 */
export function beforeDeadline(call, deadline, message) {
  let timer;
  const expired = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(message)), Math.max(0, deadline - Date.now()));
  });
  return Promise.race([call, expired]).finally(() => clearTimeout(timer));
}

/**
 * Polls `check` (may be async) until it answers a truthy value, and answers that value. Fails
 * with "timed out waiting for `what`" at the limit, also when a check has not answered by then.
 */
export async function waitUntil(check, what, timeoutMs = WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  const timedOut = `timed out waiting for ${what}`;
  for (;;) {
    const value = await beforeDeadline(check(), deadline, timedOut);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(timedOut);
    await sleep(100);
  }
}

/** Waits until the start page has loaded and the bridge object exists. */
export function waitForPage(driver, timeoutMs = WAIT_MS) {
  return waitUntil(() => {
    stopWhenEnded(driver);
    return driver
      .executeScript('return document.readyState === "complete" && location.protocol === "shell:"')
      .catch(() => false);
  }, 'the start page to load', timeoutMs);
}

/**
 * Clicks the element `locator` finds once it can take a click: on a busy machine a control may be
 * drawn a while before it is laid out where WebDriver can reach it, or be drawn again meanwhile.
 */
export async function clickWhenReady(driver, locator, timeoutMs = WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    stopWhenEnded(driver);
    try {
      await beforeDeadline(driver.findElement(locator).then((element) => element.click()), deadline,
        `timed out waiting to click ${locator}`);
      return;
    } catch (error) {
      const passing = ['ElementNotInteractableError', 'ElementClickInterceptedError', 'StaleElementReferenceError', 'NoSuchElementError'];
      if (!passing.includes(error?.name) || Date.now() > deadline) throw error;
      await sleep(100);
    }
  }
}

/** Polls `script` in the page until it answers a truthy value, and answers that value. */
export function waitInPage(driver, script, what, timeoutMs = WAIT_MS, ...args) {
  return waitUntil(() => {
    stopWhenEnded(driver);
    return driver.executeScript(script, ...args).catch(() => null);
  }, what, timeoutMs);
}

/** Calls a command through the page's bridge; answers { ok } or { error }. */
export async function invoke(driver, cmd, args = {}, options = undefined) {
  return driver.executeAsyncScript(
    `const [cmd, args, options, done] = arguments;
     window.__SHELL_INTERNALS__.invoke(cmd, args, options).then(
       (ok) => done({ ok: ok instanceof ArrayBuffer ? Array.from(new Uint8Array(ok)) : ok }),
       (error) => done({ error: typeof error === 'string' ? error : String(error) }));`,
    cmd, args, options,
  );
}

/** A database file of the program inside a test HOME; the clinic's own by default. */
export function databaseFile(home, name = 'patients.db') {
  return path.join(home.env.XDG_CONFIG_HOME, 'com.varnelstudios.sanelo', name);
}

/** Runs a read-only query on a database file with the sqlite3 tool; answers the rows. */
export function sqliteRows(file, query) {
  // The program holds the write lock while it writes; the read waits for it, as the program's
  // own connections do, rather than failing with "database is locked".
  const result = runSync('sqlite3', ['-readonly', '-json', '-cmd', `.timeout ${WAIT_MS}`, file, query]);
  if (result.status !== 0) throw new Error(`sqlite3 failed: ${result.stderr}`);
  return result.stdout.trim() === '' ? [] : JSON.parse(result.stdout);
}

/** Waits for a visible top-level window titled exactly `title`; answers its X id. */
export async function findWindow(display, title = 'Sanelo', timeoutMs = WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = runSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env: { ...process.env, DISPLAY: display } });
    const id = found.stdout.trim().split('\n').filter(Boolean)[0];
    if (id) return id;
    if (Date.now() > deadline) throw new Error(`no window titled ${title} appeared`);
    await sleep(200);
  }
}

/**
 * Gives the X window `window` the keyboard focus, as a click on it would, and waits up to 5 s
 * until it has it. xdotool's own `windowfocus --sync` waits for a focus change without end, and
 * none comes when the window took the focus itself first; a window that never takes it is
 * reported, and the keys sent to it afterwards still go to it by id.
 */
export async function focusWindow(display, window) {
  const env = { ...process.env, DISPLAY: display };
  const deadline = Date.now() + 5_000;
  for (;;) {
    if (runSync('xdotool', ['getwindowfocus'], { env, timeout: 5_000 }).stdout.trim() === String(window)) return;
    if (Date.now() > deadline) {
      console.error(`window ${window} did not take the keyboard focus within 5 s`);
      return;
    }
    runSync('xdotool', ['windowfocus', window], { env, timeout: 5_000 });
    await sleep(100);
  }
}

/**
 * Answers the native dialog `window` as a user would: with `text`, when given, typed over the
 * whole of its focused field, then the key `key` (as xdotool names it: Escape, Return). A key that
 * comes while the dialog is still being built up, or busy, is lost, so all of it is sent again
 * until the dialog's window has gone; it fails, naming the dialog, if it is still shown at the
 * limit.
 */
export async function answerDialog(display, window, key, { text, timeoutMs = WAIT_MS } = {}) {
  const env = { ...process.env, DISPLAY: display };
  const title = runSync('xdotool', ['getwindowname', window], { env }).stdout.trim();
  const deadline = Date.now() + timeoutMs;
  for (let sent = 1; ; sent++) {
    await focusWindow(display, window);
    if (text !== undefined) {
      runSync('xdotool', ['key', '--window', window, 'ctrl+a'], { env });
      runSync('xdotool', ['type', '--window', window, '--delay', '20', text], { env });
    }
    runSync('xdotool', ['key', '--window', window, key], { env });
    // Time for a busy machine to close the dialog before the key counts as lost.
    const sendAgainAt = Math.min(Date.now() + 5_000, deadline);
    while (windowShown(display, window) && Date.now() < sendAgainAt) await sleep(100);
    if (!windowShown(display, window)) return;
    if (Date.now() >= deadline) {
      throw new Error(`the dialog "${title}" was still open ${timeoutMs / 1000} s after ${key} was sent to it ${sent} times`);
    }
  }
}

/** Whether the X window `window` exists and is shown (mapped on the screen). */
function windowShown(display, window) {
  const info = runSync('xwininfo', ['-id', window], { env: { ...process.env, DISPLAY: display } });
  return info.status === 0 && /Map State:\s*IsViewable/.test(info.stdout);
}

/** The id of the process that shows the X window `window`. */
export function windowPid(display, window) {
  return Number(runSync('xdotool', ['getwindowpid', window], { env: { ...process.env, DISPLAY: display } }).stdout.trim());
}

/**
 * Asks the X window `window` to close, as a window manager's close button does; answers the
 * tool's { status, stdout, stderr }.
 */
export function closeWindow(display, window) {
  return runSync('python3', [new URL('./tools/close_window.py', import.meta.url).pathname, window], { env: { ...process.env, DISPLAY: display } });
}

/**
 * Waits until `file` exists with a size that held still for a moment (a download may still be
 * writing); answers its bytes, or null when it never arrived.
 */
export async function waitForFile(file, timeoutMs = WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  let lastSize = -1;
  while (Date.now() < deadline) {
    const size = fs.existsSync(file) ? fs.statSync(file).size : 0;
    if (size > 0 && size === lastSize) return fs.readFileSync(file);
    lastSize = size;
    await sleep(200);
  }
  return null;
}

/** Runs a command line and returns { status, stdout, stderr }. */
export function runSync(command, args, options = {}) {
  // A command that never ends would block the whole test process, where no test timeout can
  // fire: it is stopped after two minutes (status null) unless the caller says otherwise.
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: 120_000, ...options });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

/**
 * Registers a recorder as the default handler of HTML files and http(s), mailto and tel
 * addresses in the test HOME `home` (from `freshHome`, before the program starts), so
 * `open_url` runs the desktop's real launcher. `waitFor(text)` polls up to 60 s until the
 * recorded arguments hold `text` and answers everything recorded so far.
 */
export function withRecorder(home) {
  const log = path.join(home.home, 'opened.txt');
  const recorder = path.join(home.home, 'recorder.sh');
  fs.writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${log}'\n`, { mode: 0o755 });
  const applications = path.join(home.env.XDG_DATA_HOME, 'applications');
  fs.mkdirSync(applications, { recursive: true });
  fs.writeFileSync(path.join(applications, 'sanelo-recorder.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Recorder', 'NoDisplay=true', `Exec=${recorder} %u`,
    'MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;',
    '',
  ].join('\n'));
  fs.mkdirSync(home.env.XDG_CONFIG_HOME, { recursive: true });
  fs.writeFileSync(path.join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'), [
    '[Default Applications]', 'text/html=sanelo-recorder.desktop',
    'x-scheme-handler/http=sanelo-recorder.desktop', 'x-scheme-handler/https=sanelo-recorder.desktop',
    'x-scheme-handler/mailto=sanelo-recorder.desktop', 'x-scheme-handler/tel=sanelo-recorder.desktop', '',
  ].join('\n'));
  return {
    async waitFor(text) {
      for (let i = 0; i < 600; i++) {
        const opened = fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
        if (opened.includes(text)) return opened;
        await sleep(100);
      }
      return fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
    },
  };
}

/** Waits until the page has painted its latest state, so that a screenshot shows it. */
export const settle = (driver) =>
  driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200)));');

export { sleep };
