import { invoke } from '../shell';

/** A newer release found by the shell's updater, held under the resource id `rid`. */
export interface AvailableUpdate {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

/** Asks the shell for a newer release. Never rejects: a failed check yields null. */
export async function checkForUpdate(): Promise<AvailableUpdate | null> {
  try {
    return (await invoke<AvailableUpdate | null>('plugin:updater|check', {})) ?? null;
  } catch (error) {
    console.warn('[updater] check failed:', error);
    return null;
  }
}
