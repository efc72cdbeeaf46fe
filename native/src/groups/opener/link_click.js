// Hands link clicks that should leave the application to the system's default program:
// a primary-button click on a link whose target is "_blank", or a Ctrl- or Shift-click on any
// link, to an http, https, mailto or tel address.
(function () {
  const external = ['http:', 'https:', 'mailto:', 'tel:'];

  function nearestLink(event) {
    for (const node of event.composedPath()) {
      if (node && node.tagName === 'A') return node;
    }
    return null;
  }

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = nearestLink(event);
    if (!link || typeof link.href !== 'string' || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch (_) {
      return;
    }
    if (!external.includes(url.protocol)) return;
    event.preventDefault();
    window.__SHELL_INTERNALS__.invoke('plugin:opener|open_url', { url: url.toString() }).catch(function (error) {
      console.error('failed to open ' + url.toString() + ': ' + error);
    });
  });
})();
