/**
 * The web view fires `focus` but never `focusin` when a date or time input takes the focus (its
 * day, month and year parts live in the input's own inner tree). The toolkit's focus manager and
 * React's `onFocus` both listen for `focusin`, so a dialog whose first field is a date never
 * learnt that it holds the focus: it kept the page behind it reachable by Tab and its own content
 * hidden from assistive technology. This delivers the missing `focusin`, once, after the `focus`
 * event of such an input, unless the web view has sent one itself by then.
 * Thread: the page's one thread.
 */
const PARTED_INPUT_TYPES = new Set(['date', 'time', 'datetime-local', 'month', 'week']);

export function installDateInputFocusin(win: typeof globalThis & Window = window): () => void {
  let waiting: HTMLInputElement | null = null;

  const onFocusin = (event: FocusEvent) => {
    if (event.target === waiting) waiting = null;
  };
  const onFocus = (event: FocusEvent) => {
    const input = event.target;
    if (!(input instanceof win.HTMLInputElement) || !PARTED_INPUT_TYPES.has(input.type)) return;
    waiting = input;
    const relatedTarget = event.relatedTarget;
    win.setTimeout(() => {
      if (waiting !== input) return;
      waiting = null;
      if (win.document.activeElement === input) {
        input.dispatchEvent(new win.FocusEvent('focusin', { bubbles: true, composed: true, relatedTarget }));
      }
    }, 0);
  };

  win.addEventListener('focusin', onFocusin, true);
  win.addEventListener('focus', onFocus, true);
  return () => {
    win.removeEventListener('focusin', onFocusin, true);
    win.removeEventListener('focus', onFocus, true);
  };
}
