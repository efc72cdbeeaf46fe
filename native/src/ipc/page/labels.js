// The labels of the window and web view this page runs in.
(function () {
  'use strict';
  Object.defineProperty(window.__SHELL_INTERNALS__, 'metadata', {
    value: Object.freeze({
      currentWindow: Object.freeze({ label: __SANELO_WINDOW_LABEL__ }),
      currentWebview: Object.freeze({ label: __SANELO_WEBVIEW_LABEL__ }),
    }),
    enumerable: true,
  });
})();
