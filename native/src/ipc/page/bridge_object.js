// Creates the page's bridge object before any page script runs. Later bridge scripts add
// their members with defineProperty, so no member can be reassigned by the page.
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__SHELL_INTERNALS__')) return;
  const internals = {};
  Object.defineProperty(window, '__SHELL_INTERNALS__', { value: internals, enumerable: false });
  Object.defineProperty(internals, 'plugins', {
    value: Object.freeze({
      path: Object.freeze({ sep: __SANELO_PATH_SEPARATOR__, delimiter: __SANELO_PATH_DELIMITER__ }),
    }),
    enumerable: true,
  });
})();
