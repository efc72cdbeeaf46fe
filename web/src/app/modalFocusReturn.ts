/**
 * Gives the keyboard focus back when a modal dialog closes and leaves it on nothing (the page
 * body): to the control that had it before the dialog took it or, when the dialog's action
 * removed that control (a cancelled visit's row, a screen drawn afresh after a reload), to the
 * control that now stands at its place in the Tab order, the next one in reading order (the
 * one before when it was the last). The
 * toolkit returns the focus only to dialog triggers it manages itself; the dialogs of this program
 * are opened from grid cells, buttons and screens' own state, and closing them used to drop the
 * focus so that the next Tab started again from the top of the page. A dialog that closes onto
 * another dialog is left alone, and any focus the user gives meanwhile ends the wait.
 * Thread: the page's one thread.
 */
const MODAL = '[aria-modal="true"]';
const TABBABLE =
  'a[href], button:not(:disabled), input:not(:disabled):not([type="hidden"]), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex="-1"])';

/** The page's controls outside dialogs that Tab reaches, in document order. */
function pageTabbables(doc: Document): HTMLElement[] {
  return [...doc.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (element) =>
      element.closest(MODAL) === null &&
      !element.hasAttribute('data-tabster-dummy') &&
      element.closest('[hidden]') === null,
  );
}

export function installModalFocusReturn(doc: Document = document): () => void {
  let opener: HTMLElement | null = null;
  // The opener's place among the page's controls when the dialog opened.
  let openerPlace = -1;
  let modalHadFocus = false;
  // The opener the focus went back to: a dialog's action may remove it only after the dialog
  // has closed (once a reload answers).
  let restored: HTMLElement | null = null;
  // The place whose control is to take the focus once the page has drawn it.
  let pendingPlace = -1;

  const onFocusin = (event: FocusEvent) => {
    const target = event.target;
    if (target instanceof Element && target.closest(MODAL) !== null) {
      if (!modalHadFocus) openerPlace = opener?.isConnected ? pageTabbables(doc).indexOf(opener) : -1;
      modalHadFocus = true;
      restored = null;
      pendingPlace = -1;
    } else if (target instanceof HTMLElement && target !== restored) {
      opener = target;
      modalHadFocus = false;
      restored = null;
      pendingPlace = -1;
    }
  };

  const focusLost = () => doc.activeElement === null || doc.activeElement === doc.body;

  const focusPendingPlace = () => {
    if (!focusLost()) {
      pendingPlace = -1;
      return;
    }
    // While a screen reloads, a spinner stands in its place: its controls are still to come.
    if (doc.querySelector('[role="progressbar"]') !== null) return;
    const controls = pageTabbables(doc);
    if (controls.length === 0) return;
    // The opener was the last control: the one before it takes the focus.
    const from = Math.min(pendingPlace, controls.length - 1);
    pendingPlace = -1;
    // The first from that place on that takes the focus (one not drawn cannot).
    for (const control of controls.slice(from)) {
      control.focus();
      if (doc.activeElement === control) return;
    }
  };

  const observer = new MutationObserver(() => {
    if (restored !== null && !restored.isConnected) {
      restored = null;
      pendingPlace = openerPlace;
    }
    if (pendingPlace >= 0) {
      focusPendingPlace();
      return;
    }
    if (!modalHadFocus || doc.querySelector(MODAL) !== null) return;
    modalHadFocus = false;
    if (!focusLost()) return;
    if (opener?.isConnected) {
      restored = opener;
      opener.focus();
    } else if (openerPlace >= 0) {
      pendingPlace = openerPlace;
      focusPendingPlace();
    }
  });

  doc.addEventListener('focusin', onFocusin, true);
  observer.observe(doc.body, { childList: true, subtree: true });
  return () => {
    doc.removeEventListener('focusin', onFocusin, true);
    observer.disconnect();
  };
}
