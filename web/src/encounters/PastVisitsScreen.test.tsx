import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  getEncountersCount,
  getEncountersPage,
  getPatientById,
  initDatabase,
  type EncounterListItem,
  type Patient,
} from '../db/ClinicDatabase';
import { saveTextFile } from '../shared/fileHandout';
import { deferred } from '../test/deferred';
import { PastVisitsScreen } from './PastVisitsScreen';
import { pastVisitEntry } from './PastVisitsScreen.fixture';
import { printVisitDocument } from './printVisitDocument';

vi.mock('../db/ClinicDatabase', () => ({
  initDatabase: vi.fn(),
  getEncountersCount: vi.fn(),
  getEncountersPage: vi.fn(),
  getPatientById: vi.fn(),
}));
vi.mock('./printVisitDocument', () => ({ printVisitDocument: vi.fn() }));
vi.mock('../shared/fileHandout', () => ({ saveTextFile: vi.fn() }));

/** Serves the data functions from `entries`, searched by name or phone and paged like the database. */
function serve(entries: EncounterListItem[]) {
  const matches = (search = '') =>
    entries.filter((entry) => entry.patientName.includes(search.trim()) || entry.phone.includes(search.trim()));
  vi.mocked(getEncountersCount).mockImplementation(async (search) => matches(search).length);
  vi.mocked(getEncountersPage).mockImplementation(async (page, size, search) =>
    matches(search).slice(page * size, page * size + size),
  );
}

const numbered = (count: number) =>
  Array.from({ length: count }, (_, index) =>
    pastVisitEntry({ id: index + 1, patientName: index % 2 ? `Besa ${index + 1}` : `Ana ${index + 1}` }),
  );

function renderScreen() {
  render(
    <FluentProvider theme={webLightTheme}>
      <PastVisitsScreen />
    </FluentProvider>,
  );
}

async function renderLoaded() {
  renderScreen();
  await vi.waitFor(() => expect(screen.queryByText('Duke u ngarkuar...')).toBeNull());
}

const searchBox = () => screen.getByRole('textbox', { name: 'Kërko sipas emrit ose telefonit...' });
/** The entries' header buttons, in list order (the only buttons that open something in place). */
const entryHeaders = () => screen.queryAllByRole('button').filter((button) => button.hasAttribute('aria-expanded'));
const exportButton = () => screen.getByRole('button', { name: 'Export CSV' });
/** The export button once the page is readable again: a closed dialog gives the page back a moment later. */
const exportButtonShown = () => screen.findByRole('button', { name: 'Export CSV' });

function pager() {
  const bar = screen.getByText(/^Faqja/).parentElement!;
  const [previous, next] = within(bar).getAllByRole('button') as [HTMLElement, HTMLElement];
  return { previous, next, text: screen.getByText(/^Faqja/).textContent };
}

const previousZone = process.env.TZ;
let consoleErrors: unknown[][];

beforeAll(() => {
  process.env.TZ = 'Europe/Tirane';
});
afterAll(() => {
  process.env.TZ = previousZone;
});

beforeEach(() => {
  consoleErrors = [];
  vi.spyOn(console, 'error').mockImplementation((...args) => void consoleErrors.push(args));
  vi.mocked(initDatabase).mockResolvedValue(undefined);
  vi.mocked(saveTextFile).mockResolvedValue(true);
  vi.mocked(printVisitDocument).mockResolvedValue(undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  for (const mock of [initDatabase, getEncountersCount, getEncountersPage, getPatientById, printVisitDocument, saveTextFile])
    vi.mocked(mock).mockReset();
});

describe('the list and its pages', () => {
  it('pages 45 consultations as 20, 20 and 5 with the loading text, and a search returns to the first page', async () => {
    serve(numbered(45));
    const user = userEvent.setup();
    await renderLoaded();
    expect(vi.mocked(getEncountersPage).mock.calls).toEqual([[0, 20, '']]);
    expect(screen.getByText('45 vizitë(a)')).toBeInTheDocument();
    expect(entryHeaders()).toHaveLength(20);
    expect(pager()).toMatchObject({ text: 'Faqja 1 nga 3' });
    expect(pager().previous).toBeDisabled();

    await user.click(pager().next);
    expect(await screen.findByText('Faqja 2 nga 3')).toBeInTheDocument();

    const lastPage = deferred<EncounterListItem[]>();
    vi.mocked(getEncountersPage).mockReturnValueOnce(lastPage.promise);
    await user.click(pager().next);
    // Paging replaces the list by the loading text until the page arrives; the index waits for it.
    expect(screen.getByText('Duke u ngarkuar...')).toBeInTheDocument();
    expect(pager().text).toBe('Faqja 2 nga 3');
    expect(pager().next).toBeDisabled();
    await act(async () => lastPage.resolve(numbered(45).slice(40)));
    expect(pager().text).toBe('Faqja 3 nga 3');
    expect(entryHeaders()).toHaveLength(5);
    expect(pager().next).toBeDisabled();

    fireEvent.change(searchBox(), { target: { value: 'Besa' } });
    await vi.waitFor(() => expect(pager().text).toBe('Faqja 1 nga 2'));
    expect(getEncountersPage).toHaveBeenLastCalledWith(0, 20, 'Besa');
    expect(getEncountersCount).toHaveBeenLastCalledWith('Besa');
    expect(screen.getByText('22 vizitë(a)')).toBeInTheDocument();
  });

  it('keeps the list with a spinner in the search box while a search runs', async () => {
    serve(numbered(3));
    await renderLoaded();
    const page = deferred<EncounterListItem[]>();
    vi.mocked(getEncountersPage).mockReturnValueOnce(page.promise);
    await userEvent.type(searchBox(), 'A');
    await vi.waitFor(() => expect(getEncountersPage).toHaveBeenLastCalledWith(0, 20, 'A'));
    expect(entryHeaders()).toHaveLength(3);
    expect(await within(searchBox().parentElement!).findByRole('progressbar')).toBeInTheDocument();
    await act(async () => page.resolve(numbered(3).filter((entry) => entry.patientName.includes('A'))));
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(entryHeaders()).toHaveLength(2);
  });

  it('searches once, 200 ms after the last of quick keystrokes', async () => {
    serve(numbered(3));
    await renderLoaded();
    vi.useFakeTimers();
    vi.mocked(getEncountersPage).mockClear();
    for (const typed of ['B', 'Be', 'Bes']) {
      fireEvent.change(searchBox(), { target: { value: typed } });
      await act(async () => vi.advanceTimersByTime(50));
    }
    await act(async () => vi.advanceTimersByTime(149));
    expect(getEncountersPage).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(vi.mocked(getEncountersPage).mock.calls).toEqual([[0, 20, 'Bes']]);
  });

  it.each([
    { typed: null, text: 'Nuk ka vizita të regjistruara' },
    { typed: 'Zana', text: 'Asnjë vizitë nuk përputhet me kërkimin tuaj' },
    // Blanks match every consultation in the data layer, yet an empty answer is still "no match".
    { typed: '   ', text: 'Asnjë vizitë nuk përputhet me kërkimin tuaj' },
  ])('with nothing listed for the search $typed: "$text", no pager, no export', async ({ typed, text }) => {
    serve([]);
    await renderLoaded();
    if (typed !== null) {
      await userEvent.type(searchBox(), typed);
      await vi.waitFor(() => expect(getEncountersPage).toHaveBeenLastCalledWith(0, 20, typed));
    }
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.queryByText(/^Faqja/)).toBeNull();
    expect(exportButton()).toBeDisabled();
    expect(screen.getByText('0 vizitë(a)')).toBeInTheDocument();
  });

  it.each([
    { failing: 'the database set-up', fail: () => vi.mocked(initDatabase).mockRejectedValue('disk I/O error'), logged: 'Failed to initialize the database:' },
    { failing: 'the first load', fail: () => vi.mocked(getEncountersCount).mockRejectedValue('disk I/O error'), logged: 'Failed to load encounters:' },
  ])('ends the loading text when $failing fails, without claiming the list is empty', async ({ fail, logged }) => {
    serve(numbered(2));
    fail();
    await renderLoaded();
    expect(consoleErrors).toEqual([[logged, 'disk I/O error']]);
    expect(screen.queryByText('Nuk ka vizita të regjistruara')).toBeNull();
    expect(exportButton()).toBeDisabled();
  });

  it('keeps the shown page when a later page fails to load', async () => {
    serve(numbered(25));
    await renderLoaded();
    vi.mocked(getEncountersPage).mockRejectedValueOnce('database is locked');
    await userEvent.click(pager().next);
    await vi.waitFor(() => expect(consoleErrors).toEqual([['Failed to load encounters:', 'database is locked']]));
    expect(pager().text).toBe('Faqja 1 nga 2');
    expect(entryHeaders()).toHaveLength(20);
  });

  it('shows the latest search, its total and page together when an older search answers after it', async () => {
    serve(numbered(45));
    const user = userEvent.setup();
    await renderLoaded();
    await user.click(pager().next);
    await screen.findByText('Faqja 2 nga 3');
    const older = { count: deferred<number>(), page: deferred<EncounterListItem[]>() };
    const newer = { count: deferred<number>(), page: deferred<EncounterListItem[]>() };
    vi.mocked(getEncountersCount).mockReturnValueOnce(older.count.promise).mockReturnValueOnce(newer.count.promise);
    vi.mocked(getEncountersPage).mockReturnValueOnce(older.page.promise).mockReturnValueOnce(newer.page.promise);

    await user.type(searchBox(), 'A');
    await vi.waitFor(() => expect(getEncountersPage).toHaveBeenLastCalledWith(0, 20, 'A'));
    await user.type(searchBox(), 'na 7');
    await vi.waitFor(() => expect(getEncountersPage).toHaveBeenLastCalledWith(0, 20, 'Ana 7'));

    await act(async () => {
      newer.count.resolve(1);
      newer.page.resolve([pastVisitEntry({ id: 7, patientName: 'Ana 7' })]);
    });
    await act(async () => older.count.resolve(23));
    await act(async () => older.page.resolve(numbered(45).slice(0, 20)));

    expect(entryHeaders()).toHaveLength(1);
    expect(screen.getByText('Ana 7')).toBeInTheDocument();
    expect(screen.getByText('1 vizitë(a)')).toBeInTheDocument();
    expect(pager().text).toBe('Faqja 1 nga 1');
    expect(screen.queryByRole('progressbar')).toBeNull();
  });
});

describe('an entry', () => {
  it('opens with its notes and prescriptions, several at once, and its print button does not toggle it', async () => {
    serve([
      pastVisitEntry({
        id: 1,
        patientName: 'Ëndrit Çela',
        phone: '+38344123456',
        createdAt: '2025-01-14 23:30:00',
        subjective: 'Kollë\nprej 3 ditësh',
        assessment: '',
        prescriptions: JSON.stringify([
          { drug: 'Ibuprofen', dose: '400mg', instructions: 'pas ngrënies', notes: 'not shown' },
          { drug: 'Amoxicillin', dose: '', notes: 'me ujë' },
          { drug: 'Paracetamol', dose: '500mg', frequency: '3x', duration: '5 ditë' },
          { drug: 'Vitamina C', dose: '1g', duration: '10 ditë' },
        ]),
      }),
      pastVisitEntry({ id: 2, patientName: 'Arta', prescriptions: '[oops' }),
    ]);
    const user = userEvent.setup();
    await renderLoaded();
    const [first, second] = entryHeaders() as [HTMLElement, HTMLElement];
    // The creation time is the UTC stamp shown in local time: 00:30 on the 15th in Tirana.
    expect(first).toHaveTextContent(`Ëndrit Çela+38344123456•${new Date(Date.UTC(2025, 0, 14, 23, 30)).toLocaleString()}`);

    await user.click(first);
    await user.click(second);
    expect(first).toHaveAttribute('aria-expanded', 'true');
    expect(second).toHaveAttribute('aria-expanded', 'true');

    const [firstPanel, secondPanel] = [first, second].map((header) => header.closest<HTMLElement>('.fui-AccordionItem')!) as [HTMLElement, HTMLElement];
    const blocks = (panel: HTMLElement) =>
      ['S', 'O', 'A', 'P'].map((letter) => within(panel).getByText(letter, { selector: '.fui-Badge' }).parentElement!.parentElement!.textContent);
    expect(blocks(firstPanel)).toEqual([
      'SSubjektiveKollë\nprej 3 ditësh',
      'OObjektive—',
      'AVlerësimi—',
      'PPlani—',
    ]);
    const items = within(firstPanel).getAllByText(/Ibuprofen|Amoxicillin|Paracetamol|Vitamina C/).map((drug) => drug.parentElement!.textContent);
    expect(items).toEqual([
      'Ibuprofen400mgpas ngrënies',
      'Amoxicillinme ujë',
      'Paracetamol500mg3x · 5 ditë',
      'Vitamina C1g10 ditë',
    ]);
    expect(within(firstPanel).getByText('Recetat')).toBeInTheDocument();
    expect(within(secondPanel).queryByText('Recetat')).toBeNull();

    await user.click(screen.getAllByRole('button', { name: 'Printo' })[0]!);
    expect(first).toHaveAttribute('aria-expanded', 'true');
  });
  it('closes and opens again, and one left open still shows its notes when a later search lists it again', async () => {
    serve([pastVisitEntry({ id: 1, patientName: 'Arta', plan: 'Pushim' }), pastVisitEntry({ id: 2, patientName: 'Besa' })]);
    const user = userEvent.setup();
    await renderLoaded();
    const arta = () => entryHeaders().find((header) => header.textContent?.startsWith('Arta'))!;
    const plan = () => screen.queryByText('Pushim');

    await user.click(arta());
    expect(plan()).toBeVisible();
    await user.click(arta());
    expect(arta()).toHaveAttribute('aria-expanded', 'false');
    await vi.waitFor(() => expect(plan()).toBeNull());
    await user.click(arta());
    expect(plan()).toBeVisible();

    // Searched away and back: drawn anew, already open.
    fireEvent.change(searchBox(), { target: { value: 'Besa' } });
    await vi.waitFor(() => expect(entryHeaders()).toHaveLength(1));
    fireEvent.change(searchBox(), { target: { value: '' } });
    await vi.waitFor(() => expect(entryHeaders()).toHaveLength(2));
    expect(arta()).toHaveAttribute('aria-expanded', 'true');
    expect(plan()).toBeVisible();
  });
});

describe('printing again', () => {
  const patient: Patient = {
    id: 9,
    firstName: 'Ëndrit',
    lastName: 'Çela',
    personalNumber: '1234567890',
    dateOfBirth: '1990-05-01',
    gender: 'male',
    email: null,
    phone: '+38344123456',
    city: 'Prizren',
    bloodType: null,
    allergies: null,
    medicalHistory: null,
    createdAt: '2024-01-01 00:00:00',
  };
  const printButtons = () => screen.getAllByRole('button', { name: 'Printo' });

  it('prints the snapshot of a linked and an unlinked entry, the two at once', async () => {
    serve([
      pastVisitEntry({
        id: 1,
        patientId: 9,
        patientName: 'Ëndrit Çela',
        phone: '+38344123456',
        createdAt: '2025-01-14 23:30:00',
        plan: 'Pushim',
        prescriptions: JSON.stringify([{ drug: 'Ibuprofen', dose: '400mg' }]),
        recommendations: 'Kontroll pas 7 ditësh',
        bp: '120/80',
        heartRate: 0,
      }),
      pastVisitEntry({ id: 2, patientName: 'Vizitor', phone: '044', createdAt: '2025-01-10 08:05:00' }),
    ]);
    vi.mocked(getPatientById).mockResolvedValue(patient);
    const prints = [deferred<void>(), deferred<void>()];
    vi.mocked(printVisitDocument).mockReturnValueOnce(prints[0]!.promise).mockReturnValueOnce(prints[1]!.promise);
    const user = userEvent.setup();
    await renderLoaded();

    await user.click(printButtons()[0]!);
    await user.click(printButtons()[1]!);
    await vi.waitFor(() => expect(printVisitDocument).toHaveBeenCalledTimes(2));
    expect(printButtons().map((button) => (button as HTMLButtonElement).disabled)).toEqual([true, true]);

    expect(vi.mocked(getPatientById).mock.calls).toEqual([[9]]);
    const [linked, unlinked] = vi.mocked(printVisitDocument).mock.calls.map(([snapshot]) => snapshot);
    expect(linked).toEqual({
      patientName: 'Ëndrit Çela',
      phone: '+38344123456',
      linkedPatient: null,
      fullLinkedPatient: patient,
      subjective: '',
      objective: '',
      assessment: '',
      plan: 'Pushim',
      prescriptions: [{ drug: 'Ibuprofen', dose: '400mg' }],
      recommendations: 'Kontroll pas 7 ditësh',
      savedAt: new Date(Date.UTC(2025, 0, 14, 23, 30)),
      bp: '120/80',
      heartRate: 0,
      temperature: null,
      spo2: null,
      weight: null,
    });
    expect(unlinked).toMatchObject({ fullLinkedPatient: null, prescriptions: [] });
    expect(unlinked).not.toHaveProperty('recommendations');
    expect(unlinked).not.toHaveProperty('services');

    await act(async () => prints[1]!.resolve());
    expect(printButtons().map((button) => (button as HTMLButtonElement).disabled)).toEqual([true, false]);
    await act(async () => prints[0]!.resolve());
    expect(printButtons().map((button) => (button as HTMLButtonElement).disabled)).toEqual([false, false]);
  });

  it.each([
    { failing: 'the document', entry: { patientId: null }, fail: () => vi.mocked(printVisitDocument).mockRejectedValue('write_file failed') },
    { failing: 'the patient record', entry: { patientId: 9 }, fail: () => vi.mocked(getPatientById).mockRejectedValue('write_file failed') },
  ])('reports a failure of $failing on the console and gives the button back', async ({ entry, fail }) => {
    serve([pastVisitEntry(entry)]);
    fail();
    await renderLoaded();
    await userEvent.click(printButtons()[0]!);
    await vi.waitFor(() => expect(consoleErrors).toEqual([['Failed to print encounter:', 'write_file failed']]));
    expect(printButtons()[0]).toBeEnabled();
  });
});

describe('the CSV export', () => {
  // In this DOM the focus trap of a file's first dialog may leave the dialog itself marked
  // aria-hidden although it holds the focus (and its name unread), so it is found as the one
  // dialog, by its title's text, with hidden parts included.
  const dialog = () => {
    const shown = screen.getByRole('dialog', { hidden: true });
    expect(within(shown).getByRole('heading', { hidden: true })).toHaveTextContent('Export Visits to CSV');
    return shown;
  };
  const dialogShown = () => vi.waitFor(dialog, { timeout: 20_000 });
  const download = () => within(dialog()).getByRole('button', { name: 'Download', hidden: true });
  const setDate = (label: 'From date' | 'To date', value: string) =>
    fireEvent.change(within(dialog()).getByLabelText(label), { target: { value } });

  it('reads the whole searched list, counts it by date, saves and closes, keeping the dates', async () => {
    const entries = numbered(25).map((entry, index) =>
      // Newest first: one a day back from 25 January, at 23:30 UTC, which is the next local day.
      ({ ...entry, createdAt: `2025-01-${String(25 - index).padStart(2, '0')} 23:30:00` }),
    );
    serve(entries);
    const user = userEvent.setup();
    await renderLoaded();
    await user.type(searchBox(), ' ');
    await vi.waitFor(() => expect(getEncountersPage).toHaveBeenLastCalledWith(0, 20, ' '));

    const exportSet = deferred<EncounterListItem[]>();
    vi.mocked(getEncountersPage).mockReturnValueOnce(exportSet.promise);
    await user.click(await exportButtonShown());
    await dialogShown();
    expect(getEncountersPage).toHaveBeenLastCalledWith(0, 25, ' ');
    expect(download()).toBeDisabled();
    await act(async () => exportSet.resolve(entries));
    expect(within(dialog()).getByText('25 encounters will be exported. Leave dates blank to export all.')).toBeInTheDocument();
    expect(download()).toBeEnabled();

    setDate('To date', '2025-01-02');
    expect(within(dialog()).getByText('1 encounter will be exported. Leave dates blank to export all.')).toBeInTheDocument();
    setDate('From date', '2025-01-03');
    expect(within(dialog()).getByText('0 encounters will be exported. Leave dates blank to export all.')).toBeInTheDocument();
    expect(download()).toBeDisabled();
    setDate('From date', '2025-01-01');
    expect(within(dialog()).getByText('1 encounter will be exported. Leave dates blank to export all.')).toBeInTheDocument();

    // A cancelled save still closes the dialog.
    vi.mocked(saveTextFile).mockResolvedValueOnce(false);
    await user.click(download());
    await vi.waitFor(() => expect(screen.queryByRole('dialog', { hidden: true })).toBeNull());
    expect(vi.mocked(saveTextFile).mock.calls).toEqual([
      [
        '"Date & Time","Patient","Phone","Subjective","Objective","Assessment","Plan","Prescriptions"\n' +
          // A phone with blanks is not "+" and digits only: it starts like a formula.
          '"02/01/2025 00:30","Ana 25","\'+383 44 111 222","","","","",""',
        'visits-2025-01-01_2025-01-02.csv',
        { description: 'CSV file', mediaType: 'text/csv', extension: '.csv' },
        'text/csv;charset=utf-8;',
      ],
    ]);

    await user.click(await exportButtonShown());
    await dialogShown();
    expect(within(dialog()).getByLabelText('From date')).toHaveValue('01.01.2025');
    expect(within(dialog()).getByLabelText('To date')).toHaveValue('02.01.2025');
    await user.click(within(dialog()).getByRole('button', { name: 'Cancel', hidden: true }));
    await vi.waitFor(() => expect(screen.queryByRole('dialog', { hidden: true })).toBeNull());
  });

  it('starts with empty date fields, reads digits typed alone day first, and refuses text that is no date', async () => {
    const entries = numbered(3).map((entry, index) => ({ ...entry, createdAt: `2025-01-0${3 - index} 10:00:00` }));
    serve(entries);
    const user = userEvent.setup();
    await renderLoaded();
    await user.click(await exportButtonShown());
    await dialogShown();
    const from = within(dialog()).getByLabelText('From date');
    const to = within(dialog()).getByLabelText('To date');
    // Empty looks empty: no date in the field, only the format hint.
    expect(from).toHaveValue('');
    expect(from).toHaveAttribute('placeholder', 'DD.MM.VVVV');
    await within(dialog()).findByText('3 encounters will be exported. Leave dates blank to export all.');

    await user.click(from);
    await user.keyboard('02012025');
    expect(within(dialog()).getByText('2 encounters will be exported. Leave dates blank to export all.')).toBeInTheDocument();
    await user.click(to);
    expect(from).toHaveValue('02.01.2025');

    await user.keyboard('31.02.2025');
    // Halfway through a date the field is not called wrong; once it is left, it is. Written in
    // the field's form, it is told apart from text that is no date at all.
    const noSuchDay = 'Kjo ditë nuk është në kalendar: kontrolloni ditën dhe muajin';
    expect(to).not.toHaveAccessibleDescription(noSuchDay);
    await user.click(from);
    expect(to).toHaveAccessibleDescription(noSuchDay);
    expect(download()).toBeDisabled();
    await user.clear(to);
    expect(to).not.toHaveAccessibleDescription(noSuchDay);
    expect(download()).toBeEnabled();
  });

  it('keeps Download disabled when the export set cannot be read', async () => {
    serve(numbered(3));
    await renderLoaded();
    vi.mocked(getEncountersPage).mockRejectedValueOnce('database is locked');
    const user = userEvent.setup();
    await user.click(await exportButtonShown());
    await dialogShown();
    await vi.waitFor(() => expect(consoleErrors).toEqual([['Failed to load encounters:', 'database is locked']]));
    expect(download()).toBeDisabled();
    expect(within(dialog()).getByText(/^0 encounters will be exported/)).toBeInTheDocument();
  });
});
