import type { KeyboardEvent } from 'react';

/**
 * Key handlers that make an element with `role="button"` answer the keyboard as a native button
 * does: Enter acts when pressed (not again while held), Space acts when released, and the page
 * does not scroll on Space.
 */
export function buttonKeys(action: () => void) {
  return {
    onKeyDown: (event: KeyboardEvent) => {
      if (event.target !== event.currentTarget) return;
      if (event.key === 'Enter') {
        event.preventDefault();
        if (!event.repeat) action();
      } else if (event.key === ' ') {
        event.preventDefault();
      }
    },
    onKeyUp: (event: KeyboardEvent) => {
      if (event.target !== event.currentTarget) return;
      if (event.key === ' ') {
        event.preventDefault();
        action();
      }
    },
  };
}
