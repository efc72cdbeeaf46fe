import { afterEach, describe, expect, it, vi } from 'vitest';
import { exportAllData, type BackupFile } from '../db/ClinicDatabase';
import { saveTextFile } from '../shared/fileHandout';
import { backupFileName, saveBackupFile } from './backupFile';

vi.mock('../db/ClinicDatabase', () => ({ exportAllData: vi.fn() }));
vi.mock('../shared/fileHandout', () => ({ saveTextFile: vi.fn() }));

const previousZone = process.env.TZ;
afterEach(() => {
  process.env.TZ = previousZone;
  vi.useRealTimers();
});

describe('the backup file', () => {
  it('is named after the UTC date: 00:30 in a zone an hour ahead is still the day before', () => {
    process.env.TZ = 'Europe/Tirane';
    const halfPastMidnight = new Date(2026, 11, 16, 0, 30);
    expect(halfPastMidnight.getDate()).toBe(16);
    expect(backupFileName(halfPastMidnight)).toBe('velmora-backup-2026-12-15.json');
  });

  it.each([true, false])('is the export indented by two spaces, as JSON, and passes on the outcome %s', async (outcome) => {
    process.env.TZ = 'Europe/Tirane';
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-15T23:30:00Z'));
    const backup: BackupFile = {
      version: '1.0',
      exportedAt: '2026-12-15T23:30:00.000Z',
      app: 'velmora-v2',
      data: { patients: [{ id: 1, first_name: 'Ëndrit' }], visits: [], encounters: [] },
    };
    vi.mocked(exportAllData).mockResolvedValue(backup);
    vi.mocked(saveTextFile).mockResolvedValue(outcome);
    await expect(saveBackupFile()).resolves.toBe(outcome);
    expect(saveTextFile).toHaveBeenLastCalledWith(
      [
        '{',
        '  "version": "1.0",',
        '  "exportedAt": "2026-12-15T23:30:00.000Z",',
        '  "app": "velmora-v2",',
        '  "data": {',
        '    "patients": [',
        '      {',
        '        "id": 1,',
        '        "first_name": "Ëndrit"',
        '      }',
        '    ],',
        '    "visits": [],',
        '    "encounters": []',
        '  }',
        '}',
      ].join('\n'),
      'velmora-backup-2026-12-15.json',
      { description: 'JSON backup', mediaType: 'application/json', extension: '.json' },
      'application/json',
    );
  });

  it('is not offered when the export fails', async () => {
    vi.mocked(saveTextFile).mockClear();
    vi.mocked(exportAllData).mockRejectedValue('database is locked');
    await expect(saveBackupFile()).rejects.toBe('database is locked');
    expect(saveTextFile).not.toHaveBeenCalled();
  });
});
