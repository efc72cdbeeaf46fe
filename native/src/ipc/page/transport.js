// Carries call messages to the shell: a POST to the bridge scheme while that works, else the
// page-to-host message channel for the rest of the page's life. The invoke key lives only in
// this closure; the page functions it relies on are captured before any page script runs.
(function () {
  'use strict';
  const internals = window.__SHELL_INTERNALS__;
  const invokeKey = __SANELO_INVOKE_KEY__;
  const ipcBase = __SANELO_IPC_BASE__;
  const sendRequest = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const encodeCommand = encodeURIComponent;
  const warn = console.warn.bind(console);
  const ownHeaders = ['content-type', 'ipc-callback', 'ipc-error', 'ipc-invoke-key'];
  let postFailed = false;

  function messageHandler() {
    return window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  }
  const handler = messageHandler();

  // Values that JSON cannot carry as they are.
  function replacer(_key, value) {
    if (value instanceof Map) return Object.fromEntries(value);
    if (value instanceof Uint8Array) return Array.from(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (value !== null && typeof value === 'object' && typeof value.__SHELL_TO_IPC_KEY__ === 'function') {
      return value.__SHELL_TO_IPC_KEY__();
    }
    return value;
  }

  // The bytes of a raw payload (an ArrayBuffer, typed array or view), else null.
  function rawBytes(payload) {
    if (payload instanceof ArrayBuffer) return new Uint8Array(payload);
    if (ArrayBuffer.isView(payload)) return new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
    return null;
  }

  function readAnswer(response) {
    const type = (response.headers.get('Content-Type') || '').split(',')[0].trim();
    if (type === 'application/json') return response.json();
    if (type === 'text/plain') return response.text();
    return response.arrayBuffer();
  }

  function sendByPost(message) {
    const raw = rawBytes(message.payload);
    const headers = {};
    const callerHeaders = (message.options && message.options.headers) || {};
    for (const name of Object.keys(callerHeaders)) {
      if (!ownHeaders.includes(name.toLowerCase())) headers[name] = callerHeaders[name];
    }
    headers['Content-Type'] = raw ? 'application/octet-stream' : 'application/json';
    headers['Ipc-Callback'] = String(message.callback);
    headers['Ipc-Error'] = String(message.error);
    headers['Ipc-Invoke-Key'] = invokeKey;
    const body = raw || stringify(message.payload === undefined ? {} : message.payload, replacer);
    sendRequest(ipcBase + encodeCommand(message.cmd), { method: 'POST', body, headers }).then(
      (response) => {
        const id = response.headers.get('Ipc-Response') === 'ok' ? message.callback : message.error;
        return readAnswer(response).then(
          (value) => internals.runCallback(id, value),
          (error) => internals.runCallback(message.error, String(error)),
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
        options: Object.assign({}, message.options, { customProtocolIpcBlocked: true }),
        payload: raw ? Array.from(raw) : message.payload === undefined ? {} : message.payload,
        __SHELL_INVOKE_KEY__: invokeKey,
      },
      replacer,
    );
    (handler || messageHandler()).postMessage(text);
  }

  function postMessage(message) {
    if (postFailed) sendByMessage(message);
    else sendByPost(message);
  }

  Object.defineProperty(internals, 'postMessage', { value: postMessage, enumerable: true });
  Object.defineProperty(internals, 'ipc', { value: postMessage, enumerable: true });
})();
