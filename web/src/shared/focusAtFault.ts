/**
 * Gives the focus to the first field a refused submit names (or any control the user goes on
 * from), scrolled to the middle of the window: the browser's own scroll on focus stops at the
 * window's top edge, where the fixed top bar would hide the field's label.
 */
export function focusAtFault(element: HTMLElement | null | undefined): void {
  if (!element) return;
  element.focus({ preventScroll: true });
  // Absent in test DOMs without layout.
  element.scrollIntoView?.({ block: 'center' });
}
