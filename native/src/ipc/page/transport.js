// Carries call messages to the shell: a POST to the bridge scheme while that works, else the
// page-to-host message channel for the rest of the page's life.
// The invoke key lives only in this closure and must never reach an object or function the
// page can reach. So every built-in on its way out is captured here, before any page script
// runs (a page may later replace globals, prototype members and constructors' own
// properties); the objects that hold it have no prototype, so no setter or getter a page puts
// on Object.prototype runs on them; and no value handed to page-reachable code (a replacer,
// toJSON, Symbol.hasInstance) ever holds it.
(function () {
  'use strict';
  const internals = window.__SHELL_INTERNALS__;
  const invokeKey = __SANELO_INVOKE_KEY__;
  const ipcBase = __SANELO_IPC_BASE__;
  const sendRequest = window.fetch.bind(window);
  const stringify = JSON.stringify;
  // The key as the last member of a message's JSON text, written while JSON is still the
  // browser's own.
  const keyMember = ',"__SHELL_INVOKE_KEY__":' + stringify(invokeKey) + '}';
  const encodeCommand = encodeURIComponent;
  const toText = String;
  const sliceText = Function.prototype.call.bind(String.prototype.slice);
  const lastIndexOf = Function.prototype.call.bind(String.prototype.lastIndexOf);
  const keysOf = Object.keys;
  const assign = Object.assign;
  const fromEntries = Object.fromEntries;
  const arrayFrom = Array.from;
  const isView = ArrayBuffer.isView;
  const isArray = Array.isArray;
  const prototypeOf = Object.getPrototypeOf;
  const objectPrototype = Object.prototype;
  const arrayPrototype = Array.prototype;
  const MapType = Map;
  const BytesType = Uint8Array;
  const BufferType = ArrayBuffer;
  const warn = console.warn.bind(console);
  const parseJson = JSON.parse;
  const Gunzip = DecompressionStream;
  const TextDecoderType = TextDecoder;
  const callOf = (method) => Function.prototype.call.bind(method);
  const pipeThrough = callOf(ReadableStream.prototype.pipeThrough);
  const getReader = callOf(ReadableStream.prototype.getReader);
  const readChunk = callOf(ReadableStreamDefaultReader.prototype.read);
  const decodeChunk = callOf(TextDecoder.prototype.decode);
  const ownHeaders = ['content-type', 'ipc-callback', 'ipc-error', 'ipc-invoke-key'];
  let postFailed = false;

  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  const postToHost = handler ? handler.postMessage.bind(handler) : null;

  // Values that JSON cannot carry as they are. It only ever sees the payload.
  function replacer(_key, value) {
    if (value instanceof MapType) return fromEntries(value);
    if (value instanceof BytesType) return arrayFrom(value);
    if (value instanceof BufferType) return arrayFrom(new BytesType(value));
    if (value !== null && typeof value === 'object' && typeof value.__SHELL_TO_IPC_KEY__ === 'function') {
      return value.__SHELL_TO_IPC_KEY__();
    }
    return value;
  }

  // Whether JSON writes `value` exactly as it would with the replacer: primitives, and plain
  // arrays and objects of them that carry no JSON form of their own. The browser writes such
  // values far faster without a replacer; anything else, or anything nested deeper than a
  // payload ever is, takes the replacer.
  function plainData(value, depth) {
    if (value === null || typeof value !== 'object') return true;
    if (depth > 8 || typeof value.toJSON === 'function' || typeof value.__SHELL_TO_IPC_KEY__ === 'function') {
      return false;
    }
    if (isArray(value)) {
      if (prototypeOf(value) !== arrayPrototype) return false;
      for (let i = 0; i < value.length; i++) if (!plainData(value[i], depth + 1)) return false;
      return true;
    }
    const prototype = prototypeOf(value);
    if (prototype !== objectPrototype && prototype !== null) return false;
    const names = keysOf(value);
    for (let i = 0; i < names.length; i++) if (!plainData(value[names[i]], depth + 1)) return false;
    return true;
  }

  function payloadText(payload) {
    const value = payload === undefined ? {} : payload;
    return plainData(value, 0) ? stringify(value) : stringify(value, replacer);
  }

  // The bytes of a raw payload (an ArrayBuffer, typed array or view), else null.
  function rawBytes(payload) {
    if (payload instanceof BufferType) return new BytesType(payload);
    if (isView(payload)) return new BytesType(payload.buffer, payload.byteOffset, payload.byteLength);
    return null;
  }

  // Appends the elements of the JSON array text `text` to `rows`.
  function appendRows(rows, text) {
    const parsed = parseJson(text);
    const start = rows.length;
    for (let i = 0; i < parsed.length; i++) rows[start + i] = parsed[i];
  }

  // Unpacks while the body arrives and decodes each unpacked piece as it comes; the web view's
  // own reading of a page-made stream (new Response(stream).json()) takes far longer.
  // A large answer is streamed: the shell writes it while it still reads its rows, with a line
  // feed between some of the array's elements (compact JSON holds no other). The rows up to
  // the last line feed that has come are parsed at once, while the rest is on its way. The
  // last line is the closing bracket, or, when the statement failed midway, the error as a
  // JSON string, which rejects the call with that text.
  async function readGzipJson(response) {
    const reader = getReader(pipeThrough(response.body, new Gunzip('gzip')));
    const decoder = new TextDecoderType();
    let text = '';
    let rows = null;
    for (;;) {
      const { done, value } = await readChunk(reader);
      if (done) break;
      text += decodeChunk(decoder, value, { stream: true });
      const cut = lastIndexOf(text, '\n');
      if (cut < 0) continue;
      if (rows === null) {
        rows = [];
        appendRows(rows, sliceText(text, 0, cut) + ']');
      } else {
        // The lines after the first start with the comma between two rows.
        appendRows(rows, '[' + sliceText(text, 1, cut) + ']');
      }
      text = sliceText(text, cut + 1);
    }
    text += decodeChunk(decoder);
    if (rows === null) return parseJson(text);
    if (text === ']') return rows;
    throw parseJson(text);
  }

  function readAnswer(response) {
    const type = (response.headers.get('Content-Type') || '').split(',')[0].trim();
    // The shell compresses a large JSON answer: the web view hands a body over in small
    // pieces at a fixed cost each, so the text crosses in far fewer of them.
    if (type === 'application/json' && response.headers.get('Content-Encoding') === 'gzip') return readGzipJson(response);
    if (type === 'application/json') return response.json();
    if (type === 'text/plain') return response.text();
    return response.arrayBuffer();
  }

  function sendByPost(message) {
    const raw = rawBytes(message.payload);
    const body = raw || payloadText(message.payload);
    const headers = { __proto__: null };
    const callerHeaders = (message.options && message.options.headers) || {};
    const names = keysOf(callerHeaders);
    for (let i = 0; i < names.length; i++) {
      const name = names[i];
      if (!ownHeaders.includes(name.toLowerCase())) headers[name] = toText(callerHeaders[name]);
    }
    headers['Content-Type'] = raw ? 'application/octet-stream' : 'application/json';
    headers['Ipc-Callback'] = toText(message.callback);
    headers['Ipc-Error'] = toText(message.error);
    headers['Ipc-Invoke-Key'] = invokeKey;
    const init = { __proto__: null, method: 'POST', body, headers };
    sendRequest(ipcBase + encodeCommand(message.cmd), init).then(
      (response) => {
        const id = response.headers.get('Ipc-Response') === 'ok' ? message.callback : message.error;
        return readAnswer(response).then(
          (value) => internals.runCallback(id, value),
          (error) => internals.runCallback(message.error, toText(error)),
        );
      },
      () => {
        warn('the custom-protocol IPC transport failed; page-to-host messages are used from now on');
        postFailed = true;
        sendByMessage(message);
      },
    );
  }

  function sendByMessage(message) {
    const raw = rawBytes(message.payload);
    const text = stringify(
      {
        cmd: message.cmd,
        callback: message.callback,
        error: message.error,
        options: assign({}, message.options, { customProtocolIpcBlocked: true }),
        payload: raw ? arrayFrom(raw) : message.payload === undefined ? {} : message.payload,
      },
      replacer,
    );
    // The text is an object's JSON, ending with its closing brace; joining primitive strings
    // runs no page code.
    if (postToHost) postToHost(sliceText(text, 0, -1) + keyMember);
    else internals.runCallback(message.error, 'the page-to-host message channel is not available');
  }

  function postMessage(message) {
    if (postFailed) sendByMessage(message);
    else sendByPost(message);
  }

  Object.defineProperty(internals, 'postMessage', { value: postMessage, enumerable: true });
  Object.defineProperty(internals, 'ipc', { value: postMessage, enumerable: true });
})();
