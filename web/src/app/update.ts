import { Channel, invoke } from '../shell';

/** A newer release found by the shell's updater, held under the resource id `rid`. */
export interface AvailableUpdate {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

/** What the prompt for a pending release is given: the release, and how to put it aside. */
export interface UpdatePromptProps {
  update: AvailableUpdate;
  onDismiss: () => void;
}

/** One message of the download channel, in the order the shell sent them. */
export type UpdateDownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** Bytes received so far in this attempt, and the announced size (null when none was). */
export interface DownloadProgress {
  downloaded: number;
  total: number | null;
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

/** The leading decimal digits of a version's first dot-separated part; 0 when it has none. */
function majorNumber(version: string): number {
  const digits = /^\d+/.exec(version.split('.', 1)[0] ?? '');
  return digits ? Number(digits[0]) : 0;
}

/** A release is mandatory when its major number is greater than the running one's. */
export function isMandatoryUpdate(currentVersion: string, offeredVersion: string): boolean {
  return majorNumber(offeredVersion) > majorNumber(currentVersion);
}

/**
 * The whole percentage of the download, halves rounded up and capped at 100; null while the
 * size is unknown (none announced, or announced as 0). Byte counts are integers, so the
 * rounding is done in integers and never lands a half on the wrong side.
 */
export function downloadPercent({ downloaded, total }: DownloadProgress): number | null {
  if (total === null || total === 0) return null;
  return Math.min(100, Math.floor((downloaded * 200 + total) / (2 * total)));
}

/**
 * Downloads, verifies and installs the release, reporting progress from the download's events,
 * then asks the shell to restart. The restart is requested only once the install command has
 * answered; either command's error text is the rejection value.
 */
export async function installUpdate(
  update: AvailableUpdate,
  onProgress: (progress: DownloadProgress) => void,
): Promise<void> {
  let progress: DownloadProgress = { downloaded: 0, total: null };
  const onEvent = new Channel<UpdateDownloadEvent>((message) => {
    switch (message.event) {
      case 'Started':
        progress = { ...progress, total: message.data.contentLength ?? null };
        break;
      case 'Progress':
        progress = { ...progress, downloaded: progress.downloaded + message.data.chunkLength };
        break;
      case 'Finished':
        break;
    }
    onProgress(progress);
  });
  await invoke('plugin:updater|download_and_install', { onEvent, rid: update.rid });
  await invoke('plugin:process|restart');
}
