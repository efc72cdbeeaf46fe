import { afterEach, describe, expect, it, vi } from 'vitest';
import { focusWhenReady, showMessage } from './showMessage';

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

describe('focus after a message', () => {
  it('waits for the control that started the action to be enabled again, then focuses it', () => {
    vi.useFakeTimers();
    const started = button(true);
    focusWhenReady(() => started);
    expect(document.activeElement).toBe(document.body);
    started.disabled = false;
    vi.advanceTimersByTime(30);
    expect(started).toHaveFocus();
  });

  it('leaves the focus alone once the user has pressed a key meanwhile', () => {
    vi.useFakeTimers();
    const started = button(true);
    const chosen = button(false);
    focusWhenReady(() => started);
    chosen.focus();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab' }));
    started.disabled = false;
    vi.advanceTimersByTime(100);
    expect(chosen).toHaveFocus();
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
