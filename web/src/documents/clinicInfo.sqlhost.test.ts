import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startClinicDatabase, type SqlHost } from '../test/sqlHost';

type ClinicDatabaseModule = typeof import('../db/ClinicDatabase');

let host: SqlHost;
let db: ClinicDatabaseModule;
let loadClinicInfo: typeof import('./clinicInfo').loadClinicInfo;

const LOGO = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const TEXT_KEYS = ['clinic_name', 'doctor_name', 'doctor_title', 'address', 'city', 'phone', 'email'];

beforeEach(async () => {
  ({ host, db } = await startClinicDatabase());
  // Loaded after the data layer, so both share the one freshly initialised connection.
  ({ loadClinicInfo } = await import('./clinicInfo'));
});

afterEach(async () => {
  vi.restoreAllMocks();
  await host?.stop();
});

function sqlCommands(): string[] {
  return host.calls.map((call) => call.cmd).filter((cmd) => cmd.startsWith('plugin:sql|'));
}

describe('loadClinicInfo', () => {
  it('with nothing stored leaves every text absent and both images null, in one read', async () => {
    await expect(loadClinicInfo()).resolves.toStrictEqual({ logo: null, signature: null });
    expect(sqlCommands()).toEqual(['plugin:sql|select']);
  });

  it('copies texts stored empty as empty, the logo unchanged, and ignores other keys', async () => {
    for (const key of TEXT_KEYS) await db.setSetting(key, '');
    await db.setSetting('clinic_logo', LOGO);
    await db.setSetting('language', 'en');
    await db.setSetting('Clinic_Name', 'another key');
    host.calls.length = 0;

    await expect(loadClinicInfo()).resolves.toStrictEqual({
      clinicName: '',
      doctorName: '',
      doctorTitle: '',
      address: '',
      city: '',
      phone: '',
      email: '',
      logo: LOGO,
      signature: null,
    });
    expect(sqlCommands()).toEqual(['plugin:sql|select']);
  });

  it('keeps texts as typed and reads each document afresh: a deleted logo becomes null', async () => {
    await db.setSetting('clinic_name', '  Klinika Çeliković  ');
    await db.setSetting('clinic_logo', LOGO);
    await db.setSetting('doctor_signature', LOGO);
    expect(await loadClinicInfo()).toMatchObject({ clinicName: '  Klinika Çeliković  ', logo: LOGO, signature: LOGO });

    await db.deleteSetting('clinic_logo');
    expect(await loadClinicInfo()).toStrictEqual({ clinicName: '  Klinika Çeliković  ', logo: null, signature: LOGO });
  });

  it('rejects with the settings read error unchanged', async () => {
    const bridge = globalThis.__SHELL_INTERNALS__!;
    const forward = bridge.invoke;
    bridge.invoke = (cmd, args) =>
      cmd === 'plugin:sql|select' ? Promise.reject('database is locked') : forward(cmd, args);
    await expect(loadClinicInfo()).rejects.toBe('database is locked');
  });
});
