import { exportAllData, type BackupFile } from '../db/ClinicDatabase';
import { BACKUP_APP } from '../db/backup';
import { saveTextFile } from '../shared/fileHandout';

/** "velmora-backup-" + the UTC date of `now` + ".json". */
export function backupFileName(now: Date): string {
  return `velmora-backup-${now.toISOString().slice(0, 10)}.json`;
}

/**
 * Exports everything and hands the text, indented by two spaces, to the save dialog. Answers
 * false when the user cancelled the dialog; rejects when the export fails.
 */
export async function saveBackupFile(): Promise<boolean> {
  const backup = await exportAllData();
  const text = JSON.stringify(backup, null, 2);
  return saveTextFile(
    text,
    backupFileName(new Date()),
    { description: 'JSON backup', mediaType: 'application/json', extension: '.json' },
    'application/json',
  );
}

export type BackupReading =
  | { kind: 'parseError' }
  | { kind: 'invalid' }
  | { kind: 'backup'; backup: BackupFile };

/**
 * Reads a picked file's text as a backup of this program: JSON whose `app` is exactly the
 * program's name and that holds `data`. The rows themselves are checked by the import.
 */
export function readBackupText(text: string): BackupReading {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { kind: 'parseError' };
  }
  if (typeof parsed !== 'object' || parsed === null) return { kind: 'invalid' };
  const candidate = parsed as { app?: unknown; data?: unknown };
  if (candidate.app !== BACKUP_APP || candidate.data === undefined || candidate.data === null) {
    return { kind: 'invalid' };
  }
  return { kind: 'backup', backup: parsed as BackupFile };
}

/** The rows of each table in the file; a member that is not an array counts 0. */
export function backupCounts(backup: BackupFile): { patients: number; visits: number; encounters: number } {
  const data = backup.data as Partial<Record<'patients' | 'visits' | 'encounters', unknown>>;
  const count = (rows: unknown) => (Array.isArray(rows) ? rows.length : 0);
  return { patients: count(data.patients), visits: count(data.visits), encounters: count(data.encounters) };
}

/** The export time as a local date and time in the system's format, or "—" when it is no time. */
export function exportedAtLabel(exportedAt: unknown): string {
  if (typeof exportedAt !== 'string' || exportedAt === '') return '\u2014';
  const time = new Date(exportedAt);
  return Number.isNaN(time.getTime()) ? '\u2014' : time.toLocaleString();
}
