// Page-side round trips of bridge calls, measured interleaved in one run: the engine's own POST
// on the bridge scheme answered at once (the floor, a test-build seam), `greet`, `SELECT 1`
// through `plugin:sql|select` and a no-op `plugin:sql|execute`, each as a ratio to the floor;
// then `greet` over the page-to-host message transport; beside each, the CPU that the shell's
// process (every thread of it; the page runs in another process) spends per call and how
// often the shell's own threads besides the UI thread (command runtime, SQL workers, pool
// housekeeping) were switched out per call: each hand-off from the UI thread to one of them
// costs at least one, and the load of the machine moves that count far less than the time.
// Every ratio is the median of per-round ratios (a kind against the floor or greet of the same
// round) with their spread; each block of calls lasts at least --block-ms (100) on the page's
// 1 ms clock. Prints figures; passes or fails nothing.
//   SANELO_APP=<test build> [SANELO_APP_BEFORE=<older test build>] node bench-bridge.mjs [--rounds N] [--block-ms N]
// With SANELO_APP_BEFORE both programs run side by side and their blocks alternate, so both
// meet the same machine; a build without the floor seam is set against the other's floor.
import fs from 'node:fs';
import os from 'node:os';
import { findWindow, launchApp, waitForPage, windowPid } from './harness.mjs';
import { callsPerBlock, median, option, pairedRatio, pairedText } from './bench.mjs';
import { DB } from './patientScreens.mjs';

const ROUNDS = option('rounds', 40);
const BLOCK_MS = option('block-ms', 100);
const WARM_UP = 100;

// Each body runs in the page with `count` and `db` in scope and makes `count` sequential calls.
const FLOOR_HEADERS = `{ 'Content-Type': 'application/json', 'Ipc-Callback': '1', 'Ipc-Error': '2',
                         'Ipc-Invoke-Key': '00000000000000000000' }`;
const KINDS = {
  floor: `
    const headers = ${FLOOR_HEADERS};
    for (let i = 0; i < count; i++) {
      const response = await fetch('ipc://localhost/test_floor', { method: 'POST', body: '{"name":"bench"}', headers });
      if (response.headers.get('Ipc-Response') !== 'ok') throw new Error('the floor answered ' + response.status);
      await response.json();
    }`,
  greet: `
    const shell = window.__SHELL_INTERNALS__;
    for (let i = 0; i < count; i++) await shell.invoke('greet', { name: 'bench' });`,
  'SELECT 1': `
    const shell = window.__SHELL_INTERNALS__;
    for (let i = 0; i < count; i++) await shell.invoke('plugin:sql|select', { db, query: 'SELECT 1', values: [] });`,
  'no-op execute': `
    const shell = window.__SHELL_INTERNALS__;
    for (let i = 0; i < count; i++)
      await shell.invoke('plugin:sql|execute', { db, query: 'UPDATE settings SET value = value WHERE 0', values: [] });`,
};

/** CPU seconds that process `pid` has used so far, every thread together. */
function cpuSeconds(pid) {
  // The fields after the command name, which stands in parentheses and may hold blanks.
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const ticksPerSecond = 100;
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
}

/**
 * Context switches so far of the threads that the shell starts itself (they keep the process's
 * name; the web view's threads name themselves), the UI thread left out; threads that ended
 * are not counted.
 */
function workerSwitches(pid) {
  const name = fs.readFileSync(`/proc/${pid}/comm`, 'utf8');
  let switches = 0;
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    if (task === String(pid)) continue;
    try {
      if (fs.readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8') !== name) continue;
      const status = fs.readFileSync(`/proc/${pid}/task/${task}/status`, 'utf8');
      for (const match of status.matchAll(/^(?:non)?voluntary_ctxt_switches:\s+(\d+)$/gm)) switches += Number(match[1]);
    } catch {
      // The thread ended while it was being read.
    }
  }
  return switches;
}

/** Milliseconds for `count` sequential calls of `body` in the page, or the failure's text. */
function measure(driver, body, count) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1]; const [count, db] = arguments;
     const started = performance.now();
     (async () => { ${body} })().then(() => done(performance.now() - started), (error) => done('failed: ' + error));`,
    count,
    DB,
  );
}

/** Whether the build answers the floor seam (an older build holds the call unanswered). */
function hasFloor(driver) {
  return driver.executeAsyncScript(`const done = arguments[0];
    fetch('ipc://localhost/test_floor', { method: 'POST', body: '{}', signal: AbortSignal.timeout(2000), headers: ${FLOOR_HEADERS} })
      .then((response) => done(response.headers.get('Ipc-Response') === 'ok'), () => done(false));`);
}

/** A started program, its page ready and its database open, with the kinds it can measure. */
async function start(label, binary) {
  const app = await launchApp(binary ? { binary } : {});
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 120_000 });
  await waitForPage(driver);
  // The page's own start opens the database; wait until it answers.
  for (let tries = 0; typeof (await measure(driver, KINDS['SELECT 1'], 1)) !== 'number'; tries++) {
    if (tries > 200) throw new Error(`${label}: the database never opened`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const kinds = Object.keys(KINDS).filter((kind) => kind !== 'floor');
  if (await hasFloor(driver)) kinds.unshift('floor');
  const calls = {};
  for (const kind of kinds) {
    await measure(driver, KINDS[kind], WARM_UP);
    calls[kind] = await callsPerBlock(async (count) => {
      const ms = await measure(driver, KINDS[kind], count);
      if (typeof ms !== 'number') throw new Error(`${label} ${kind}: ${ms}`);
      return ms;
    }, BLOCK_MS);
  }
  const pid = windowPid(app.display, await findWindow(app.display));
  const perKind = () => Object.fromEntries(kinds.map((kind) => [kind, []]));
  return { label, app, driver, kinds, calls, pid, perCall: perKind(), cpu: perKind(), switches: perKind() };
}

const programs = [];
try {
  if (process.env.SANELO_APP_BEFORE) programs.push(await start('before', process.env.SANELO_APP_BEFORE));
  programs.push(await start(programs.length ? 'after' : 'this build'));

  // Rounds of one block per program and kind, each round in a rotated order, so that drift of
  // the machine falls on every kind alike.
  const blocks = programs.flatMap((program) => program.kinds.map((kind) => ({ program, kind })));
  for (let round = 0; round < ROUNDS; round++) {
    for (let b = 0; b < blocks.length; b++) {
      const { program, kind } = blocks[(round + b) % blocks.length];
      const cpuBefore = cpuSeconds(program.pid);
      const switchesBefore = workerSwitches(program.pid);
      const calls = program.calls[kind];
      const ms = await measure(program.driver, KINDS[kind], calls);
      if (typeof ms !== 'number') throw new Error(`${program.label} ${kind}: ${ms}`);
      program.cpu[kind].push((cpuSeconds(program.pid) - cpuBefore) / calls);
      program.switches[kind].push((workerSwitches(program.pid) - switchesBefore) / calls);
      program.perCall[kind].push((ms / calls) * 1000);
    }
  }

  // The floor of each round comes from the build that has the seam (the faster one, when both do).
  const floorProgram = programs
    .filter((program) => program.perCall.floor)
    .sort((a, b) => median(a.perCall.floor) - median(b.perCall.floor))[0];
  const floorRounds = floorProgram?.perCall.floor;
  const against = (values, base) => (base ? pairedText(pairedRatio(values, base)) : '        -        ');
  // The process's CPU clock ticks every 10 ms: summed over every block, not per block.
  const cpu = (program, kind) => (program.cpu[kind].reduce((sum, seconds) => sum + seconds, 0) / ROUNDS) * 1e6;
  console.log(`machine load average ${os.loadavg().map((load) => load.toFixed(1)).join(' ')} on ${os.cpus().length} CPUs`);
  console.log(`${ROUNDS} interleaved rounds, one block of sequential calls per kind from the page, each block at least ${BLOCK_MS} ms`);
  console.log('medians per call; ratios: median of the per-round ratios (10th-90th percentile)');
  if (floorProgram) {
    console.log(`${'bare POST answered at once (floor)'.padEnd(48)} ${median(floorRounds).toFixed(1).padStart(8)} us/call  ${''.padEnd(42)}shell CPU ${cpu(floorProgram, 'floor').toFixed(0).padStart(4)} us/call  worker switches ${median(floorProgram.switches.floor).toFixed(1).padStart(4)}/call`);
  }
  else console.log('(no build here has the floor seam: figures against greet only)');
  for (const program of programs) {
    const line = (name, kind) =>
      `${`${program.label}: ${name}`.padEnd(48)} ${median(program.perCall[kind]).toFixed(1).padStart(8)} us/call  ${against(program.perCall[kind], floorRounds)} floor  ${kind === 'greet' ? ''.padEnd(17) : against(program.perCall[kind], program.perCall.greet)} greet  shell CPU ${cpu(program, kind).toFixed(0).padStart(4)} us/call  worker switches ${median(program.switches[kind]).toFixed(1).padStart(4)}/call`;
    console.log(line('greet over POST', 'greet'));
    console.log(line("plugin:sql|select 'SELECT 1'", 'SELECT 1'));
    console.log(line('plugin:sql|execute, changes nothing', 'no-op execute'));
  }

  // One POST that fails outright moves a page to page-to-host messages for good.
  const last = programs.at(-1);
  await last.driver.executeAsyncScript(`const done = arguments[0];
    window.__SHELL_INTERNALS__.invoke('test_sequence', {}, { headers: { 'Sanelo-Test-Fail-Post': '1' } }).then(done, done);`);
  // Measured after the switch, so beside the floor of the other build when there is one, or of
  // its own last rounds otherwise: printed as time per call only.
  await measure(last.driver, KINDS.greet, WARM_UP);
  const messageCalls = last.calls.greet;
  const messages = [];
  for (let round = 0; round < 5; round++) messages.push((await measure(last.driver, KINDS.greet, messageCalls)) / messageCalls * 1000);
  console.log(`${`${last.label}: greet over page-to-host messages`.padEnd(48)} ${median(messages).toFixed(1).padStart(8)} us/call  (not interleaved: the switch is for good)`);
  console.log("goals: 'SELECT 1' <= 1.15x greet; greet over POST <= 1.1x the floor");
} finally {
  for (const program of programs) await program.app.close();
}
