import { useSyncExternalStore } from 'react';

/**
 * One value kept outside React state, so that changing it redraws only the components that
 * watch it (through `useStoreValue`), not the screen that owns it.
 * Thread contract: the page's single event loop only.
 */
export class ValueStore<T> {
  private value: T;
  private readonly listeners = new Set<() => void>();

  constructor(initial: T) {
    this.value = initial;
  }

  readonly current = (): T => this.value;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  set(value: T): void {
    this.value = value;
    for (const listener of this.listeners) listener();
  }
}

/** The store's value; the calling component redraws whenever it is set. */
export function useStoreValue<T>(store: ValueStore<T>): T {
  return useSyncExternalStore(store.subscribe, store.current);
}
