// The bridge's core operations: page callbacks and `invoke`.
(function () {
  'use strict';
  const internals = window.__SHELL_INTERNALS__;
  const callbacks = new Map();
  const randomValues = crypto.getRandomValues.bind(crypto);
  const warn = console.warn.bind(console);
  const waiting = [];
  let waitTimer = null;

  function define(name, value) {
    Object.defineProperty(internals, name, { value, enumerable: true });
  }

  // Ids are drawn from the random source a batch at a time, one 32-bit value per id: a call
  // to the source costs more than the few values it hands out.
  const drawn = new Uint32Array(64);
  let nextDrawn = drawn.length;

  function newCallbackId() {
    for (;;) {
      if (nextDrawn === drawn.length) {
        randomValues(drawn);
        nextDrawn = 0;
      }
      const id = drawn[nextDrawn++];
      if (!callbacks.has(id)) return id;
    }
  }

  function transformCallback(callback, once = false) {
    const id = newCallbackId();
    callbacks.set(id, (data) => {
      if (once) callbacks.delete(id);
      return callback && callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(Number(id));
  }

  function runCallback(id, data) {
    const callback = callbacks.get(Number(id));
    if (callback) callback(data);
    else warn(`callback id ${id} was not found; the page may have been reloaded while a command was still running`);
  }

  // Calls wait, in order, until the transport exists.
  function flushWaiting() {
    if (typeof internals.ipc !== 'function') {
      waitTimer = setTimeout(flushWaiting, 50);
      return;
    }
    waitTimer = null;
    while (waiting.length) internals.ipc(waiting.shift());
  }

  function send(message) {
    if (waiting.length === 0 && typeof internals.ipc === 'function') {
      internals.ipc(message);
      return;
    }
    waiting.push(message);
    if (waitTimer === null) waitTimer = setTimeout(flushWaiting, 50);
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((answer) => {
        resolve(answer);
        unregisterCallback(error);
      }, true);
      const error = transformCallback((failure) => {
        reject(failure);
        unregisterCallback(callback);
      }, true);
      send({ cmd, callback, error, payload, options });
    });
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return `${protocol}://localhost/${encodeURIComponent(filePath)}`;
  }

  define('callbacks', callbacks);
  define('transformCallback', transformCallback);
  define('unregisterCallback', unregisterCallback);
  define('runCallback', runCallback);
  define('invoke', invoke);
  define('convertFileSrc', convertFileSrc);
})();
