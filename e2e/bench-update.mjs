// A 100 MB signed installer from the loopback update server, from the click on "Update now" in
// the real page to the prompt's end state (here: this platform's refusal, after the download,
// its progress events and the signature check), beside plain curl (libcurl) into memory plus one
// minisign check (libsodium) of the same bytes, measured in the same run. Prints figures; it
// passes or fails nothing. The page cannot count the channel's messages (the bridge's members
// are locked against the page); the updater group's own benchmark counts them.
// Run: SANELO_APP=<test build> node bench-update.mjs [--rounds 3] [--mb 100]
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { launchApp, waitForPage } from './harness.mjs';
import { ms, option, pairedRatio, pairedText } from './bench.mjs';
import { PROMPT, runUpdate, startUpdateServer, updateSeams, waitForPrompt } from './updateServer.mjs';

const rounds = option('rounds', 3);
const bytes = option('mb', 100) * 1_000_000;
const release = `/manifest?version=2.0.0&kind=msi&size=${bytes}`;

/** Plain: curl into memory (its output counted, not kept), then one minisign check of the bytes. */
async function plain(server, url, signature) {
  const started = performance.now();
  const received = await new Promise((resolve, reject) => {
    const curl = spawn('curl', ['-sS', '--fail', '--cacert', server.ca, url], { stdio: ['ignore', 'pipe', 'inherit'] });
    const chunks = [];
    curl.stdout.on('data', (chunk) => chunks.push(chunk));
    curl.once('exit', (code) => (code === 0 ? resolve(Buffer.concat(chunks)) : reject(new Error(`curl exited ${code}`))));
  });
  // minisign reads its input from a file: a memory-backed one.
  const file = `/dev/shm/sanelo-bench-update-${process.pid}`;
  fs.writeFileSync(file, received);
  fs.writeFileSync(`${file}.minisig`, Buffer.from(signature, 'base64'));
  const checked = spawnSync('minisign', ['-Vq', '-m', file, '-P', Buffer.from(server.pubkey, 'base64').toString().split('\n')[1]]);
  const elapsed = performance.now() - started;
  fs.rmSync(file, { force: true });
  fs.rmSync(`${file}.minisig`, { force: true });
  if (checked.status !== 0) throw new Error(`minisign: ${checked.stderr}`);
  if (received.length !== bytes) throw new Error(`curl received ${received.length} bytes`);
  return elapsed;
}

const server = await startUpdateServer();
const app = await launchApp(updateSeams(server, release));
try {
  const { driver } = app;
  await waitForPage(driver);
  // The program's own check made the installer and its signature on the server.
  await waitForPrompt(driver, 'the update prompt', '(d) => d.querySelectorAll("button").length > 0', 120_000);
  const served = JSON.parse(spawnSync('curl', ['-sS', '--cacert', server.ca, `${server.base}${release}`], { encoding: 'utf8' }).stdout);
  const { url, signature } = served.platforms['linux-x86_64'];

  const pageTimes = [];
  const plainTimes = [];
  for (let round = 0; round < rounds; round++) {
    plainTimes.push(await plain(server, url, signature));
    const started = performance.now();
    const { state } = await runUpdate(driver, round === 0 ? PROMPT.updateNow : PROMPT.retry, 600_000);
    pageTimes.push(performance.now() - started);
    if (!state.text.includes(PROMPT.failed)) throw new Error(`unexpected end state: ${state.text}`);
  }

  // Each round's page figure against the plain one of the same round.
  const pageToPlain = pairedRatio(pageTimes, plainTimes);
  console.log(`a ${bytes / 1_000_000} MB signed installer from the loopback server, ${rounds} rounds (medians; ratio: median of the per-round ratios, 10th-90th percentile)`);
  console.log(`plain: curl into memory + one minisign check   ${ms(pageToPlain.baseline)}`);
  console.log(`page: Update now to the prompt's end state     ${ms(pageToPlain.figure)}  ${pairedText(pageToPlain)}`);
  console.log('goal: the page within 1.5x of plain');
  console.log("(the page's figure includes WebDriver polling the prompt every 50 ms)");
} finally {
  await app.close();
  server.stop();
}
