import type { InvokeArgs, InvokeOptions, ShellInternals } from '../shell';

export interface FakeBridge {
  calls: { cmd: string; args: InvokeArgs | undefined; options?: InvokeOptions }[];
  /** Calls the page callback registered under `id`, as the shell would. */
  deliver(id: number, payload: unknown): void;
  registered(): number[];
}

/** Installs a bridge whose commands are answered by `answer` (a rejection is the error text). */
export function installFakeBridge(answer: (cmd: string, args: InvokeArgs | undefined) => unknown): FakeBridge {
  const callbacks = new Map<number, (payload: unknown) => void>();
  let nextId = 1;
  const bridge: FakeBridge = {
    calls: [],
    deliver: (id, payload) => callbacks.get(id)?.(payload),
    registered: () => [...callbacks.keys()],
  };
  const internals: ShellInternals = {
    invoke: async (cmd, args, options) => {
      bridge.calls.push(options === undefined ? { cmd, args } : { cmd, args, options });
      return answer(cmd, args);
    },
    transformCallback: <T>(callback: (payload: T) => void) => {
      const id = nextId++;
      callbacks.set(id, callback as (payload: unknown) => void);
      return id;
    },
    unregisterCallback: (id) => {
      callbacks.delete(id);
    },
  };
  globalThis.__SHELL_INTERNALS__ = internals;
  return bridge;
}
