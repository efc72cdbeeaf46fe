// The path, file-system and opener groups in the real program: the print flow's resolve,
// write and open, the write scope, and external link clicks handed to the default handler.
// A stand-in default handler, registered in the test's own HOME, records what it is given.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { closeWindow, findWindow, freshHome, invoke, runSync, sleep, windowPid, withApp, withRecorder } from './harness.mjs';
import { button, openHubCard, type, waitForHeading } from './patientScreens.mjs';

// An account other than the one running the program ("nobody"); only root can give it a file.
const OTHER_ACCOUNT = 65534;
const asRoot = process.getuid() === 0;

/** Makes `file` with `text` as another account's, writable by everyone (as a planted file would be). */
function plant(file, text) {
  fs.writeFileSync(file, text);
  fs.chmodSync(file, 0o666);
  fs.chownSync(file, OTHER_ACCOUNT, OTHER_ACCOUNT);
}

/** What the desktop's launcher handed the recorder, as paths (it may pass a local file's address or its path). */
const openedPaths = (log) => log.trim().split('\n').map((line) => decodeURI(line).replace(/^file:\/\//, ''));

/**
 * Writes `text` through plugin:fs|write_file as the page does: raw bytes, path header, and
 * the write options (if any) as JSON in the options header.
 */
function writeFile(driver, target, text, options = undefined) {
  return driver.executeAsyncScript(
    `const [target, text, options, done] = arguments;
     const headers = { path: encodeURIComponent(target) };
     if (options) headers.options = JSON.stringify(options);
     window.__SHELL_INTERNALS__.invoke('plugin:fs|write_file', new TextEncoder().encode(text), { headers })
       .then((ok) => done({ ok }), (error) => done({ error: String(error) }));`,
    target, text, options ?? null,
  );
}

test('a page is written into the temporary directory and opened with the default handler', async (t) => {
  const home = freshHome();
  const recorder = withRecorder(home);
  await withApp(t, async ({ driver }) => {
    const temp = await invoke(driver, 'plugin:path|resolve_directory', { directory: 12 });
    assert.deepEqual(temp, { ok: `${home.env.TMPDIR}/` });

    const target = `${temp.ok}visit-7.html`;
    assert.deepEqual(await writeFile(driver, target, '<h1>first</h1>'), { ok: null });
    assert.deepEqual(await writeFile(driver, target, '<h1>second</h1>'), { ok: null });
    assert.equal(fs.readFileSync(target, 'utf8'), '<h1>second</h1>');

    const outside = path.join(home.home, 'outside.html');
    assert.deepEqual(await writeFile(driver, outside, 'x'), { error: `forbidden path: ${outside}` });
    fs.symlinkSync(outside, `${temp.ok}link.html`);
    assert.deepEqual(await writeFile(driver, `${temp.ok}link.html`, 'x'),
      { error: `forbidden path: ${temp.ok}link.html` });
    assert.equal(fs.existsSync(outside), false);

    assert.deepEqual(await invoke(driver, 'plugin:opener|open_url', { url: `file://${target}` }), { ok: null });
    assert.match(await recorder.waitFor('visit-7.html'), /visit-7\.html/);
    assert.deepEqual(await invoke(driver, 'plugin:opener|open_url', { url: 'ftp://example.com/a' }),
      { error: 'Not allowed to open url ftp://example.com/a' });
  }, { home });
});

test('in a shared temporary directory the print page goes to a folder of the user\'s own, and no file of another account is written', async (t) => {
  const home = freshHome();
  const recorder = withRecorder(home);
  fs.mkdirSync(home.env.TMPDIR, { recursive: true });
  fs.chmodSync(home.env.TMPDIR, 0o1777);
  const day = new Date().toISOString().slice(0, 10);
  const pageName = `visit-Ana-Berisha-${day}.html`;
  // Another account guessed the page's name in the shared folder.
  const guessed = path.join(home.env.TMPDIR, pageName);
  if (asRoot) plant(guessed, '<script>planted</script>');
  else t.diagnostic('not root: no file of another account is planted');
  await withApp(t, async ({ driver }) => {
    const own = `${home.env.TMPDIR}/sanelo-${process.getuid()}/`;
    assert.deepEqual(await invoke(driver, 'plugin:path|resolve_directory', { directory: 12 }), { ok: own });
    const folder = fs.lstatSync(own);
    assert.ok(folder.isDirectory());
    assert.equal(folder.mode & 0o7777, 0o700);
    assert.equal(folder.uid, process.getuid());

    // A print from the visit summary: a fresh page in the user's folder, opened by the desktop.
    await openHubCard(driver, 'Vizitë e Re');
    await waitForHeading(driver, 'Vizitë e Re');
    await type(driver, 'Emri i Pacientit', 'Ana Berisha');
    await type(driver, 'Numri i Telefonit', '+38344555666');
    await (await button(driver, 'Përfundo Vizitën')).click();
    await waitForHeading(driver, 'Përmbledhje e Vizitës');
    await (await button(driver, 'Printo')).click();
    const page = `${own}${pageName}`;
    assert.deepEqual(openedPaths(await recorder.waitFor(pageName)), [page]);
    assert.match(fs.readFileSync(page, 'utf8'), /^<!DOCTYPE html><html><head><title>Ana Berisha — Visit<\/title>/);
    assert.equal(fs.statSync(page).mode & 0o777, 0o600);
    if (asRoot) {
      assert.equal(fs.readFileSync(guessed, 'utf8'), '<script>planted</script>');
      assert.equal(fs.statSync(guessed).uid, OTHER_ACCOUNT);

      // Even inside the user's folder (where only root could put it), another account's file
      // is refused and left as it was.
      const planted = `${own}visit-planted.html`;
      plant(planted, '<script>planted</script>');
      assert.deepEqual(await writeFile(driver, planted, '<p>patient</p>'),
        { error: `failed to open file at path: ${planted} with error: the file belongs to another user` });
      assert.equal(fs.readFileSync(planted, 'utf8'), '<script>planted</script>');
    }
  }, { home });
});

test('open_url hands the desktop no local file but the program\'s own pages in its temporary directory', async (t) => {
  const home = freshHome();
  const recorder = withRecorder(home);
  await withApp(t, async ({ driver }) => {
    const temp = (await invoke(driver, 'plugin:path|resolve_directory', { directory: 12 })).ok;
    const page = `${temp}visit-3.html`;
    assert.deepEqual(await writeFile(driver, page, '<h1>visit</h1>'), { ok: null });
    fs.writeFileSync(`${temp}launcher.desktop`, '[Desktop Entry]\nType=Application\nName=x\nExec=/bin/sh\n');
    fs.mkdirSync(`${temp}folder.html`);
    fs.symlinkSync('/usr/bin/id', `${temp}id.html`);
    const refused = [
      'file:///usr/bin/id', 'file:///bin/sh', 'file:///proc/self/exe', 'file://evilhost/etc/passwd',
      `file://evilhost${page}`, `file://${temp}launcher.desktop`, `file://${temp}`, `file://${temp}folder.html`,
      `file://${temp}id.html`, `file://${home.home}/opened.txt`,
    ];
    for (const url of refused)
      assert.deepEqual(await invoke(driver, 'plugin:opener|open_url', { url }), { error: `Not allowed to open url ${url}` });
    assert.deepEqual(await invoke(driver, 'plugin:opener|open_url', { url: `file://${page}` }), { ok: null });
    await recorder.waitFor('visit-3.html');
    await sleep(1000);
    assert.deepEqual(openedPaths(await recorder.waitFor('visit-3.html')), [page]);
  }, { home });
});

test('a Ctrl-click on an https link goes to the default handler and the page stays', async (t) => {
  const home = freshHome();
  const recorder = withRecorder(home);
  await withApp(t, async ({ driver }) => {
    await driver.executeScript(`
      const link = document.createElement('a');
      link.id = 'external-link';
      link.href = 'https://example.com/sanelo-e2e?from=link';
      link.textContent = 'external';
      link.style.cssText = 'position:fixed;top:10px;left:10px;z-index:2147483647;font-size:32px;background:#fff';
      document.body.appendChild(link);`);
    const before = await driver.getCurrentUrl();
    const link = await driver.findElement(By.id('external-link'));
    await driver.actions().keyDown(Key.CONTROL).click(link).keyUp(Key.CONTROL).perform();
    assert.match(await recorder.waitFor('sanelo-e2e'), /https:\/\/example\.com\/sanelo-e2e\?from=link/);
    assert.equal(await driver.getCurrentUrl(), before);
  }, { home });
});

test('the link handler takes exactly the clicks that should leave the program', async (t) => {
  const home = freshHome();
  const recorder = withRecorder(home);
  const web = (name) => `https://example.com/sanelo-e2e/${name}`;
  // name, link, click, whether the handler takes it (prevents the navigation and opens it)
  const cases = [
    { name: 'blank', href: web('blank'), target: '_blank', click: {}, taken: true },
    { name: 'ctrl', href: web('ctrl'), click: { ctrlKey: true }, taken: true },
    { name: 'shift', href: web('shift'), click: { shiftKey: true }, taken: true },
    { name: 'mailto', href: 'mailto:sanelo-e2e@example.com', target: '_blank', click: {}, taken: true },
    { name: 'tel', href: 'tel:+38344000111', click: { ctrlKey: true }, taken: true },
    { name: 'plain', href: web('plain'), click: {}, taken: false },
    { name: 'middle', href: web('middle'), target: '_blank', click: { button: 1 }, taken: false },
    { name: 'meta', href: web('meta'), click: { ctrlKey: true, metaKey: true }, taken: false },
    { name: 'alt', href: web('alt'), target: '_blank', click: { altKey: true }, taken: false },
    { name: 'ftp', href: 'ftp://example.com/sanelo-e2e/ftp', target: '_blank', click: {}, taken: false },
    { name: 'no-address', target: '_blank', click: { ctrlKey: true }, taken: false },
    // Another handler prevented it first: seen as prevented, yet never opened.
    { name: 'prevented', href: web('prevented'), target: '_blank', click: {}, prevented: true, taken: true },
  ];
  await withApp(t, async ({ driver }) => {
    const before = await driver.getCurrentUrl();
    const seen = await driver.executeScript(`
      const cases = arguments[0];
      const seen = {};
      let current = '';
      // Registered after the link handler, so it runs after it: records whether the handler
      // took the click, then keeps the page from navigating in every case.
      window.addEventListener('click', (event) => {
        seen[current] = event.defaultPrevented;
        event.preventDefault();
      });
      for (const c of cases) {
        current = c.name;
        const link = document.createElement('a');
        if (c.href) link.href = c.href;
        if (c.target) link.target = c.target;
        if (c.prevented) link.addEventListener('click', (event) => event.preventDefault());
        const label = document.createElement('span');
        label.textContent = c.name;
        link.appendChild(label);
        document.body.appendChild(link);
        // Clicked on the link's content: the link is found on the event's path.
        label.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, ...c.click }));
        link.remove();
      }
      return seen;`, cases);
    assert.deepEqual(seen, Object.fromEntries(cases.map((c) => [c.name, c.taken])));

    const opened = cases.filter((c) => c.taken && !c.prevented).map((c) => c.href);
    let log = '';
    for (const href of opened) log = await recorder.waitFor(href);
    await sleep(1000);
    log = await recorder.waitFor(opened[0]);
    assert.deepEqual(log.trim().split('\n').sort(), [...opened].sort());
    assert.equal(await driver.getCurrentUrl(), before);
  }, { home });
});

test('a page cannot start a program: write_file makes no executable and open_url ignores `with`', async (t) => {
  const home = freshHome();
  const recorder = withRecorder(home);
  const marker = path.join(home.home, 'started.txt');
  await withApp(t, async ({ driver }) => {
    const temp = (await invoke(driver, 'plugin:path|resolve_directory', { directory: 12 })).ok;
    const program = `${temp}run.sh`;
    assert.deepEqual(await writeFile(driver, program, `#!/bin/sh\ntouch '${marker}'\n`, { mode: 0o777 }), { ok: null });
    assert.equal(fs.statSync(program).mode & 0o777, 0o600);
    // Even a program that is executable (made so by someone else) is not started.
    fs.chmodSync(program, 0o755);
    const page = `${temp}visit-9.html`;
    assert.deepEqual(await writeFile(driver, page, '<h1>visit</h1>'), { ok: null });

    assert.deepEqual(await invoke(driver, 'plugin:opener|open_url', { url: `file://${page}`, with: program }), { ok: null });
    assert.match(await recorder.waitFor('visit-9.html'), /visit-9\.html/);
    assert.deepEqual(await invoke(driver, 'plugin:opener|open_url', { url: 'ftp://example.com/b', with: program }),
      { error: `Not allowed to open url ftp://example.com/b with ${program}` });
    await sleep(1000);
    assert.equal(fs.existsSync(marker), false, 'the named program ran');
  }, { home });
});

test('writes aimed at a named pipe are refused at once; the program answers and exits', async (t) => {
  await withApp(t, async ({ driver, display }) => {
    const temp = (await invoke(driver, 'plugin:path|resolve_directory', { directory: 12 })).ok;
    const pipe = `${temp}print.fifo`;
    assert.equal(runSync('mkfifo', [pipe]).status, 0);
    // More writes than the command runtime has threads: a write that waited for a reader
    // would hold one each.
    const answers = await driver.executeAsyncScript(
      `const [pipe, done] = arguments;
       const write = () => window.__SHELL_INTERNALS__.invoke('plugin:fs|write_file', new TextEncoder().encode('x'),
         { headers: { path: encodeURIComponent(pipe) } }).then((ok) => ({ ok }), (error) => ({ error: String(error) }));
       Promise.all(Array.from({ length: 10 }, write)).then(done);`,
      pipe,
    );
    const refused = { error: `failed to open file at path: ${pipe} with error: No such device or address` };
    assert.deepEqual(answers, Array(10).fill(refused));
    const db = 'sqlite:e2e-after-pipe.db';
    assert.deepEqual(await invoke(driver, 'plugin:sql|load', { db }), { ok: db });

    // Closing the window ends the process: no thread is left waiting on the pipe.
    const window = await findWindow(display);
    const pid = windowPid(display, window);
    assert.ok(pid > 0, 'the window names its process');
    const closer = closeWindow(display, window);
    assert.equal(closer.status, 0, closer.stderr);
    let running = true;
    for (let i = 0; i < 200 && running; i++) {
      const stat = fs.existsSync(`/proc/${pid}/stat`) ? fs.readFileSync(`/proc/${pid}/stat`, 'utf8') : '';
      running = stat !== '' && !/^\d+ \(.*\) Z/.test(stat);
      if (running) await sleep(100);
    }
    assert.equal(running, false, 'the program did not end after its window closed');
  });
});
