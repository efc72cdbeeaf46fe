// The program starts, shows its window with the embedded start page, and ends cleanly.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { answerDialog, appBinary, closeWindow, findWindow, freshHome, removeHome, runSync, sleep, startXvfb, withApp } from './harness.mjs';

function geometry(display, id) {
  const out = runSync('xwininfo', ['-id', id], { env: { ...process.env, DISPLAY: display } }).stdout;
  const read = (label) => Number(out.match(new RegExp(`${label}:\\s+(\\d+)`))[1]);
  return { width: read('Width'), height: read('Height') };
}

test('the window shows the start page from the embedded files', async (t) => {
  await withApp(t, async ({ driver, display }) => {
    const page = await driver.executeScript(`
      const script = document.querySelector('script[type="module"]');
      const style = document.querySelector('link[rel="stylesheet"]');
      const icon = document.querySelector('link[rel~="icon"]');
      return { url: location.href, script: script && script.src, style: style && style.href, icon: icon && icon.href,
               text: document.body.innerText.trim().length };`);
    assert.equal(page.url, 'shell://localhost/index.html');
    assert.match(page.script, /^shell:\/\/localhost\/assets\/.+\.js$/);
    assert.match(page.style, /^shell:\/\/localhost\/assets\/.+\.css$/);
    assert.equal(page.icon, 'shell://localhost/icon.svg');
    assert.ok(page.text > 0, 'the page rendered text');

    // Served answers: types and headers as the page sees them.
    const served = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const bundle = document.querySelector('script[type="module"]').src + '?v=1#top';
      Promise.all(['/icon.svg', '/no/such/page', bundle].map(async (address) => {
        const response = await fetch(address);
        return { status: response.status, type: response.headers.get('content-type'),
                 csp: response.headers.get('content-security-policy') };
      })).then(done, (e) => done(String(e)));`);
    assert.deepEqual(served.map((s) => [s.status, s.type, s.csp]), [
      [200, 'image/svg+xml', null],
      [200, 'text/html', null],
      [200, 'text/javascript', null],
    ]);

    const id = await findWindow(display);
    assert.deepEqual(geometry(display, id), { width: 800, height: 600 });
  });
});

test('closing the window ends the program with status 0', async () => {
  const xvfb = await startXvfb();
  const { home, env } = freshHome();
  try {
    const app = spawn(appBinary(), [], { env: { ...process.env, ...env, DISPLAY: xvfb.display, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1' }, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    app.stderr.on('data', (d) => { stderr += d; });
    const exited = new Promise((resolve) => app.once('exit', (code, signal) => resolve({ code, signal })));
    const id = await findWindow(xvfb.display);
    await sleep(1000);
    // Ask the window to close, as a window manager's close button does.
    const closer = closeWindow(xvfb.display, id);
    assert.equal(closer.status, 0, closer.stderr);
    const result = await Promise.race([exited, sleep(20_000).then(() => 'timeout')]);
    if (result === 'timeout') app.kill('SIGKILL');
    assert.deepEqual(result, { code: 0, signal: null }, stderr);
  } finally {
    xvfb.proc.kill('SIGTERM');
    removeHome(home);
  }
});

test('without a display the program ends with status 101 and one report', () => {
  const { home, env } = freshHome();
  try {
    const environment = { ...process.env, ...env };
    delete environment.DISPLAY;
    delete environment.WAYLAND_DISPLAY;
    const result = runSync(appBinary(), [], { env: environment, timeout: 20_000 });
    assert.equal(result.status, 101);
    assert.match(result.stderr, /error while running application: failed to open the display/);
    assert.ok(!fs.existsSync(`${env.XDG_CONFIG_HOME}/com.varnelstudios.sanelo`), 'no database folder was made');
  } finally {
    removeHome(home);
  }
});

test('without the web view runtime the program shows the error dialog, then ends with 101', async () => {
  const xvfb = await startXvfb();
  const { home, env } = freshHome();
  try {
    const app = spawn(appBinary(), [], {
      env: { ...process.env, ...env, DISPLAY: xvfb.display, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1',
             SANELO_TEST_WEB_PROCESS: '/nonexistent/WebKitWebProcess' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    app.stderr.on('data', (d) => { stderr += d; });
    const exited = new Promise((resolve) => app.once('exit', (code) => resolve(code)));
    const dialog = await findWindow(xvfb.display, 'Error');
    const x = { env: { ...process.env, DISPLAY: xvfb.display } };
    assert.equal(runSync('xdotool', ['search', '--onlyvisible', '--name', '^Sanelo$'], x).stdout.trim(), '', 'no window yet');
    await answerDialog(xvfb.display, dialog, 'Escape');
    const code = await Promise.race([exited, sleep(20_000).then(() => 'timeout')]);
    if (code === 'timeout') app.kill('SIGKILL');
    assert.equal(code, 101);
    assert.match(stderr, /Failed to setup app: Could not find the webview runtime, make sure it is installed/);
    assert.ok(!fs.existsSync(`${env.XDG_CONFIG_HOME}/com.varnelstudios.sanelo`), 'the database folder was not touched');
  } finally {
    xvfb.proc.kill('SIGTERM');
    removeHome(home);
  }
});
