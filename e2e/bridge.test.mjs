// The bridge in the real program: answers and error texts, the access check, the invoke key,
// call order, the fall-back transport, and channels.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { invoke, withApp } from './harness.mjs';

const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures');

/** Runs `body` (the text of an async function body) in the page and returns its result. */
function inPage(driver, body, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
       .then(done, (error) => done({ thrown: String(error) }));`,
    ...args,
  );
}

/** Serves the fixture pages from loopback: an origin the shell does not serve. */
async function serveFixtures() {
  const server = http.createServer((request, response) => {
    const file = path.join(fixtures, path.basename(new URL(request.url, 'http://x').pathname));
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

// Registers a page callback that records what a channel delivers, runs `test_channel` with
// it and waits until the end message and every message before it have arrived.
const channelRun = `
  const [messages] = args;
  const shell = window.__SHELL_INTERNALS__;
  const deliveries = [];
  let ended;
  const finished = new Promise((resolve) => { ended = resolve; });
  let endIndex = -1;
  const id = shell.transformCallback((delivery) => {
    deliveries.push(delivery);
    if (delivery.end) endIndex = delivery.index;
    if (endIndex >= 0 && deliveries.length === endIndex + 1) ended();
  });
  const onEvent = { __SHELL_TO_IPC_KEY__: () => '__CHANNEL__:' + id };
  const answer = await shell.invoke('test_channel', { onEvent, messages: messages ?? [
    'first', new Map([['second', 2]]), new Uint8Array([3, 4]),
  ] });
  await Promise.race([finished, new Promise((resolve) => setTimeout(resolve, 10000))]);
  shell.unregisterCallback(id);
  return { answer, deliveries };`;

test('greet answers with the name, and without it the argument error', async (t) => {
  await withApp(t, async ({ driver }) => {
    const greeted = await invoke(driver, 'greet', { name: 'Ana' });
    assert.match(greeted.ok, /Ana/);
    assert.deepEqual(await invoke(driver, 'greet', {}), {
      error: 'invalid args `name` for command `greet`: command greet missing required key name',
    });
  });
});

test('unknown and refused commands get their texts; malformed requests are readable errors', async (t) => {
  await withApp(t, async ({ driver }) => {
    assert.deepEqual(await invoke(driver, 'nothing'), { error: 'Command nothing not found' });
    // Had the SQL group seen it, it would answer "Command drop_everything not found".
    assert.deepEqual(await invoke(driver, 'plugin:sql|drop_everything'), {
      error: 'Command plugin:sql|drop_everything not allowed by ACL',
    });
    assert.deepEqual(await invoke(driver, 'plugin:tray|new'), { error: 'plugin tray not found' });
    assert.deepEqual(await invoke(driver, 'plugin:window|title'), { error: 'Command title not found' });
    assert.deepEqual(await invoke(driver, 'plugin:resources|close', { rid: 99 }), { error: 'no resource with id 99' });

    const bare = await inPage(driver, `
      const response = await fetch('ipc://localhost/greet', { method: 'POST', body: '{}' });
      return [response.status, response.headers.get('Content-Type'), await response.text()];`);
    assert.deepEqual(bare, [500, 'text/plain', 'missing Ipc-Invoke-Key header']);
  });
});

test('a call with a wrong invoke key gets no answer and has no effect', async (t) => {
  await withApp(t, async ({ driver }) => {
    const result = await inPage(driver, `
      const shell = window.__SHELL_INTERNALS__;
      const before = await shell.invoke('test_sequence');
      const headers = { 'Ipc-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA', 'Ipc-Callback': '1', 'Ipc-Error': '2',
                        'Content-Type': 'application/json' };
      const post = fetch('ipc://localhost/test_sequence', { method: 'POST', body: '{}', headers })
        .then((response) => 'answered ' + response.status, (error) => 'failed ' + error);
      let messageAnswered = false;
      const callback = shell.transformCallback(() => { messageAnswered = true; });
      window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({
        cmd: 'test_sequence', callback, error: callback, payload: {}, __SHELL_INVOKE_KEY__: 'wrong' }));
      const raced = await Promise.race([post, new Promise((resolve) => setTimeout(() => resolve('pending'), 1500))]);
      const after = await shell.invoke('test_sequence');
      return { raced, messageAnswered, before, after };`);
    assert.equal(result.raced, 'pending');
    assert.equal(result.messageAnswered, false);
    assert.equal(result.after, result.before + 1, 'neither dropped call ran');
  });
});

test('calls made as the page starts arrive in order; a foreign page runs no plugin command', async (t) => {
  const server = await serveFixtures();
  try {
    await withApp(t, async ({ driver }) => {
      await driver.get(`${server.origin}/early-calls.html`);
      const result = await inPage(driver, 'return { early: await window.earlyCalls, plugin: await window.pluginCall };');
      const first = result.early[0].arrival;
      assert.deepEqual(result.early, [1, 2, 3, 4, 5].map((call, i) => ({ call, arrival: first + i })));
      assert.deepEqual(result.plugin, { error: 'Command plugin:path|resolve_directory not allowed by ACL' });
    });
  } finally {
    server.close();
  }
});

test('a failed POST switches the page to the message channel for good, and calls still answer', async (t) => {
  await withApp(t, async ({ driver }) => {
    // Which transport carried each call is the page-script unit tests' business: the page
    // cannot watch the message channel any more.
    const result = await inPage(driver, `
      const shell = window.__SHELL_INTERNALS__;
      const failed = await shell.invoke('greet', { name: 'Ana' }, { headers: { 'Sanelo-Test-Fail-Post': '1' } });
      const later = await shell.invoke('greet', { name: 'Bo' });
      const error = await shell.invoke('nothing').catch((text) => text);
      return { failed, later, error };`);
    assert.match(result.failed, /Ana/);
    assert.match(result.later, /Bo/);
    assert.equal(result.error, 'Command nothing not found');

    const channel = await inPage(driver, channelRun, ['a', 'x'.repeat(10000), 'b']);
    assert.deepEqual(channel.deliveries.map((d) => d.index).sort(), [0, 1, 2, 3]);
    assert.equal(channel.deliveries.find((d) => d.index === 1)?.message?.length, 10000);
  });
});

test('a hostile page learns nothing of the invoke key, and a guessed key is dropped', async (t) => {
  await withApp(t, async ({ driver, stderr }) => {
    const result = await inPage(driver, `
      const shell = window.__SHELL_INTERNALS__;
      const texts = [];
      const note = (value) => {
        if (typeof value === 'string') texts.push(value);
        else if (value && typeof value === 'object') {
          for (const key of Reflect.ownKeys(value)) {
            const own = Object.getOwnPropertyDescriptor(value, key);
            if (own && 'value' in own && typeof own.value === 'string') texts.push(own.value);
            if (own && 'value' in own && own.value && typeof own.value === 'object') {
              for (const inner of Object.values(own.value)) if (typeof inner === 'string') texts.push(inner);
            }
          }
        }
      };
      // What a page can hook: setters and getters on Object.prototype (the key's own header
      // name, the request options fetch reads, the iterator the headers are checked for,
      // toJSON), instance checks, the global JSON, and the message handler's postMessage.
      const names = ['Ipc-Invoke-Key', '__SHELL_INVOKE_KEY__', 'cache', 'credentials', 'integrity', 'keepalive',
                     'mode', 'priority', 'redirect', 'referrer', 'referrerPolicy', 'signal', 'window', 'duplex', 'toJSON',
                     Symbol.iterator];
      for (const name of names) {
        Object.defineProperty(Object.prototype, name, {
          configurable: true,
          get() { note(this); return undefined; },
          set(value) { note(value); Object.defineProperty(this, name, { value, writable: true, enumerable: true, configurable: true }); },
        });
      }
      const types = [Map, Uint8Array, ArrayBuffer, Object];
      const isInstance = Function.prototype[Symbol.hasInstance];
      for (const type of types) {
        Object.defineProperty(type, Symbol.hasInstance, { configurable: true, value(v) { note(v); return isInstance.call(type, v); } });
      }
      const stringify = JSON.stringify;
      JSON.stringify = (value, replacer, space) => { note(value); return stringify(value, replacer, space); };
      const handler = window.webkit.messageHandlers.ipc;
      const forward = handler.postMessage.bind(handler);
      handler.postMessage = (text) => { note(text); return forward(text); };
      let answers;
      try {
        answers = [
          await shell.invoke('greet', { name: 'Ana', tags: new Map([['a', 1]]) }),
          // Its POST fails; it goes again as a page-to-host message.
          await shell.invoke('greet', { name: 'Bo', bytes: new Uint8Array([1]) }, { headers: { 'Sanelo-Test-Fail-Post': '1' } }),
        ];
      } finally {
        for (const name of names) delete Object.prototype[name];
        for (const type of types) delete type[Symbol.hasInstance];
        JSON.stringify = stringify;
        delete handler.postMessage;
      }
      // Every text of the key's length that a hook saw, also inside JSON texts, is tried as
      // the key: had one been it, the shell would answer.
      const candidates = new Set();
      const collect = (value) => {
        if (typeof value === 'string') {
          if (value.length === 20) candidates.add(value);
          if (value.startsWith('{')) { try { collect(JSON.parse(value)); } catch {} }
        } else if (value && typeof value === 'object') Object.values(value).forEach(collect);
      };
      texts.forEach(collect);
      const tryKey = (key) => Promise.race([
        fetch('ipc://localhost/test_sequence', { method: 'POST', body: '{}',
          headers: { 'Ipc-Invoke-Key': key, 'Ipc-Callback': '1', 'Ipc-Error': '2', 'Content-Type': 'application/json' } })
          .then(() => 'answered', () => 'failed'),
        new Promise((resolve) => setTimeout(() => resolve('dropped'), 1500)),
      ]);
      const leaked = [];
      for (const candidate of candidates) if ((await tryKey(candidate)) === 'answered') leaked.push(candidate);
      const guessed = await tryKey('AAAAAAAAAAAAAAAAAAAA');
      return { answers, hooked: texts.length, tried: candidates.size, leaked, guessed };`);
    assert.match(result.answers[0], /Ana/);
    assert.match(result.answers[1], /Bo/);
    assert.ok(result.hooked > 0, 'the hooks saw the calls');
    assert.deepEqual(result.leaked, [], 'a hook captured the key');
    assert.equal(result.guessed, 'dropped');
    const mismatches = stderr().split('\n').filter((line) => line.includes('invoke key mismatch'));
    assert.equal(mismatches.length, 1 + result.tried, stderr());
  }, { captureStderr: true });
});

test('arguments nested too deep are refused with the argument error, and the program carries on', async (t) => {
  await withApp(t, async ({ driver }) => {
    const result = await inPage(driver, `
      const shell = window.__SHELL_INTERNALS__;
      const settle = (call) => call.then((ok) => ({ ok }), (error) => ({ error: String(error) }));
      // [[1]] is nested 2 deep, { v: {} } too.
      const arrays = (depth) => { let value = 1; for (let i = 0; i < depth; i++) value = [value]; return value; };
      const objects = (depth) => { let value = {}; for (let i = 1; i < depth; i++) value = { v: value }; return value; };
      await shell.invoke('plugin:sql|load', { db: 'sqlite:deep.db' });
      const answers = {};
      // 30,000 is about as deep as the web view's own JSON writer goes with the transport's replacer.
      for (const depth of [10, 256, 257, 30000]) {
        answers[depth] = [
          // The bound value is written out as JSON text on the SQL worker.
          await settle(shell.invoke('plugin:sql|select',
            { db: 'sqlite:deep.db', query: 'SELECT length($1) AS n', values: [arrays(depth - 1)] })),
          await settle(shell.invoke('plugin:aptabase|track_event', { name: 'deep', props: objects(depth) })),
        ];
      }
      answers.after = await settle(shell.invoke('greet', { name: 'Ana' }));
      return answers;`);
    const refused = (argument, command) =>
      ({ error: `invalid args \`${argument}\` for command \`${command}\`: nested deeper than 256 levels` });
    assert.deepEqual(result[10], [{ ok: [{ n: 2 * 9 + 1 }] }, { ok: null }]);
    assert.deepEqual(result[256], [{ ok: [{ n: 2 * 255 + 1 }] }, { ok: null }]);
    for (const depth of [257, 30000]) {
      assert.deepEqual(result[depth], [refused('values', 'select'), refused('props', 'track_event')], `depth ${depth}`);
    }
    assert.match(result.after.ok, /Ana/);
  });
});

test('a channel of three messages arrives as 0, 1, 2 and the end', async (t) => {
  await withApp(t, async ({ driver }) => {
    const { answer, deliveries } = await inPage(driver, channelRun, null);
    assert.equal(answer, 3);
    assert.deepEqual(deliveries, [
      { message: 'first', index: 0 },
      { message: { second: 2 }, index: 1 },
      { message: [3, 4], index: 2 },
      { end: true, index: 3 },
    ]);
  });
});

test('a 10,000-byte channel message arrives through the parked-data fetch, in index order', async (t) => {
  await withApp(t, async ({ driver }) => {
    const big = 'z'.repeat(9998);
    const { deliveries } = await inPage(driver, channelRun, ['before', big, 'after']);
    const byIndex = [...deliveries].sort((a, b) => a.index - b.index);
    assert.ok(byIndex[1].message === big, 'the large message arrived whole under index 1');
    byIndex[1].message = 'big';
    assert.deepEqual(byIndex, [
      { message: 'before', index: 0 },
      { message: 'big', index: 1 },
      { message: 'after', index: 2 },
      { end: true, index: 3 },
    ]);
    // The large value comes back through one extra bridge request, after the small ones.
    assert.deepEqual(deliveries.map((d) => d.index), [0, 2, 3, 1]);
  });
});
