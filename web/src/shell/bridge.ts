/** Request options that the shell's `invoke` understands; only extra headers are used. */
export interface InvokeOptions {
  headers?: Record<string, string>;
}

/** Argument of a command: named arguments, or raw bytes sent as the request body. */
export type InvokeArgs = Record<string, unknown> | ArrayBuffer | Uint8Array;

/** The bridge object that the shell injects into the page before any of its scripts run. */
export interface ShellInternals {
  /** Resolves with the command's answer; rejects with the shell's error text (a plain string). */
  invoke(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown>;
  transformCallback<T>(callback: (payload: T) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  var __SHELL_INTERNALS__: ShellInternals | undefined;
}

/** The shell's rejection value: always the plain error text, never an Error object. */
export type ShellErrorText = string;

function missingBridgeText(what: string): ShellErrorText {
  return `shell bridge unavailable: ${what}`;
}

/** The injected bridge; rejects (with a text) when the page runs outside the shell. */
export function shellInternals(what: string): ShellInternals {
  const internals = globalThis.__SHELL_INTERNALS__;
  if (!internals) throw missingBridgeText(what);
  return internals;
}

/**
 * Sends one command to the shell. The caller names the answer's type; the shell's error text
 * reaches the caller unchanged as the rejection value.
 */
export async function invoke<T>(cmd: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  const internals = shellInternals(cmd);
  return (await internals.invoke(cmd, args, options)) as T;
}
