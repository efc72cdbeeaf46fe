/**
 * The web view keeps a date or time input's day, month and year parts in the input's own inner
 * tree and fires `focus` but never `focusin` when such an input takes the focus. The toolkit's
 * focus manager and React's `onFocus` both listen for `focusin`, so a dialog whose first field is
 * a date never learnt that it holds the focus: it kept the page behind it reachable by Tab and
 * its own content hidden from assistive technology. This delivers the missing `focusin`, once,
 * after the `focus` event of such an input, unless the web view has sent one itself by then.
 *
 * Inside a dialog, Tab and Shift+Tab on such an input are left to the web view, which steps
 * through the input's parts: the focus manager cannot see the parts and would jump from any of
 * them straight past the input. Should the web view's step leave the dialog, the focus goes round
 * to the dialog's other end, as the focus manager does for every other control.
 * Thread: the page's one thread.
 */
const PARTED_INPUT_TYPES = new Set(['date', 'time', 'datetime-local', 'month', 'week']);
const MODAL = '[aria-modal="true"]';
const TABBABLE =
  'a[href], button:not(:disabled), input:not(:disabled):not([type="hidden"]), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex="-1"])';

export function installDateInputFocusin(win: typeof globalThis & Window = window): () => void {
  let waiting: HTMLInputElement | null = null;
  // A Tab the web view is carrying out from a parted input inside a dialog.
  let stepping: { dialog: Element; backward: boolean } | null = null;

  const isPartedInput = (target: EventTarget | null): target is HTMLInputElement =>
    target instanceof win.HTMLInputElement && PARTED_INPUT_TYPES.has(target.type);

  const onKeydown = (event: KeyboardEvent) => {
    stepping = null;
    const input = win.document.activeElement;
    if (event.key !== 'Tab' || event.ctrlKey || event.altKey || !isPartedInput(input)) return;
    const dialog = input.closest(MODAL);
    if (dialog === null) return;
    stepping = { dialog, backward: event.shiftKey };
    // Registered before the toolkit's own listener: it never sees this Tab.
    event.stopImmediatePropagation();
  };

  const goRound = (target: EventTarget | null) => {
    if (stepping === null) return;
    const { dialog, backward } = stepping;
    stepping = null;
    if (target instanceof win.Element && dialog.contains(target) && !target.hasAttribute('data-tabster-dummy')) return;
    const controls = [...dialog.querySelectorAll<HTMLElement>(TABBABLE)].filter(
      (control) => !control.hasAttribute('data-tabster-dummy') && control.getClientRects().length > 0,
    );
    (backward ? controls[controls.length - 1] : controls[0])?.focus();
  };

  const onFocusin = (event: FocusEvent) => {
    if (event.target === waiting) waiting = null;
    goRound(event.target);
  };
  const onFocus = (event: FocusEvent) => {
    const input = event.target;
    if (!isPartedInput(input)) return;
    goRound(input);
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

  win.addEventListener('keydown', onKeydown, true);
  win.addEventListener('focusin', onFocusin, true);
  win.addEventListener('focus', onFocus, true);
  return () => {
    win.removeEventListener('keydown', onKeydown, true);
    win.removeEventListener('focusin', onFocusin, true);
    win.removeEventListener('focus', onFocus, true);
  };
}
