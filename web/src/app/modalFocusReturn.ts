/**
 * Gives the keyboard focus back to the control that had it before a modal dialog took it, when
 * the dialog closes and leaves the focus on nothing (the page body). The toolkit returns it only
 * to dialog triggers it manages itself; the dialogs of this program are opened from grid cells,
 * buttons and screens' own state, and closing them used to drop the focus so that the next Tab
 * started again from the top of the page. A dialog that closes onto another dialog, or whose
 * opener has gone from the page, is left alone.
 * Thread: the page's one thread.
 */
const MODAL = '[aria-modal="true"]';

export function installModalFocusReturn(doc: Document = document): () => void {
  let opener: HTMLElement | null = null;
  let modalHadFocus = false;

  const insideModal = (node: EventTarget | null) => node instanceof Element && node.closest(MODAL) !== null;

  const onFocusin = (event: FocusEvent) => {
    if (insideModal(event.target)) {
      modalHadFocus = true;
    } else if (event.target instanceof HTMLElement) {
      opener = event.target;
      modalHadFocus = false;
    }
  };

  const focusLost = () => {
    const active = doc.activeElement;
    return active === null || active === doc.body;
  };

  const observer = new MutationObserver(() => {
    if (!modalHadFocus || doc.querySelector(MODAL) !== null) return;
    modalHadFocus = false;
    if (focusLost() && opener?.isConnected) opener.focus();
  });

  doc.addEventListener('focusin', onFocusin, true);
  observer.observe(doc.body, { childList: true, subtree: true });
  return () => {
    doc.removeEventListener('focusin', onFocusin, true);
    observer.disconnect();
  };
}
