import { shellInternals } from './bridge';

/** What the shell hands the channel's callback: a message with its index, then the end mark. */
export type ChannelDelivery<T> = { message: T; index: number } | { end: true; index: number };

/**
 * A page-side channel passed as a command argument. The shell may deliver messages out of
 * order; they reach `onmessage` strictly in the order the shell sent them.
 * Thread contract: the page's single event loop only.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;

  #nextIndex = 0;
  #early = new Map<number, T>();
  #endIndex: number | undefined;
  #closed = false;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    this.id = shellInternals('channel').transformCallback<ChannelDelivery<T>>((delivery) =>
      this.#receive(delivery),
    );
  }

  #receive(delivery: ChannelDelivery<T>): void {
    if (this.#closed) return;
    if ('end' in delivery) {
      this.#endIndex = delivery.index;
    } else if (delivery.index === this.#nextIndex) {
      this.#deliver(delivery.message);
      while (this.#early.has(this.#nextIndex)) {
        const buffered = this.#early.get(this.#nextIndex) as T;
        this.#early.delete(this.#nextIndex);
        this.#deliver(buffered);
      }
    } else if (delivery.index > this.#nextIndex) {
      this.#early.set(delivery.index, delivery.message);
    }
    if (this.#endIndex !== undefined && this.#nextIndex >= this.#endIndex) this.#close();
  }

  #deliver(message: T): void {
    this.#nextIndex += 1;
    this.onmessage(message);
  }

  #close(): void {
    this.#closed = true;
    this.#early.clear();
    shellInternals('channel').unregisterCallback(this.id);
  }

  /** The form in which the bridge sends a channel argument to the shell. */
  __SHELL_TO_IPC_KEY__(): string {
    return `__CHANNEL__:${this.id}`;
  }

  toJSON(): string {
    return this.__SHELL_TO_IPC_KEY__();
  }
}
