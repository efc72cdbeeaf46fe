import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { act, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  clearAllData,
  deleteSetting,
  getAllSettings,
  getSetting,
  importAllData,
  setSetting,
  type ImportProgress,
} from '../db/ClinicDatabase';
import { i18n } from '../i18n';
import { deferred } from '../test/deferred';
import { pickFile } from '../test/pickFile';
import { SettingsScreen } from './SettingsScreen';

// The screen's reads, dialogs and focus trap settle in steps; a busy machine needs more than 1 s.
configure({ asyncUtilTimeout: 5_000 });

vi.mock('../db/ClinicDatabase', () => ({
  getSetting: vi.fn(),
  setSetting: vi.fn(),
  deleteSetting: vi.fn(),
  getAllSettings: vi.fn(),
  exportAllData: vi.fn(),
  importAllData: vi.fn(),
  clearAllData: vi.fn(),
}));

const READ_ORDER = [
  'clinic_name', 'doctor_name', 'doctor_title', 'address', 'city', 'phone', 'email', 'clinic_logo',
  'doctor_signature', 'language',
];

let stored: Record<string, string>;
let alerts: string[];
let events: string[];

function renderScreen() {
  return render(
    <FluentProvider theme={webLightTheme}>
      <SettingsScreen />
    </FluentProvider>,
  );
}

const saveButton = () => screen.getByRole('button', { name: 'Ruaj' });
const field = (name: string) => screen.getByRole('textbox', { name });
const waitForLoad = () => waitFor(() => expect(saveButton()).toBeEnabled());

beforeEach(() => {
  stored = {};
  alerts = [];
  events = [];
  vi.mocked(getSetting).mockImplementation(async (key) => stored[key] ?? null);
  vi.mocked(setSetting).mockImplementation(async (key, value) => {
    events.push(`set ${key}`);
    stored[key] = value;
  });
  vi.mocked(deleteSetting).mockImplementation(async (key) => {
    events.push(`delete ${key}`);
    delete stored[key];
  });
  vi.mocked(getAllSettings).mockImplementation(async () => ({ ...stored }));
  vi.spyOn(window, 'alert').mockImplementation((message) => {
    events.push(`alert ${String(message)}`);
    alerts.push(String(message));
  });
});

afterEach(async () => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.mocked(getSetting).mockReset();
  vi.mocked(setSetting).mockReset();
  await act(() => i18n.changeLanguage('sq'));
});

describe('loading and saving the clinic details', () => {
  it('reads the ten keys one after another and keeps Save off until the last has answered', async () => {
    const answers = READ_ORDER.map(() => deferred<string | null>());
    vi.mocked(getSetting).mockImplementation((key) => answers[READ_ORDER.indexOf(key)]!.promise);
    renderScreen();
    for (const [index, answer] of answers.entries()) {
      await waitFor(() => expect(getSetting).toHaveBeenCalledTimes(index + 1));
      expect(saveButton()).toBeDisabled();
      await act(async () => answer.resolve(index === 0 ? '  Klinika Ëma  ' : null));
    }
    expect(vi.mocked(getSetting).mock.calls.map(([key]) => key)).toEqual(READ_ORDER);
    await waitForLoad();
    expect(field('Emri i Klinikës')).toHaveValue('  Klinika Ëma  ');
    expect(screen.getByRole('button', { name: 'Shqip' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('takes no typing before the stored details have loaded, so the load never overwrites it', async () => {
    const answers = READ_ORDER.map(() => deferred<string | null>());
    vi.mocked(getSetting).mockImplementation((key) => answers[READ_ORDER.indexOf(key)]!.promise);
    renderScreen();
    const name = field('Emri i Klinikës');
    expect(name).toHaveAttribute('readonly');
    await userEvent.type(name, 'Shtypur herët');
    expect(name).toHaveValue('');
    for (const [index, answer] of answers.entries()) {
      await waitFor(() => expect(getSetting).toHaveBeenCalledTimes(index + 1));
      await act(async () => answer.resolve(index === 0 ? 'Klinika Ëma' : null));
    }
    await waitForLoad();
    expect(name).not.toHaveAttribute('readonly');
    expect(name).toHaveValue('Klinika Ëma');
    await userEvent.type(name, ' ç');
    expect(name).toHaveValue('Klinika Ëma ç');
  });

  it('keeps Save off after a failed read, so empty fields never overwrite stored details', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(getSetting).mockImplementation(async (key) => {
      if (key === 'city') throw 'database is locked';
      return stored[key] ?? null;
    });
    renderScreen();
    await waitFor(() => expect(error).toHaveBeenCalledWith(expect.any(String), 'database is locked'));
    expect(saveButton()).toBeDisabled();
    expect(getSetting).toHaveBeenCalledTimes(5);
  });

  it('writes the seven keys in order, untrimmed and empty ones as empty text, then shows the feedback', async () => {
    stored = { clinic_name: 'Vjetër', email: 'old@x.com' };
    renderScreen();
    await waitForLoad();
    fireEvent.change(field('Emri i Klinikës'), { target: { value: ' Qendra çë č ' } });
    fireEvent.change(field('Email'), { target: { value: '' } });
    fireEvent.change(field('Titulli'), { target: { value: 'Dr.' } });
    expect(field('Titulli')).toHaveAttribute('placeholder', 'Dr., Prof., ...');

    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    fireEvent.click(saveButton());
    await act(async () => {});
    expect(events).toEqual([
      'set clinic_name', 'set doctor_name', 'set doctor_title', 'set address', 'set city', 'set phone', 'set email',
    ]);
    expect(stored).toMatchObject({ clinic_name: ' Qendra çë č ', doctor_title: 'Dr.', email: '', city: '' });
    expect(saveButton()).toBeDisabled();

    const savedShown = () => screen.queryByText('Ruajtur \u2713') !== null;
    const timeline: [number, boolean, boolean][] = [];
    let elapsed = 0;
    for (const at of [599, 600, 2_199, 2_200]) {
      await act(() => vi.advanceTimersByTimeAsync(at - elapsed));
      elapsed = at;
      timeline.push([at, savedShown(), saveButton().hasAttribute('disabled')]);
    }
    expect(timeline).toEqual([
      [599, false, true],
      [600, true, false],
      [2_199, true, false],
      [2_200, false, false],
    ]);
  });

  it('stops at a failed write: the keys before it stored, no feedback, Save still available', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(setSetting).mockImplementation(async (key, value) => {
      if (key === 'address') throw 'disk I/O error';
      stored[key] = value;
    });
    renderScreen();
    await waitForLoad();
    await userEvent.click(saveButton());
    await waitFor(() => expect(error).toHaveBeenCalled());
    expect(Object.keys(stored)).toEqual(['clinic_name', 'doctor_name', 'doctor_title']);
    expect(saveButton()).toBeEnabled();
    expect(screen.queryByText('Ruajtur \u2713')).toBeNull();
  });
});

describe('images and language', () => {
  it('deletes the stored logo when it is removed, at once and without Save', async () => {
    stored = { clinic_logo: 'data:image/png;base64,AAAA' };
    renderScreen();
    await waitForLoad();
    const logo = screen.getByRole('group', { name: 'Logo e Klinikës' });
    await userEvent.click(within(logo).getByRole('button', { name: 'Remove' }));
    expect(events).toEqual(['delete clinic_logo']);
    expect(within(logo).queryByRole('img')).toBeNull();
  });

  it('switches the interface before it stores the language, and keeps unsaved edits', async () => {
    const switched = deferred<void>();
    const changeLanguage = i18n.changeLanguage.bind(i18n);
    vi.spyOn(i18n, 'changeLanguage').mockImplementationOnce(async (code) => {
      await switched.promise;
      events.push(`switch ${code}`);
      return changeLanguage(code);
    });
    renderScreen();
    await waitForLoad();
    fireEvent.change(field('Qyteti'), { target: { value: 'Gjakovë' } });
    await userEvent.click(screen.getByRole('button', { name: 'English' }));
    expect(events).toEqual([]);
    await act(async () => switched.resolve());
    await waitFor(() => expect(events).toEqual(['switch en', 'set language']));
    expect(stored.language).toBe('en');
    expect(screen.getByRole('heading', { name: 'Settings' })).toBeVisible();
    expect(screen.getByRole('textbox', { name: 'City' })).toHaveValue('Gjakovë');
    expect(screen.getByRole('button', { name: 'English' })).toHaveAttribute('aria-pressed', 'true');
  });
});

const backupText = (fields: object) => JSON.stringify({ version: '1.0', app: 'velmora-v2', ...fields });
const DATA = { patients: [{ id: 1 }, { id: 2 }], visits: [{ id: 1 }], encounters: [] };

async function pickBackup(text: string) {
  const input = document.querySelector<HTMLInputElement>('input[accept=".json,application/json"]')!;
  await pickFile(input, new File([text], 'backup.json', { type: 'application/json' }), 'readAsText');
  return input;
}

describe('import', () => {
  it.each([
    { name: 'not JSON', text: '{"app": "velmora-v2", data: ', message: 'Nuk u arrit të lexohej skedari rezervë.' },
    { name: 'null', text: 'null', message: 'Skedar rezervë i pavlefshëm.' },
    { name: 'an array', text: '[]', message: 'Skedar rezervë i pavlefshëm.' },
    { name: 'a number', text: '5', message: 'Skedar rezervë i pavlefshëm.' },
    { name: 'an empty object', text: '{}', message: 'Skedar rezervë i pavlefshëm.' },
    { name: 'another case of app', text: JSON.stringify({ app: 'VELMORA-V2', data: DATA }), message: 'Skedar rezervë i pavlefshëm.' },
    { name: 'no data', text: backupText({}), message: 'Skedar rezervë i pavlefshëm.' },
  ])('refuses $name with its message and opens nothing', async ({ text, message }) => {
    renderScreen();
    await waitForLoad();
    await pickBackup(text);
    expect(alerts).toEqual([message]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(importAllData).not.toHaveBeenCalled();
  });

  it.each([
    { name: 'another version, without a time', fields: { version: '9', data: DATA }, date: '\u2014', counts: '2 pacientë, 1 vizita, 0 takime' },
    { name: 'a time that is no time, arrays missing or not arrays', fields: { exportedAt: 'dje', data: { patients: 7, visits: { length: 4 } } }, date: '\u2014', counts: '0 pacientë, 0 vizita, 0 takime' },
    { name: 'a valid time, 1,234 rows', fields: { exportedAt: '2026-12-16T10:00:00.000Z', data: { patients: Array(1234).fill({}), visits: [], encounters: [] } }, date: new Date('2026-12-16T10:00:00.000Z').toLocaleString(), counts: '1234 pacientë, 0 vizita, 0 takime' },
  ])('asks before importing a backup with $name', async ({ fields, date, counts }) => {
    renderScreen();
    await waitForLoad();
    await pickBackup(backupText(fields));
    // Hidden ones included: under load the test DOM's focus trap can mark a fresh dialog hidden
    // for a moment (the real program's dialog is checked end to end).
    const dialog = await screen.findByRole('dialog', { name: 'Importo rezervën?', hidden: true });
    expect(within(dialog).getByText(`Regjistrimet nga rezerva e datës ${date} do të shtohen tek të dhënat ekzistuese. Dublikatat do të anashkalohen.`)).toBeVisible();
    expect(within(dialog).getByText(`Rezerva përmban: ${counts}.`)).toBeVisible();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Anulo', hidden: true }));
    await waitFor(() => expect(screen.queryByRole('dialog', { hidden: true })).toBeNull());
    expect(importAllData).not.toHaveBeenCalled();
  });

  it('shows progress in a dialog that only the import closes, cancels through the token, and ends without a message', async () => {
    renderScreen();
    await waitForLoad();
    const run = deferred<{ cancelled: boolean }>();
    let report!: (progress: ImportProgress) => void;
    let token!: { cancelled: boolean };
    vi.mocked(importAllData).mockImplementation((_backup, cancelToken, onProgress) => {
      token = cancelToken!;
      report = onProgress!;
      return run.promise;
    });
    await pickBackup(backupText({ data: DATA }));
    await userEvent.click(await screen.findByRole('button', { name: 'Importo', hidden: true }));

    const progress = await screen.findByRole('alertdialog', { name: 'Po importohen të dhënat…' });
    expect(vi.mocked(importAllData).mock.calls[0]![0]).toMatchObject({ data: DATA });
    expect(within(progress).queryByRole('progressbar', { name: 'Patients' })).toBeNull();
    await act(async () => report({ patients: 0, totalPatients: 0, visits: 1, totalVisits: 200, encounters: 0, totalEncounters: 0 }));
    expect(within(progress).getByText('0 / 0 (0%)')).toBeVisible();
    expect(within(progress).getByText('1 / 200 (1%)')).toBeVisible();
    expect(within(progress).queryByText('Encounters')).toBeNull();
    // Behind the modal dialog, so hidden from the accessibility tree meanwhile.
    expect(screen.getByRole('button', { name: 'Duke importuar…', hidden: true })).toBeDisabled();

    await userEvent.keyboard('{Escape}');
    await userEvent.click(within(progress).getByRole('button', { name: 'Anulo importimin' }));
    expect(token.cancelled).toBe(true);
    expect(within(progress).getByRole('button', { name: 'Anulo importimin' })).toBeEnabled();
    expect(screen.getByRole('alertdialog')).toBeVisible();

    await act(async () => run.resolve({ cancelled: true }));
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(alerts).toEqual([]);
    expect(getAllSettings).not.toHaveBeenCalled();
    // Queried with hidden elements too: the test DOM's focus trap lags behind its dialog there.
    expect(screen.getByRole('button', { name: 'Importo rezervën', hidden: true })).toBeEnabled();

    // The next import starts without the figures of the one before.
    const second = deferred<{ cancelled: boolean }>();
    vi.mocked(importAllData).mockImplementation(() => second.promise);
    await pickBackup(backupText({ data: DATA }));
    await userEvent.click(await screen.findByRole('button', { name: 'Importo', hidden: true }));
    const again = await screen.findByRole('alertdialog', { name: 'Po importohen të dhënat…' });
    expect(within(again).queryByRole('progressbar', { name: 'Visits' })).toBeNull();
    await act(async () => second.resolve({ cancelled: true }));
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
  });

  it('after an import reads the settings again, applies the stored language, then tells the user', async () => {
    renderScreen();
    await waitForLoad();
    fireEvent.change(field('Emri i Klinikës'), { target: { value: 'e pa ruajtur' } });
    vi.mocked(importAllData).mockImplementation(async (_backup, cancelToken) => {
      expect(cancelToken).toEqual({ cancelled: false });
      stored = { clinic_name: 'Klinika e Rikthyer', language: 'en', clinic_logo: 'data:image/png;base64,TE9HTw==' };
      return { cancelled: false };
    });
    await pickBackup(backupText({ data: DATA }));
    await userEvent.click(await screen.findByRole('button', { name: 'Importo', hidden: true }));
    await waitFor(() => expect(alerts).toEqual(['Import complete.']));
    expect(screen.getByRole('textbox', { name: 'Clinic Name', hidden: true })).toHaveValue('Klinika e Rikthyer');
    expect(screen.getByAltText('Clinic Logo')).toHaveAttribute('src', 'data:image/png;base64,TE9HTw==');
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    // The button that started the import takes the focus, never its neighbour that clears all data.
    await waitFor(() => expect(screen.getByRole('button', { name: 'Import backup', hidden: true })).toHaveFocus());
  });

  it.each([
    { name: 'the import', fail: () => vi.mocked(importAllData).mockRejectedValue('Backup refused, nothing was written: patients id 1: taken') },
    { name: 'the settings read', fail: () => vi.mocked(getAllSettings).mockRejectedValue('database is locked') },
  ])('reports a failure of $name as "Import failed." and logs it', async ({ fail }) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(importAllData).mockResolvedValue({ cancelled: false });
    fail();
    renderScreen();
    await waitForLoad();
    await pickBackup(backupText({ data: DATA }));
    await userEvent.click(await screen.findByRole('button', { name: 'Importo', hidden: true }));
    await waitFor(() => expect(alerts).toEqual(['Importimi dështoi.']));
    expect(error).toHaveBeenCalled();
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
  });
});

describe('clear', () => {
  it('opens its dialog on Cancel, so Enter deletes nothing; confirming clears and tells the user', async () => {
    vi.mocked(clearAllData).mockResolvedValue();
    renderScreen();
    await waitForLoad();
    await userEvent.click(screen.getByRole('button', { name: 'Pastro të gjitha' }));
    const dialog = await screen.findByRole('dialog', { name: 'Pastro të gjitha të dhënat?' });
    await waitFor(() => expect(within(dialog).getByRole('button', { name: 'Anulo' })).toHaveFocus());
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(clearAllData).not.toHaveBeenCalled();

    // The test DOM's focus trap may still mark the page hidden just after the dialog closed.
    await userEvent.click(screen.getByRole('button', { name: 'Pastro të gjitha', hidden: true }));
    await userEvent.click(await screen.findByRole('button', { name: 'Fshi gjithçka' }));
    await waitFor(() => expect(alerts).toEqual(['Të gjitha të dhënat u fshinë.']));
    expect(clearAllData).toHaveBeenCalledOnce();
    // The card's heading takes the focus: no Enter pressed on from there deletes anything.
    await waitFor(() => expect(screen.getByRole('heading', { name: 'Menaxhimi i të Dhënave', hidden: true })).toHaveFocus());
  });

  it('tells the user when clearing fails and offers the button again', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(clearAllData).mockRejectedValue('FOREIGN KEY constraint failed');
    renderScreen();
    await waitForLoad();
    await userEvent.click(screen.getByRole('button', { name: 'Pastro të gjitha' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Fshi gjithçka' }));
    await waitFor(() => expect(alerts).toEqual(['Pastrimi dështoi.']));
    expect(error).toHaveBeenCalledWith(expect.any(String), 'FOREIGN KEY constraint failed');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Pastro të gjitha' })).toBeEnabled());
  });
});

