// The bridge's page scripts in a bare JavaScript context with a stand-in fetch and message
// handler: serialisation, headers, answers, the fall-back transport and the call queue.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { gzipSync } from 'node:zlib';
import { webcrypto } from 'node:crypto';
import { fileURLToPath } from 'node:url';

const pageDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'page');
const KEY = 'Z85key.-:+=^!/*?&<>(';
const values = {
  __SANELO_PATH_SEPARATOR__: '/',
  __SANELO_PATH_DELIMITER__: ':',
  __SANELO_INVOKE_KEY__: KEY,
  __SANELO_IPC_BASE__: 'ipc://localhost/',
  __SANELO_WINDOW_LABEL__: 'main',
  __SANELO_WEBVIEW_LABEL__: 'main',
};
const script = (name) =>
  fs.readFileSync(path.join(pageDir, `${name}.js`), 'utf8').replace(/__SANELO_[A-Z_]+__/g, (p) => JSON.stringify(values[p]));

const tick = (ms = 0) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * A page: `answer(request)` returns a Response or throws (a failed POST). `scripts` names the
 * bridge scripts to run, in order.
 */
function page({ answer = () => jsonAnswer('ok', null), scripts = ['bridge_object', 'transport', 'labels', 'core'], handler = true } = {}) {
  const requests = [];
  const messages = [];
  const warnings = [];
  const context = {
    console: { warn: (...args) => warnings.push(args.join(' ')), error: () => {} },
    crypto: webcrypto,
    setTimeout,
    ReadableStream,
    ReadableStreamDefaultReader,
    DecompressionStream,
    TextDecoder,
    async fetch(url, init) {
      const request = { url, method: init.method, headers: init.headers, body: init.body, init };
      requests.push(request);
      return answer(request);
    },
    webkit: { messageHandlers: handler ? { ipc: { postMessage: (text) => messages.push(JSON.parse(text)) } } : {} },
  };
  context.window = context;
  vm.createContext(context);
  const run = (name) => vm.runInContext(script(name), context);
  scripts.forEach(run);
  return { context, requests, messages, warnings, run, eval: (code) => vm.runInContext(code, context) };
}

function jsonAnswer(kind, value) {
  return new Response(JSON.stringify(value), { headers: { 'Ipc-Response': kind, 'Content-Type': 'application/json' } });
}

test('a call is a POST with the caller\'s headers, its own headers and a JSON body with the replacements', async () => {
  const p = page({ answer: () => jsonAnswer('ok', 'done') });
  const answer = await p.eval(`
    const channel = { id: 7, __SHELL_TO_IPC_KEY__() { return '__CHANNEL__:' + this.id; } };
    __SHELL_INTERNALS__.invoke('plugin:fs|write_file', {
      map: new Map([['a', 1]]), bytes: new Uint8Array([1, 2]), buffer: new Uint8Array([3]).buffer,
      nested: [{ onEvent: channel }],
    }, { headers: { path: '/tmp/x', 'content-type': 'text/evil', 'IPC-INVOKE-KEY': 'forged' } });`);
  assert.equal(answer, 'done');
  const [request] = p.requests;
  assert.equal(request.url, 'ipc://localhost/plugin%3Afs%7Cwrite_file');
  assert.equal(request.method, 'POST');
  const { 'Ipc-Callback': callback, 'Ipc-Error': error, ...rest } = request.headers;
  assert.match(callback, /^\d+$/);
  assert.match(error, /^\d+$/);
  assert.notEqual(callback, error);
  assert.deepEqual(rest, { path: '/tmp/x', 'Content-Type': 'application/json', 'Ipc-Invoke-Key': KEY });
  assert.deepEqual(JSON.parse(request.body), {
    map: { a: 1 }, bytes: [1, 2], buffer: [3], nested: [{ onEvent: '__CHANNEL__:7' }],
  });
  assert.equal(p.context.__SHELL_INTERNALS__.callbacks.size, 0, 'both once-callbacks are gone');
});

test('replaced values are found at any depth of otherwise plain data; plain data is sent as JSON writes it', async () => {
  const cases = [
    ['{ db: "sqlite:x.db", query: "SELECT $1", values: [1, "ë ç", null, true, 2.5] }',
      { db: 'sqlite:x.db', query: 'SELECT $1', values: [1, 'ë ç', null, true, 2.5] }],
    ['{ values: [1, { deep: [new Map([["k", 2]])] }] }', { values: [1, { deep: [{ k: 2 }] }] }],
    ['{ a: [[[new Uint8Array([1, 2]).buffer]]] }', { a: [[[[1, 2]]]] }],
    ['{ when: { toJSON() { return new Map([["x", 1]]); } } }', { when: { x: 1 } }],
    ['{ a: [[[[[[[[[[new Map([["ten", 10]])]]]]]]]]]] }', { a: [[[[[[[[[[{ ten: 10 }]]]]]]]]]] }],
    ['Object.assign(Object.create(null), { n: 1, list: [] })', { n: 1, list: [] }],
  ];
  for (const [payload, sent] of cases) {
    const p = page();
    await p.eval(`__SHELL_INTERNALS__.invoke('plugin:sql|select', ${payload})`);
    assert.deepEqual(JSON.parse(p.requests[0].body), sent, payload);
  }
});

test('a raw payload is sent as its bytes only', async () => {
  const p = page();
  await p.eval(`__SHELL_INTERNALS__.invoke('plugin:fs|write_file', new Uint8Array([9, 1, 2, 3, 9]).subarray(1, 4))`);
  const [request] = p.requests;
  assert.equal(request.headers['Content-Type'], 'application/octet-stream');
  assert.deepEqual(Array.from(request.body), [1, 2, 3]);
});

test('answers are read by their content type and settle the matching callback', async () => {
  // A large answer comes gzip-compressed and reads exactly as its JSON text would.
  const large = [{ id: 1, name: 'Ana \u00eb "č"\n', none: null, real: 1.5, blob: [0, 255] }, ...Array(3000).fill('x'.repeat(30))];
  const answers = [
    jsonAnswer('ok', { rows: 1 }),
    new Response(gzipSync(JSON.stringify(large)), {
      headers: { 'Ipc-Response': 'ok', 'Content-Type': 'application/json', 'Content-Encoding': 'gzip' },
    }),
    jsonAnswer('error', 'Command nothing not found'),
    new Response('missing Origin header', { status: 500, headers: { 'Content-Type': 'text/plain' } }),
    new Response(new Uint8Array([5, 6]), { headers: { 'Ipc-Response': 'ok', 'Content-Type': 'application/octet-stream' } }),
  ];
  const p = page({ answer: () => answers.shift() });
  // Answers are made plain data inside the page, as objects of the page's realm.
  const settle = (call) =>
    p.eval(`${call}.then((ok) => ({ ok: Object.prototype.toString.call(ok) === '[object ArrayBuffer]' ? { bytes: Array.from(new Uint8Array(ok)) } : ok }),
                         (error) => ({ error })).then((result) => JSON.stringify(result))`).then(JSON.parse);
  assert.deepEqual(await settle(`__SHELL_INTERNALS__.invoke('a')`), { ok: { rows: 1 } });
  assert.deepEqual(await settle(`__SHELL_INTERNALS__.invoke('large')`), { ok: large });
  assert.deepEqual(await settle(`__SHELL_INTERNALS__.invoke('b')`), { error: 'Command nothing not found' });
  assert.deepEqual(await settle(`__SHELL_INTERNALS__.invoke('c')`), { error: 'missing Origin header' });
  assert.deepEqual(await settle(`__SHELL_INTERNALS__.invoke('d')`), { ok: { bytes: [5, 6] } });
});

test('a streamed answer reads as its rows, and one that failed midway rejects with its error, never as the rows', async () => {
  const rows = Array.from({ length: 400 }, (_, i) => ({ id: i, name: `Ana \u00eb "č" ${i}\n`, none: null, real: i + 0.5 }));
  // As the shell streams it: a line feed before every batch of rows but the first.
  const lines = [];
  for (let i = 0; i < rows.length; i += 25) lines.push((i === 0 ? '[' : ',') + rows.slice(i, i + 25).map((row) => JSON.stringify(row)).join(','));
  const streamed = (ending) => {
    // Delivered in small pieces, so that lines are cut anywhere between the pieces.
    const packed = gzipSync(lines.join('\n') + ending);
    let at = 0;
    const body = new ReadableStream({
      pull(controller) {
        if (at >= packed.length) controller.close();
        else controller.enqueue(packed.subarray(at, (at += 97)));
      },
    });
    return new Response(body, { headers: { 'Ipc-Response': 'ok', 'Content-Type': 'application/json', 'Content-Encoding': 'gzip' } });
  };
  const error = 'error returned from database: (code: 1) malformed JSON';
  const answers = [streamed('\n]'), streamed('\n' + JSON.stringify(error)), streamed('')];
  const p = page({ answer: () => answers.shift() });
  const settle = (call) => p.eval(`${call}.then((ok) => ({ ok }), (error) => ({ error })).then((result) => JSON.stringify(result))`).then(JSON.parse);
  assert.deepEqual(await settle(`__SHELL_INTERNALS__.invoke('whole')`), { ok: rows });
  assert.deepEqual(await settle(`__SHELL_INTERNALS__.invoke('failed')`), { error });
  // A body cut short, without its last line, is an error too.
  assert.ok('error' in (await settle(`__SHELL_INTERNALS__.invoke('cut')`)));
});

test('a failed POST warns once and every call from then on is a page-to-host message', async () => {
  const p = page({ answer: () => { throw new TypeError('Load failed'); } });
  p.eval(`__SHELL_INTERNALS__.invoke('greet', { name: 'Ana' }, { headers: { path: '/x' } })`);
  await tick();
  p.eval(`__SHELL_INTERNALS__.invoke('plugin:fs|write_file', new Uint8Array([1, 2]))`);
  await tick();
  assert.equal(p.requests.length, 1, 'only the first call tried a POST');
  assert.equal(p.warnings.length, 1);
  assert.match(p.warnings[0], /page-to-host messages are used from now on/);
  assert.equal(p.messages.length, 2);
  const [first, second] = p.messages;
  assert.deepEqual(
    { cmd: first.cmd, options: first.options, payload: first.payload, key: first.__SHELL_INVOKE_KEY__ },
    { cmd: 'greet', options: { headers: { path: '/x' }, customProtocolIpcBlocked: true }, payload: { name: 'Ana' }, key: KEY },
  );
  assert.equal(typeof first.callback, 'number');
  assert.deepEqual(second.payload, [1, 2]);

  // The shell answers a message by running script in the page.
  const answered = p.eval(`__SHELL_INTERNALS__.invoke('greet', { name: 'Bo' })`);
  await tick();
  const third = p.messages[2];
  p.eval(`window.__SHELL_INTERNALS__.runCallback(${third.callback}, "Hello, Bo!")`);
  assert.equal(await answered, 'Hello, Bo!');
});

test('without a message channel at start, a call whose POST fails is rejected, not left pending', async () => {
  const p = page({ answer: () => { throw new TypeError('Load failed'); }, handler: false });
  // A handler that appears later is the page's own and is never used.
  p.eval(`window.webkit.messageHandlers.ipc = { postMessage: () => { throw new Error('used'); } }`);
  const settled = await p.eval(`__SHELL_INTERNALS__.invoke('greet', { name: 'Ana' }).then(() => 'resolved', (e) => String(e))`);
  assert.equal(settled, 'the page-to-host message channel is not available');
});

test('calls made before the transport exists wait and go out in call order', async () => {
  const p = page({ scripts: ['bridge_object', 'labels', 'core'] });
  p.eval(`['one', 'two', 'three'].forEach((cmd) => __SHELL_INTERNALS__.invoke(cmd))`);
  await tick(120);
  assert.equal(p.requests.length, 0);
  p.run('transport');
  await tick(120);
  assert.deepEqual(p.requests.map((r) => r.url), ['one', 'two', 'three'].map((c) => 'ipc://localhost/' + c));
  p.eval(`__SHELL_INTERNALS__.invoke('four')`);
  await tick();
  assert.equal(p.requests.at(-1).url, 'ipc://localhost/four');
});

test('the bridge object: fixed members, callbacks, labels, paths; the key is in no member', async () => {
  const p = page();
  const internals = p.context.__SHELL_INTERNALS__;
  p.eval(`__SHELL_INTERNALS__.invoke = () => 'replaced'; window.__SHELL_INTERNALS__ = {};`);
  assert.notEqual(p.context.__SHELL_INTERNALS__.invoke(), 'replaced');
  assert.equal(p.context.__SHELL_INTERNALS__, internals);

  assert.deepEqual(JSON.parse(JSON.stringify(internals.metadata)), { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } });
  assert.deepEqual({ ...internals.plugins.path }, { sep: '/', delimiter: ':' });
  assert.equal(internals.convertFileSrc('/tmp/a b.pdf'), 'asset://localhost/%2Ftmp%2Fa%20b.pdf');
  assert.equal(internals.convertFileSrc('/x', 'shell'), 'shell://localhost/%2Fx');

  const seen = [];
  const once = internals.transformCallback((data) => seen.push(['once', data]), true);
  const kept = internals.transformCallback((data) => seen.push(['kept', data]));
  internals.runCallback(once, 1);
  internals.runCallback(once, 2);
  internals.runCallback(kept, 3);
  internals.runCallback(String(kept), 4);
  internals.unregisterCallback(kept);
  internals.runCallback(kept, 5);
  assert.deepEqual(seen, [['once', 1], ['kept', 3], ['kept', 4]]);
  assert.equal(p.warnings.filter((w) => /was not found/.test(w)).length, 2);

  for (const name of Object.keys(internals)) {
    const member = internals[name];
    const text = typeof member === 'function' ? member.toString() : JSON.stringify(member) ?? '';
    assert.ok(!text.includes(KEY), `${name} exposes the key`);
  }
});

test('a hostile page learns nothing of the key: prototype setters and getters, replaced built-ins', async () => {
  const p = page({ answer: () => { throw new TypeError('Load failed'); } });
  // Installed after the bridge scripts, as a page's own script would be.
  p.eval(`
    window.seen = [];
    const record = (what) => (value) => { window.seen.push(what + ':' + String(value)); };
    const spy = (name) => ({ configurable: true, get() { window.seen.push('get ' + name + ':' + JSON.stringify(this)); },
                             set: record('set ' + name) });
    for (const name of ['Ipc-Invoke-Key', 'Content-Type', 'cache', 'signal', 'headers', 'window', 'toJSON',
                        '__SHELL_INVOKE_KEY__', 'customProtocolIpcBlocked']) {
      Object.defineProperty(Object.prototype, name, spy(name));
    }
    Object.defineProperty(Object.prototype, Symbol.iterator, spy('iterator'));
    for (const type of [Map, Uint8Array, ArrayBuffer, Object, Array, String]) {
      Object.defineProperty(type, Symbol.hasInstance, { value: (v) => { window.seen.push('instanceof:' + String(v)); return false; } });
    }
    String.prototype.slice = function () { window.seen.push('slice:' + this); return ''; };
    Function.prototype.call = function () { window.seen.push('call'); };
    Function.prototype.bind = function () { window.seen.push('bind'); };
    JSON.stringify = (v) => { window.seen.push('stringify:' + v); return '{}'; };
    Object.keys = (o) => { window.seen.push('keys'); return []; };
    Object.assign = (...args) => { window.seen.push('assign'); return {}; };
    window.Map = function () {}; window.String = (v) => { window.seen.push('String:' + v); return '' + v; };
    const handler = window.webkit.messageHandlers.ipc;
    handler.postMessage = (text) => window.seen.push('postMessage:' + text);
  `);
  // The first call fails its POST and goes again as a message; the second is a message at once.
  p.eval(`__SHELL_INTERNALS__.invoke('greet', { name: 'Ana', tags: new Map([['a', 1]]) }, { headers: { path: '/x' } })`);
  await tick();
  p.eval(`__SHELL_INTERNALS__.invoke('plugin:fs|write_file', new Uint8Array([1, 2]))`);
  await tick();

  const seen = p.context.seen;
  assert.ok(seen.every((entry) => !entry.includes(KEY)), `the key leaked: ${seen.find((e) => e.includes(KEY))}`);
  const [request] = p.requests;
  assert.equal(request.headers['Ipc-Invoke-Key'], KEY);
  assert.equal(Object.getPrototypeOf(request.headers), null, 'the headers object has no prototype');
  assert.equal(Object.getPrototypeOf(request.init), null, 'the request options have no prototype');
  // The messages still reached the shell whole, through the handler captured at start.
  assert.deepEqual(p.messages.map((m) => [m.cmd, m.__SHELL_INVOKE_KEY__]), [['greet', KEY], ['plugin:fs|write_file', KEY]]);
  assert.deepEqual(p.messages[1].payload, [1, 2]);
});
