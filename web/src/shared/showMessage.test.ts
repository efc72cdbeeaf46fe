import userEvent, { type UserEvent } from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SCREEN_ROOT, focusWhenReady, showMessage } from './showMessage';

afterEach(() => {
  document.body.innerHTML = '';
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function button(disabled: boolean): HTMLButtonElement {
  const element = document.createElement('button');
  element.disabled = disabled;
  document.body.append(element);
  return element;
}

/** A screen's box as App shows it, holding one control; answers the box. */
function showScreen(): HTMLElement {
  const box = document.createElement('div');
  for (const [name, value] of Object.entries(SCREEN_ROOT)) box.setAttribute(name, value);
  const registered = document.createElement('button');
  registered.textContent = 'registered';
  box.append(registered);
  document.body.append(box);
  return box;
}

describe('focus after a message', () => {
  it('waits for its target for as long as the screen is shown, through moves the page makes itself', () => {
    vi.useFakeTimers();
    showScreen();
    const started = button(true);
    const beside = button(false);
    focusWhenReady(() => started);
    vi.advanceTimersByTime(3_000);
    // As a closing dialog gives the focus to the control beside the disabled one.
    beside.focus();
    vi.advanceTimersByTime(7_000);
    expect(beside).toHaveFocus();
    started.disabled = false;
    vi.advanceTimersByTime(30);
    expect(started).toHaveFocus();
  });

  it('does not take a control that still holds the focus while disabled for the one it will have', () => {
    vi.useFakeTimers();
    showScreen();
    const started = button(true);
    // The action is done before the web view has taken the focus from its disabled control
    // (the test DOM takes it at once, so the web view's moment is played here).
    const stillHeld = vi.spyOn(document, 'activeElement', 'get').mockReturnValue(started);
    focusWhenReady(() => started);
    vi.advanceTimersByTime(30);
    stillHeld.mockRestore();
    vi.advanceTimersByTime(100);
    started.disabled = false;
    vi.advanceTimersByTime(30);
    expect(started).toHaveFocus();
  });

  const registered = (box: HTMLElement) => box.querySelector('button')!;
  it.each<[string, (user: UserEvent, box: HTMLElement) => Promise<void> | void]>([
    ['a key is pressed', (user) => user.keyboard('{Escape}')],
    ['a pointer is pressed on a control', (user, box) => user.pointer({ keys: '[MouseLeft>]', target: registered(box) })],
    ['the user moves the focus on with Tab', (user) => user.tab()],
    // With no key or press: the screen hands over to the next one, and the target outlives it.
    ['the screen that asked is replaced', (_, box) => void box.replaceWith(showScreen())],
  ])('ends once %s: the focus is left where it is, and no listener or poll stays behind', async (_, end) => {
    // The user's actions wait on timers of their own, which run as real time passes.
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    const box = showScreen();
    const started = button(true);
    const target = vi.fn(() => started);
    const added = vi.spyOn(document, 'addEventListener');
    const removed = vi.spyOn(document, 'removeEventListener');
    focusWhenReady(target);
    const listenersOfTheWait = [...added.mock.calls];
    expect(listenersOfTheWait).not.toHaveLength(0);

    await end(user, box);
    const focusLeft = document.activeElement;
    started.disabled = false;
    vi.advanceTimersByTime(100);
    expect(document.activeElement).toBe(focusLeft);
    target.mockClear();
    vi.advanceTimersByTime(1_000);
    expect(target).not.toHaveBeenCalled();
    expect(removed.mock.calls).toEqual(expect.arrayContaining(listenersOfTheWait));
  });

  it('as a starting point, leaves the focus alone once anything has taken it', () => {
    vi.useFakeTimers();
    const heading = document.createElement('h1');
    heading.tabIndex = -1;
    const field = button(false);
    focusWhenReady(() => (heading.isConnected ? heading : null), { onlyWhileLost: true });
    field.focus();
    document.body.prepend(heading);
    vi.advanceTimersByTime(100);
    expect(field).toHaveFocus();
  });

  it('gives the focus back to the control that had it when no place is named', () => {
    const had = button(false);
    had.focus();
    vi.spyOn(window, 'alert').mockImplementation(() => had.blur());
    showMessage('saved');
    expect(window.alert).toHaveBeenCalledWith('saved');
    expect(had).toHaveFocus();
  });
});
