import { focusAtFault } from './focusAtFault';

/** Where the focus goes: an element, looked up when it is needed (it may be drawn or enabled only later). */
export type FocusTarget = () => HTMLElement | null | undefined;

/**
 * Marks the box `App` shows a screen in. Each screen shown gets a box of its own, kept for as
 * long as that screen is shown whatever the screen draws inside it meanwhile (a spinner, then
 * the record), so a box that has left the document means its screen has gone.
 */
export const SCREEN_ROOT = { 'data-screen-root': '' } as const;
const SCREEN_ROOT_SELECTOR = `[${Object.keys(SCREEN_ROOT)[0]}]`;

// Often enough that a control drawn or enabled again has the focus before the user looks for it.
const FOCUS_POLL_MS = 25;

/**
 * Gives the focus to `target` as soon as it can take it. A control that started an action is
 * disabled while the action runs, and a screen reloads behind a spinner, so the target is often
 * not yet focusable when the action ends: the wait lasts until it has been drawn and enabled,
 * however long a busy machine takes, for as long as the screen shown when it was asked is shown
 * (asked outside any screen, for as long as the page). Once that screen has gone, a target that
 * outlived it (a dialog's control, an element kept from before) is not focused.
 * A key press or a pointer press meanwhile ends the wait, so the focus is never taken back from
 * a user who has moved on; a user's own focus moves come by a key or a press, heard before the
 * focus moves. Moves made by the page itself (a dialog giving the focus back to the control
 * beside a disabled one) do not end it, unless `onlyWhileLost` is set: then any focus outside
 * the page body ends it too (a screen's starting point, which must never take the focus from a
 * field the user has already reached).
 */
export function focusWhenReady(target: FocusTarget, { onlyWhileLost = false } = {}, doc: Document = document): void {
  const screen = doc.querySelector(SCREEN_ROOT_SELECTOR) ?? doc.documentElement;
  let nextAttempt: ReturnType<typeof setTimeout> | undefined;
  const stop = () => {
    clearTimeout(nextAttempt);
    doc.removeEventListener('keydown', stop, true);
    doc.removeEventListener('pointerdown', stop, true);
  };
  const attempt = () => {
    if (!screen.isConnected) return stop();
    if (onlyWhileLost && doc.activeElement !== null && doc.activeElement !== doc.body) return stop();
    const element = target();
    // A control disabled while it had the focus still holds it until the web view takes it
    // away, a moment later: the focus counts once the control is enabled again. (An action that
    // ended before that moment ended the wait at once, and the focus was then lost to the body.)
    if (element?.isConnected && !element.matches(':disabled')) {
      if (doc.activeElement !== element) focusAtFault(element);
      if (doc.activeElement === element) return stop();
    }
    nextAttempt = setTimeout(attempt, FOCUS_POLL_MS);
  };
  // Listening before the first attempt: an attempt that succeeds at once removes them again.
  doc.addEventListener('keydown', stop, true);
  doc.addEventListener('pointerdown', stop, true);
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
