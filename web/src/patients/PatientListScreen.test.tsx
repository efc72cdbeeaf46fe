import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getPatientsCount, getPatientsPage, type PatientRow } from '../db/ClinicDatabase';
import { PatientListScreen, formatBirthDate } from './PatientListScreen';
import { deferred } from '../test/deferred';

vi.mock('../db/ClinicDatabase', () => ({ getPatientsCount: vi.fn(), getPatientsPage: vi.fn() }));

function row(id: number, overrides: Partial<PatientRow> = {}): PatientRow {
  return {
    id,
    first_name: `Emri${id}`,
    last_name: 'Krasniqi',
    personal_number: `PN${id}`,
    date_of_birth: '1990-01-01',
    gender: 'male',
    email: null,
    phone: `04400${id}`,
    city: 'Prizren',
    blood_type: null,
    allergies: null,
    medical_history: null,
    created_at: '2024-01-01 00:00:00',
    updated_at: '2024-01-01 00:00:00',
    sync_id: null,
    device_id: null,
    needs_sync: 1,
    synced_at: null,
    ...overrides,
  };
}

/** Serves the data functions from `patients`, filtered by first name and paged like the database. */
function serve(patients: PatientRow[]) {
  const matches = (search = '') => patients.filter((patient) => patient.first_name.includes(search.trim()));
  vi.mocked(getPatientsCount).mockImplementation(async (search) => matches(search).length);
  vi.mocked(getPatientsPage).mockImplementation(async (page, size, search) =>
    matches(search).slice(page * size, page * size + size),
  );
}

async function renderList() {
  const handlers = { onAddPatient: vi.fn<() => void>(), onViewPatient: vi.fn<(patientId: number) => void>() };
  render(
    <FluentProvider theme={webLightTheme}>
      <PatientListScreen {...handlers} />
    </FluentProvider>,
  );
  await screen.findByRole('heading', { name: 'Lista e Pacientëve' });
  return handlers;
}

const searchBox = () => screen.getByRole('textbox', { name: 'Kërko pacientë sipas emrit, mbiemrit, numrit personal...' });
const bodyRows = () => screen.queryAllByRole('row').slice(1);

/** The pager's buttons, found beside its page text. */
function pager(pageText: string) {
  const bar = screen.getByText(pageText).parentElement!;
  const [previous, next] = within(bar).getAllByRole('button') as [HTMLElement, HTMLElement];
  return { previous, next };
}

let alerts: string[];

beforeEach(() => {
  alerts = [];
  vi.spyOn(window, 'alert').mockImplementation((message) => void alerts.push(String(message)));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.mocked(getPatientsCount).mockReset();
  vi.mocked(getPatientsPage).mockReset();
});

describe('the list and its pages', () => {
  it('shows the spinner until the first page arrives', async () => {
    const count = deferred<number>();
    vi.mocked(getPatientsCount).mockReturnValue(count.promise);
    vi.mocked(getPatientsPage).mockResolvedValue([row(1)]);
    render(
      <FluentProvider theme={webLightTheme}>
        <PatientListScreen onAddPatient={vi.fn()} onViewPatient={vi.fn()} />
      </FluentProvider>,
    );
    expect(screen.getByText('Duke u ngarkuar...')).toBeInTheDocument();
    expect(screen.queryByRole('heading')).toBeNull();
    await act(async () => count.resolve(1));
    expect(screen.queryByText('Duke u ngarkuar...')).toBeNull();
    expect(getPatientsPage).toHaveBeenCalledWith(0, 20, '');
    expect(getPatientsCount).toHaveBeenCalledWith('');
  });

  it.each([
    { patients: 0, total: '0 pacientë gjithsej', pageText: null, rows: 0 },
    { patients: 1, total: '1 pacientë gjithsej', pageText: 'Faqja 1 nga 1', rows: 1 },
    { patients: 20, total: '20 pacientë gjithsej', pageText: 'Faqja 1 nga 1', rows: 20 },
    { patients: 21, total: '21 pacientë gjithsej', pageText: 'Faqja 1 nga 2', rows: 20 },
  ])('$patients patients', async ({ patients, total, pageText, rows }) => {
    serve(Array.from({ length: patients }, (_, index) => row(index + 1)));
    const { onAddPatient } = await renderList();

    expect(screen.getByText(total)).toBeInTheDocument();
    expect(bodyRows()).toHaveLength(rows);
    if (pageText === null) {
      expect(screen.getByText('Nuk ka pacientë të regjistruar')).toBeInTheDocument();
      await userEvent.click(screen.getByRole('button', { name: 'Shto Pacientin e Parë' }));
      expect(onAddPatient).toHaveBeenCalledOnce();
      expect(screen.queryByText(/^Faqja/)).toBeNull();
      return;
    }
    const { previous, next } = pager(pageText);
    expect(previous).toBeDisabled();
    expect(next).toHaveProperty('disabled', patients <= 20);
  });

  it('pages forward and back with the full-screen spinner, keeping the search text', async () => {
    serve(Array.from({ length: 45 }, (_, index) => row(index + 1, { first_name: index % 2 ? `Besa${index}` : `Ana${index}` })));
    const user = userEvent.setup();
    await renderList();
    expect(pager('Faqja 1 nga 3')).toBeTruthy();

    await user.type(searchBox(), 'Ana');
    // A slow machine may search "A" on the way; only the last search counts.
    await vi.waitFor(() => expect(getPatientsPage).toHaveBeenLastCalledWith(0, 20, 'Ana'));
    expect(await screen.findByText('23 pacientë gjithsej')).toBeInTheDocument();
    await vi.waitFor(() => expect(screen.queryByRole('progressbar')).toBeNull());

    await user.click(pager('Faqja 1 nga 2').next);
    expect(await screen.findByText('Faqja 2 nga 2')).toBeInTheDocument();
    expect(getPatientsPage).toHaveBeenLastCalledWith(1, 20, 'Ana');
    expect(bodyRows()).toHaveLength(3);
    expect(searchBox()).toHaveValue('Ana');
    expect(pager('Faqja 2 nga 2').next).toBeDisabled();

    await user.click(pager('Faqja 2 nga 2').previous);
    expect(await screen.findByText('Faqja 1 nga 2')).toBeInTheDocument();
    expect(bodyRows()).toHaveLength(20);
  });

  it('says when a search finds nothing, also for blanks on an empty list, and offers no add button', async () => {
    serve([]);
    const user = userEvent.setup();
    await renderList();
    await user.type(searchBox(), '  ');
    expect(await screen.findByText('Nuk u gjet asnjë pacient që përputhet me kërkimin tuaj')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Shto Pacientin e Parë' })).toBeNull();
    expect(screen.queryByText(/^Faqja/)).toBeNull();
    expect(screen.getByRole('button', { name: 'Shto Pacient' })).toBeInTheDocument();
  });

  it('shows each row: name and action open the patient, gender abbreviated, "-" for a missing value', async () => {
    serve([
      row(7, { first_name: 'Arta', last_name: 'Berisha', gender: 'female' }),
      row(8, { first_name: 'Dren', gender: 'other', city: '', date_of_birth: '' }),
      row(9, { first_name: 'Gent', gender: 'male' }),
      // Imported rows may hold any text; names of object members are shown like any other.
      row(10, { first_name: 'Hana', gender: '__proto__' }),
      row(11, { first_name: 'Ilir', gender: 'constructor' }),
    ]);
    const { onViewPatient } = await renderList();
    const [arta, dren, gent, hana, ilir] = bodyRows() as [HTMLElement, HTMLElement, HTMLElement, HTMLElement, HTMLElement];
    const cells = (tableRow: HTMLElement) => within(tableRow).getAllByRole('gridcell').map((cell) => cell.textContent);

    expect(cells(arta)).toEqual(['Arta Berisha', 'PN7', new Date(1990, 0, 1).toLocaleDateString(), 'F', '044007', 'Prizren', '']);
    expect(cells(dren).slice(2, 6)).toEqual(['-', 'other', '044008', '-']);
    expect(cells(gent)[3]).toBe('M');
    expect([cells(hana)[3], cells(ilir)[3]]).toEqual(['__proto__', 'constructor']);

    await userEvent.click(within(arta).getByRole('button', { name: 'Arta Berisha' }));
    await userEvent.click(within(gent).getByRole('button', { name: 'Shiko' }));
    expect(onViewPatient.mock.calls).toEqual([[7], [9]]);
  });

  it('names the pager arrows by the page they lead to', async () => {
    serve(Array.from({ length: 45 }, (_, index) => row(index + 1)));
    const user = userEvent.setup();
    await renderList();
    expect(pager('Faqja 1 nga 3').next).toHaveAccessibleName('Faqja 2 nga 3');
    await user.click(pager('Faqja 1 nga 3').next);
    const { previous, next } = pager(await screen.findByText('Faqja 2 nga 3').then((text) => text.textContent!));
    expect([previous, next].map((arrow) => arrow.getAttribute('aria-label'))).toEqual(['Faqja 1 nga 3', 'Faqja 3 nga 3']);
  });

  it('opens a patient and copies a value from the keyboard', async () => {
    serve([row(7, { first_name: 'Arta', last_name: 'Berisha' })]);
    const { onViewPatient } = await renderList();
    const user = userEvent.setup();
    // After the set-up, which puts a clipboard of its own in place.
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const [arta] = bodyRows() as [HTMLElement];

    within(arta).getByRole('button', { name: 'Arta Berisha' }).focus();
    await user.keyboard('{Enter}');
    within(arta).getByRole('button', { name: 'Prizren' }).focus();
    await user.keyboard(' ');
    within(arta).getByRole('button', { name: '044007' }).focus();
    await user.keyboard('{Enter}');
    expect(onViewPatient.mock.calls).toEqual([[7]]);
    await vi.waitFor(() => expect(writeText.mock.calls).toEqual([['Prizren'], ['044007']]));
    expect(within(arta).queryByRole('button', { name: '-' })).toBeNull();
  });

  it('is one Tab stop whose cells the arrow keys reach, Enter and Space acting on the cell', async () => {
    serve([row(1, { first_name: 'Arta', last_name: 'Berisha', city: '' }), row(2, { first_name: 'Besa' })]);
    const { onViewPatient } = await renderList();
    const user = userEvent.setup();
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const [arta, besa] = bodyRows() as [HTMLElement, HTMLElement];
    const grid = screen.getByRole('grid', { name: 'Lista e Pacientëve' });

    // One Tab stop: every cell but one is out of the Tab order (Tab itself is driven end to end).
    const tabStops = () => [...grid.querySelectorAll('[tabindex="0"]')];
    expect(tabStops()).toEqual([within(arta).getByRole('button', { name: 'Arta Berisha' })]);
    (tabStops()[0] as HTMLElement).focus();

    await user.keyboard('{ArrowRight}{ArrowRight}{ArrowRight}{ArrowRight}');
    expect(document.activeElement).toBe(within(arta).getByRole('button', { name: '044001' }));
    await user.keyboard('{Enter}');
    // A cell with nothing to copy takes the focus itself; Enter there does nothing.
    await user.keyboard('{ArrowRight}');
    expect(document.activeElement).toBe(within(arta).getByRole('gridcell', { name: '-' }));
    await user.keyboard('{Enter}{ArrowDown}');
    expect(document.activeElement).toBe(within(besa).getByRole('button', { name: 'Prizren' }));
    await user.keyboard(' {End}');
    expect(document.activeElement).toBe(within(besa).getByRole('button', { name: 'Shiko' }));
    await user.keyboard('{ArrowRight}{ArrowDown}{Enter}{Control>}{Home}{/Control}');
    expect(document.activeElement).toBe(within(arta).getByRole('button', { name: 'Arta Berisha' }));
    await user.keyboard('{ArrowUp}{ArrowLeft} ');
    expect(document.activeElement).toBe(within(arta).getByRole('button', { name: 'Arta Berisha' }));
    expect(onViewPatient.mock.calls).toEqual([[2], [1]]);
    await vi.waitFor(() => expect(writeText.mock.calls).toEqual([['044001'], ['Prizren']]));

    // The cell last focused keeps the Tab stop.
    await user.keyboard('{ArrowDown}{ArrowRight}');
    expect(tabStops()).toEqual([within(besa).getByRole('button', { name: 'PN2' })]);
  });

  it('reports a failed load and keeps what it showed', async () => {
    serve([row(1), row(2)]);
    await renderList();
    vi.mocked(getPatientsPage).mockRejectedValue('database is locked');
    await userEvent.type(searchBox(), 'x');
    await vi.waitFor(() => expect(alerts).toEqual(['Dështoi ngarkimi i pacientëve']));
    expect(bodyRows()).toHaveLength(2);
    expect(screen.getByText('2 pacientë gjithsej')).toBeInTheDocument();
  });
});

describe('searching', () => {
  it('sends one search for three quick keystrokes, 200 ms after the last', async () => {
    serve([row(1, { first_name: 'Arben' }), row(2, { first_name: 'Besa' })]);
    await renderList();
    vi.useFakeTimers();
    vi.mocked(getPatientsPage).mockClear();

    // Fake timers and the user-event helpers do not mix; keystrokes arrive as input changes.
    for (const typed of ['A', 'Ar', 'Arb']) {
      fireEvent.change(searchBox(), { target: { value: typed } });
      await act(async () => vi.advanceTimersByTime(50));
    }
    expect(searchBox()).toHaveValue('Arb');
    await act(async () => vi.advanceTimersByTime(149));
    expect(getPatientsPage).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(vi.mocked(getPatientsPage).mock.calls).toEqual([[0, 20, 'Arb']]);
    expect(vi.mocked(getPatientsCount).mock.calls.at(-1)).toEqual(['Arb']);
    expect(bodyRows()).toHaveLength(1);
  });

  it('keeps the list on screen with a small spinner in the search box while searching', async () => {
    serve([row(1)]);
    await renderList();
    const page = deferred<PatientRow[]>();
    vi.mocked(getPatientsPage).mockReturnValue(page.promise);
    await userEvent.type(searchBox(), 'E');
    await vi.waitFor(() => expect(getPatientsPage).toHaveBeenLastCalledWith(0, 20, 'E'));
    expect(bodyRows()).toHaveLength(1);
    expect(await screen.findByRole('progressbar')).toBeInTheDocument();
    await act(async () => page.resolve([row(1)]));
    expect(screen.queryByRole('progressbar')).toBeNull();
  });

  it('shows the answers of the latest search when an older one answers after it', async () => {
    serve([]);
    const user = userEvent.setup();
    await renderList();
    const older = { count: deferred<number>(), page: deferred<PatientRow[]>() };
    const newer = { count: deferred<number>(), page: deferred<PatientRow[]>() };
    vi.mocked(getPatientsCount).mockReturnValueOnce(older.count.promise).mockReturnValueOnce(newer.count.promise);
    vi.mocked(getPatientsPage).mockReturnValueOnce(older.page.promise).mockReturnValueOnce(newer.page.promise);

    await user.type(searchBox(), 'A');
    await vi.waitFor(() => expect(getPatientsPage).toHaveBeenCalledTimes(2));
    await user.type(searchBox(), 'n');
    await vi.waitFor(() => expect(getPatientsPage).toHaveBeenCalledTimes(3));

    await act(async () => {
      newer.count.resolve(1);
      newer.page.resolve([row(5, { first_name: 'Ana' })]);
    });
    // The older search's count lands first, its rows later: neither may replace the newer answer.
    await act(async () => older.count.resolve(30));
    await act(async () => older.page.resolve(Array.from({ length: 20 }, (_, index) => row(index + 10))));

    expect(bodyRows()).toHaveLength(1);
    expect(within(bodyRows()[0]!).getByRole('button', { name: 'Ana Krasniqi' })).toBeInTheDocument();
    expect(screen.getByText('1 pacientë gjithsej')).toBeInTheDocument();
    expect(screen.queryByRole('progressbar')).toBeNull();
  });
});

describe('copying', () => {
  function cell(tableRow: HTMLElement, text: string) {
    return within(tableRow).getByRole('gridcell', { name: new RegExp(`^${text}`) });
  }
  const marked = () => document.querySelectorAll('[data-copied]');

  it('copies a value, marks one cell at a time, and clears the mark 1,500 ms after each copy', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    serve([row(1), row(2, { city: 'Pejë' })]);
    await renderList();
    vi.useFakeTimers();
    const [first, second] = bodyRows() as [HTMLElement, HTMLElement];

    fireEvent.click(within(cell(first, '044001')).getByText('044001'));
    await act(async () => {});
    expect(writeText).toHaveBeenLastCalledWith('044001');
    expect(cell(first, '044001')).toContainElement(marked()[0] as HTMLElement);

    await act(async () => vi.advanceTimersByTime(1000));
    fireEvent.click(within(cell(second, 'Pejë')).getByText('Pejë'));
    await act(async () => {});
    expect(writeText).toHaveBeenLastCalledWith('Pejë');
    expect(marked()).toHaveLength(1);
    expect(cell(second, 'Pejë')).toContainElement(marked()[0] as HTMLElement);

    // The first copy's timer ends the mark, wherever it is by then.
    await act(async () => vi.advanceTimersByTime(500));
    expect(marked()).toHaveLength(0);
  });

  it('copies the shown birth date, nothing for "-", and survives a missing clipboard', async () => {
    Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
    serve([row(1, { city: '' })]);
    await renderList();
    const [only] = bodyRows() as [HTMLElement];
    await userEvent.click(within(only).getByText('-'));
    expect(marked()).toHaveLength(0);

    const shown = new Date(1990, 0, 1).toLocaleDateString();
    await userEvent.click(within(only).getByText(shown));
    expect(marked()).toHaveLength(1);

    const writeText = vi.fn(() => Promise.reject(new Error('denied')));
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await userEvent.click(within(only).getByText('PN1'));
    expect(writeText).toHaveBeenCalledWith('PN1');
    expect(cell(only, 'PN1')).toContainElement(marked()[0] as HTMLElement);
  });
});

describe('formatBirthDate', () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  it.each(['America/Los_Angeles', 'Pacific/Kiritimati', 'UTC'])('keeps the stored day in %s', (timeZone) => {
    process.env.TZ = timeZone;
    const inUtc = new Intl.DateTimeFormat(undefined, { timeZone: 'UTC' });
    expect(formatBirthDate('1990-01-01')).toBe(inUtc.format(Date.UTC(1990, 0, 1)));
    expect(formatBirthDate('2024-12-31')).toBe(inUtc.format(Date.UTC(2024, 11, 31)));
    expect(formatBirthDate('0099-12-31')).not.toContain('1999');
  });

  it.each([
    { stored: '0090-03-15', en: '3/15/0090', sq: '15.3.0090' },
    { stored: '1985-07-14', en: '7/14/1985', sq: '14.7.1985' },
    { stored: '12345-01-01', en: '1/1/12345', sq: '1.1.12345' },
  ])('shows every digit of the year $stored in the locale\'s order', ({ stored, en, sq }) => {
    expect(formatBirthDate(stored, 'en-US')).toBe(en);
    expect(formatBirthDate(stored, 'sq-AL')).toBe(sq);
  });

  it('shows an empty date as nothing and a text that is no date as stored', () => {
    expect(formatBirthDate('')).toBe('');
    expect(formatBirthDate(null)).toBe('');
    expect(formatBirthDate('2023-02-30')).toBe('2023-02-30');
    expect(formatBirthDate('01.02.1990')).toBe('01.02.1990');
  });
});
