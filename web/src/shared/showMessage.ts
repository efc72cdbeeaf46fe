import { focusAtFault } from './focusAtFault';

/** Where the focus goes: an element, looked up when it is needed (it may be drawn or enabled only later). */
export type FocusTarget = () => HTMLElement | null | undefined;

// Long enough for a reload after a save (a spinner, then the screen drawn afresh) on a busy machine.
const FOCUS_WAIT_MS = 5_000;
const FOCUS_POLL_MS = 25;

/**
 * Gives the focus to `target` as soon as it can take it. A control that started an action is
 * disabled while the action runs, and a screen reloads behind a spinner, so the target is often
 * not yet focusable when the action ends: the wait lasts until it has been drawn and enabled.
 * A key press or a pointer press meanwhile ends the wait, so the focus is never taken back from
 * a user who has moved on; moves made by the page itself (a dialog giving the focus back to
 * the control beside a disabled one) do not, unless `onlyWhileLost` is set: then any focus
 * outside the page body ends it too (a screen's starting point, which must never take the
 * focus from a field the user has already reached).
 */
export function focusWhenReady(target: FocusTarget, { onlyWhileLost = false } = {}, doc: Document = document): void {
  const deadline = Date.now() + FOCUS_WAIT_MS;
  let userActed = false;
  const onUserAction = () => {
    userActed = true;
  };
  doc.addEventListener('keydown', onUserAction, true);
  doc.addEventListener('pointerdown', onUserAction, true);
  const stop = () => {
    doc.removeEventListener('keydown', onUserAction, true);
    doc.removeEventListener('pointerdown', onUserAction, true);
  };
  const attempt = () => {
    if (userActed) return stop();
    if (onlyWhileLost && doc.activeElement !== null && doc.activeElement !== doc.body) return stop();
    const element = target();
    if (element?.isConnected) {
      if (doc.activeElement !== element) focusAtFault(element);
      if (doc.activeElement === element) return stop();
    }
    if (Date.now() < deadline) setTimeout(attempt, FOCUS_POLL_MS);
    else stop();
  };
  attempt();
}

/**
 * Shows a blocking message (the web view's alert) and then puts the focus where the user goes
 * on from: `focusAfter` when given (the field at fault after a refusal, the control that
 * started the action or the saved record's heading after a success), else back on the
 * control that had it, when the message found it there. Controls that started an action are
 * often disabled or gone by the time the message closes, which left the focus on the page
 * body; every message of the screens passes here so that none does.
 */
export function showMessage(message: string, focusAfter?: FocusTarget): void {
  const active = document.activeElement;
  const before = active instanceof HTMLElement && active !== document.body ? active : null;
  window.alert(message);
  const target = focusAfter ?? (before ? () => before : undefined);
  if (target) focusWhenReady(target);
}
