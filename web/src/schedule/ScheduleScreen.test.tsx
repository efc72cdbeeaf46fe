import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  cancelVisit,
  getUpcomingVisits,
  getUpcomingVisitsCount,
  getWeekVisits,
  scheduleVisit,
  type Visit,
} from '../db/ClinicDatabase';
import { ScheduleScreen, entryCell } from './ScheduleScreen';
import { deferred } from '../test/deferred';
import { visitRecord } from '../test/visits';

vi.mock('../db/ClinicDatabase', () => ({
  initDatabase: vi.fn(() => Promise.resolve()),
  getWeekVisits: vi.fn(),
  getUpcomingVisits: vi.fn(),
  getUpcomingVisitsCount: vi.fn(),
  cancelVisit: vi.fn(),
  scheduleVisit: vi.fn(),
  searchPatients: vi.fn(() => Promise.resolve([])),
}));
// The grid draws 364 slot cells; rendering it is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

vi.mock('../shared/usageEvents', () => ({ trackEvent: vi.fn(() => Promise.resolve()) }));

const ERROR = 'Dështoi planifikimi i vizitës. Ju lutemi provoni përsëri.';

let nextId = 1;
function visit(scheduledAt: string | null, fields: Partial<Visit> = {}): Visit {
  const id = nextId++;
  return visitRecord({ id, patientName: `Patient ${nextId}`, scheduledAt, ...fields });
}

/** Serves `week` for every week load and `upcoming` page by page. */
function serve(week: Visit[], upcoming: Visit[] = []) {
  vi.mocked(getWeekVisits).mockImplementation(async () => week);
  vi.mocked(getUpcomingVisits).mockImplementation(async (offset, limit) => upcoming.slice(offset, offset + limit));
  vi.mocked(getUpcomingVisitsCount).mockImplementation(async () => upcoming.length);
}

const handlers = { onViewPatient: vi.fn(), onNewEncounter: vi.fn() };

async function openScreen() {
  render(
    <FluentProvider theme={webLightTheme}>
      <ScheduleScreen {...handlers} />
    </FluentProvider>,
  );
  await waitFor(() => expect(getWeekVisits).toHaveBeenCalled());
  await waitFor(() => expect(getUpcomingVisitsCount).toHaveBeenCalled());
}

// Cells by their accessible name (aria-label); a role query over the 364 cells is slow.
const cell = (label: string) => screen.getByLabelText(label, { selector: '[role="gridcell"]' });
// The dialogs mount through a portal, which can take a render of its own.
const dialog = () => screen.findByRole('dialog', {});
const sidebar = () => screen.getByTestId('upcoming-list');

let scrollTops: number[];
let alerts: string[];

beforeEach(() => {
  // The clock runs on from the time each test sets: the dialogs' motion waits for animation
  // frames, which never come while time stands still.
  vi.useFakeTimers({ toFake: ['Date'], shouldAdvanceTime: true });
  alerts = [];
  scrollTops = [];
  vi.spyOn(window, 'alert').mockImplementation((message) => void alerts.push(String(message)));
  vi.spyOn(HTMLElement.prototype, 'scrollTop', 'set').mockImplementation((value: number) => void scrollTops.push(value));
  handlers.onViewPatient.mockClear();
  handlers.onNewEncounter.mockClear();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  for (const mock of [getWeekVisits, getUpcomingVisits, getUpcomingVisitsCount, cancelVisit, scheduleVisit]) {
    vi.mocked(mock).mockReset();
  }
});

describe.each(['Europe/Tirane', 'America/Los_Angeles'])('ScheduleScreen in %s', (zone) => {
  const savedZone = process.env.TZ;
  beforeEach(() => {
    process.env.TZ = zone;
  });
  afterEach(() => {
    process.env.TZ = savedZone;
  });

  it('opens on the current week scrolled to now; the slot in progress is past, the next one books', async () => {
    vi.setSystemTime(new Date(2026, 11, 16, 10, 30, 5));
    serve([]);
    await openScreen();
    expect(vi.mocked(getWeekVisits).mock.calls).toEqual([['2026-12-14', '2026-12-21']]);
    expect(scrollTops).toEqual([272]);
    expect(screen.getByText('Dec 14 – Dec 20, 2026')).toBeInTheDocument();

    await userEvent.click(cell('Wed 16 10:30'));
    expect(screen.queryByRole('dialog')).toBeNull();
    await userEvent.click(cell('Wed 16 10:45'));
    expect(within(await dialog()).getByText('Vizitë e re — 2026-12-16 10:45')).toBeInTheDocument();
  });

  it('places each visit in the slots it covers, with the count where several meet', async () => {
    vi.setSystemTime(new Date(2026, 11, 17, 9, 20));
    serve([
      visit('2026-12-17T09:00', { patientName: 'Long Visit', durationMinutes: 60 }),
      visit('2026-12-18T09:00', { patientName: 'Half Hour', durationMinutes: 30 }),
      visit('2026-12-18T09:15', { patientName: 'Quarter', durationMinutes: 15, patientId: 4 }),
      visit('2026-12-19 06:45', { patientName: 'Early', durationMinutes: 30 }),
      visit('2026-12-19T19:30', { patientName: 'Late', durationMinutes: 60 }),
      visit('2026-12-20T12:00', { patientName: 'Zero', durationMinutes: 0 }),
      visit('2026-12-20T13:00', { patientName: 'Done', status: 'completed' }),
    ]);
    await openScreen();
    const chips = (name: string) =>
      screen.queryAllByLabelText(new RegExp(`, ${name}$`), { selector: '[role="gridcell"]' }).map((found) => found.getAttribute('aria-label'));

    expect(chips('Long Visit')).toEqual(['Thu 17 09:00, Long Visit', 'Thu 17 09:15, Long Visit', 'Thu 17 09:30, Long Visit', 'Thu 17 09:45, Long Visit']);
    expect(chips('Half Hour')).toEqual(['Fri 18 09:00, Half Hour']);
    expect(chips('2 visits')).toEqual(['Fri 18 09:15, 2 visits']);
    expect(chips('Early')).toEqual(['Sat 19 07:00, Early']);
    expect(chips('Late')).toEqual(['Sat 19 19:30, Late', 'Sat 19 19:45, Late']);
    expect(chips('Zero')).toEqual([]);
    expect(within(cell('Fri 18 09:00, Half Hour')).getByTitle('Half Hour · 09:00 – 09:30')).toHaveTextContent('Half Hour');

    // Muted: past slots and completed visits. A past slot in today's column looks past.
    const background = (label: string) => getComputedStyle(cell(label)).backgroundColor;
    const chipBackground = (label: string, name: string) => getComputedStyle(within(cell(label)).getByText(name).parentElement as HTMLElement).backgroundColor;
    expect(chipBackground('Thu 17 09:15, Long Visit', 'Long Visit')).toBe('var(--colorNeutralBackground5)');
    expect(chipBackground('Thu 17 09:30, Long Visit', 'Long Visit')).toBe('var(--colorBrandBackground)');
    expect(chipBackground('Sun 20 13:00, Done', 'Done')).toBe('var(--colorNeutralBackground5)');
    expect(background('Thu 17 09:15, Long Visit')).toBe('var(--colorNeutralBackground3)');
    expect(background('Thu 17 09:30, Long Visit')).toBe('var(--colorBrandBackground2)');
  });
});

describe('the cell Tab enters the week grid on', () => {
  // Wednesday 16 December 2026 in the week of Monday 14 December.
  const monday = new Date(2026, 11, 14);
  it.each([
    ['now, in the current week', new Date(2026, 11, 16, 10, 20), monday, { row: 13, column: 2 }],
    ['the slot that starts now', new Date(2026, 11, 16, 10, 15), monday, { row: 13, column: 2 }],
    ['the first slot before the day starts', new Date(2026, 11, 16, 6, 59), monday, { row: 0, column: 2 }],
    ['the last slot after the day ends', new Date(2026, 11, 16, 22, 0), monday, { row: 51, column: 2 }],
    ['Sunday, the last column', new Date(2026, 11, 20, 7, 0), monday, { row: 0, column: 6 }],
    ['the first cell of another week', new Date(2026, 11, 16, 10, 20), new Date(2026, 11, 21), { row: 0, column: 0 }],
  ])('%s', (_, now, week, cell) => {
    expect(entryCell(week, now)).toEqual(cell);
  });
});

describe('ScheduleScreen dialogs', () => {
  beforeEach(() => {
    vi.setSystemTime(new Date(2026, 11, 17, 9, 20));
  });

  it('opens a visit from its chip, never the booking of the cell; books the chip slot when it has not begun', async () => {
    serve([visit('2026-12-17T09:00', { patientName: 'Long Visit', durationMinutes: 60, patientId: 9, phone: '+38344' })]);
    await openScreen();

    await userEvent.click(within(cell('Thu 17 09:15, Long Visit')).getByText('Long Visit'));
    expect(within(await dialog()).getByRole('heading', { name: 'Long Visit' })).toBeInTheDocument();
    expect(within(await dialog()).getByText('09:00 – 10:00')).toBeInTheDocument();
    expect(within(await dialog()).getByText('Dec 17, 2026')).toBeInTheDocument();
    expect(within(await dialog()).queryByRole('button', { name: 'Shto' })).toBeNull();
    await userEvent.click(within(await dialog()).getByRole('button', { name: 'Mbyll' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    await userEvent.click(within(cell('Thu 17 09:45, Long Visit')).getByText('Long Visit'));
    await userEvent.click(within(await dialog()).getByRole('button', { name: 'Shto' }));
    await waitFor(() => expect(screen.getAllByRole('dialog')).toHaveLength(1));
    expect(within(await dialog()).getByText('Vizitë e re — 2026-12-17 09:45')).toBeInTheDocument();
  });

  it('hands the patient on: its detail by id, the encounter form with name and phone', async () => {
    serve([
      visit('2026-12-17T11:00', { patientName: 'Linked', patientId: 9, phone: '+38344' }),
      visit('2026-12-17T12:00', { patientName: 'Walk In', phone: '049' }),
    ]);
    await openScreen();

    await userEvent.click(within(cell('Thu 17 11:00, Linked')).getByText('Linked'));
    await userEvent.click(within(await dialog()).getByRole('button', { name: 'Pacient i regjistruar' }));
    expect(handlers.onViewPatient).toHaveBeenCalledWith(9);

    await userEvent.click(within(cell('Thu 17 11:00, Linked')).getByText('Linked'));
    await userEvent.click(within(await dialog()).getByRole('button', { name: 'Vizitë e Re' }));
    await userEvent.click(within(cell('Thu 17 12:00, Walk In')).getByText('Walk In'));
    expect(within(await dialog()).queryByRole('button', { name: 'Pacient i regjistruar' })).toBeNull();
    await userEvent.click(within(await dialog()).getByRole('button', { name: 'Vizitë e Re' }));
    expect(handlers.onNewEncounter.mock.calls).toEqual([
      [{ patientId: 9, patientName: 'Linked', phone: '+38344' }],
      [{ patientName: 'Walk In', phone: '049' }],
    ]);
  });

  it('lists a crowded slot, opens each visit from it, and offers booking only before the slot begins', async () => {
    serve([
      visit('2026-12-17T09:00', { patientName: 'First', durationMinutes: 30 }),
      visit('2026-12-17T09:15', { patientName: 'Second' }),
      visit('2026-12-18T09:00', { patientName: 'Third' }),
      visit('2026-12-18T09:00', { patientName: 'Fourth' }),
    ]);
    await openScreen();

    await userEvent.click(within(cell('Thu 17 09:15, 2 visits')).getByText('2 visits'));
    expect(within(await dialog()).getByRole('heading', { name: '09:15 — Thu 17' })).toBeInTheDocument();
    expect(within(await dialog()).queryByRole('button', { name: 'Shto' })).toBeNull();
    await userEvent.click(within(await dialog()).getByRole('button', { name: /^Second/ }));
    await waitFor(() => expect(screen.getAllByRole('dialog')).toHaveLength(1));
    expect(within(await dialog()).getByRole('heading', { name: 'Second' })).toBeInTheDocument();
    expect(within(await dialog()).queryByRole('button', { name: 'Shto' })).toBeNull();
    await userEvent.click(within(await dialog()).getByRole('button', { name: 'Mbyll' }));

    await userEvent.click(within(cell('Fri 18 09:00, 2 visits')).getByText('2 visits'));
    await userEvent.click(within(await dialog()).getByRole('button', { name: 'Shto' }));
    await waitFor(() => expect(screen.getAllByRole('dialog')).toHaveLength(1));
    expect(within(await dialog()).getByText('Vizitë e re — 2026-12-18 09:00')).toBeInTheDocument();
  });

  it('cancels at once and refreshes; a refused cancel keeps the dialog, a failed refresh is no failed cancel', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const kept = visit('2026-12-17T12:00', { patientName: 'Kept' });
    const gone = visit('2026-12-17T11:00', { patientName: 'Gone' });
    let week = [gone, kept];
    let upcoming = [gone, kept];
    vi.mocked(getWeekVisits).mockImplementation(async () => week);
    vi.mocked(getUpcomingVisits).mockImplementation(async () => upcoming);
    vi.mocked(getUpcomingVisitsCount).mockImplementation(async () => upcoming.length);
    await openScreen();
    expect(await screen.findByText('2 planifikuar')).toBeInTheDocument();

    vi.mocked(cancelVisit).mockRejectedValueOnce('database is locked');
    await userEvent.click(within(sidebar()).getByRole('button', { name: /^Gone/ }));
    expect(within(await dialog()).queryByRole('button', { name: 'Shto' })).toBeNull();
    await userEvent.click(within(await dialog()).getByRole('button', { name: 'Anulo Vizitën' }));
    await waitFor(() => expect(alerts).toEqual([ERROR]));
    expect(within(await dialog()).getByRole('button', { name: 'Anulo Vizitën' })).toBeEnabled();

    vi.mocked(cancelVisit).mockImplementationOnce(async () => {
      week = [kept];
      upcoming = [kept];
    });
    await userEvent.click(within(await dialog()).getByRole('button', { name: 'Anulo Vizitën' }));
    await waitFor(() => expect(screen.queryByText('1 planifikuar')).toBeInTheDocument());
    expect(vi.mocked(cancelVisit).mock.calls).toEqual([[gone.id], [gone.id]]);
    expect(screen.queryByLabelText(/, Gone$/, { selector: '[role="gridcell"]' })).toBeNull();
    expect(within(sidebar()).queryByText('Gone')).toBeNull();
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    vi.mocked(cancelVisit).mockResolvedValueOnce(undefined);
    vi.mocked(getWeekVisits).mockRejectedValueOnce('database is locked');
    vi.mocked(getUpcomingVisits).mockRejectedValueOnce('database is locked');
    await userEvent.click(within(cell('Thu 17 12:00, Kept')).getByText('Kept'));
    await userEvent.click(within(await dialog()).getByRole('button', { name: 'Anulo Vizitën' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(errors).toHaveBeenCalledTimes(3));
    expect(alerts).toEqual([ERROR]);
  });

  it('moves by weeks in calendar days, shows Today away from the current week, and labels the year change', async () => {
    serve([]);
    await openScreen();
    expect(screen.queryByRole('button', { name: 'Today' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Dec 21 – Dec 27, 2026' }));
    await userEvent.click(screen.getByRole('button', { name: 'Dec 28 – Jan 3, 2027' }));
    expect(screen.getByText('Dec 28 – Jan 3, 2027')).toBeInTheDocument();
    await waitFor(() => expect(vi.mocked(getWeekVisits).mock.calls.at(-1)).toEqual(['2026-12-28', '2027-01-04']));
    await userEvent.click(screen.getByRole('button', { name: 'Today' }));
    expect(screen.getByText('Dec 14 – Dec 20, 2026')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Today' })).toBeNull();
    // The upcoming list is not reloaded by a change of week.
    expect(getUpcomingVisitsCount).toHaveBeenCalledTimes(1);
  });

  it('books from the keyboard: Tab enters on the slot of now, arrows move through the grid, Enter opens the slot', async () => {
    serve([]);
    await openScreen();
    // Thursday 09:20: the grid's one Tab stop is now's slot, not Monday 07:00.
    const now = cell('Thu 17 09:15');
    expect(now).toHaveAttribute('tabindex', '0');
    expect(cell('Mon 14 07:00')).toHaveAttribute('tabindex', '-1');
    now.focus();
    await userEvent.keyboard('{ArrowRight}{ArrowDown}{ArrowDown}{ArrowUp}');
    expect(cell('Fri 18 09:30')).toHaveFocus();
    await userEvent.keyboard('{Enter}');
    expect(within(await dialog()).getByText('Vizitë e re — 2026-12-18 09:30')).toBeInTheDocument();
  });

  it('enters another week on its first slot', async () => {
    serve([]);
    await openScreen();
    await userEvent.click(screen.getByRole('button', { name: 'Dec 21 – Dec 27, 2026' }));
    await waitFor(() => expect(cell('Mon 21 07:00')).toHaveAttribute('tabindex', '0'));
  });
});

describe('ScheduleScreen loading', () => {
  beforeEach(() => {
    vi.setSystemTime(new Date(2026, 11, 17, 6, 40));
  });

  it('opens at the top before 07:00 and pages 45 upcoming visits 20, 20 and 5, counted once', async () => {
    const upcoming = Array.from({ length: 45 }, (_, index) =>
      visit(`2026-12-${String(18 + Math.floor(index / 10)).padStart(2, '0')}T${String(8 + (index % 10)).padStart(2, '0')}:00`, {
        patientName: `Upcoming ${index + 1}`,
      }),
    );
    serve([], upcoming);
    await openScreen();
    expect(scrollTops).toEqual([0]);
    expect(await screen.findByText('45 planifikuar')).toBeInTheDocument();
    const entries = () => within(sidebar()).getAllByRole('button');
    expect(entries()).toHaveLength(20);
    expect(entries()[0]).toHaveTextContent('Upcoming 1Dec 18, 2026 · 08:00');

    fireEvent.scroll(sidebar());
    await waitFor(() => expect(entries()).toHaveLength(40));
    fireEvent.scroll(sidebar());
    await waitFor(() => expect(entries()).toHaveLength(45));
    fireEvent.scroll(sidebar());
    expect(vi.mocked(getUpcomingVisits).mock.calls).toEqual([[0, 20], [20, 20], [40, 20]]);
    expect(getUpcomingVisitsCount).toHaveBeenCalledTimes(1);
    expect(entries()[44]).toHaveTextContent('Upcoming 45');
  });

  it('drops the answer of a week no longer shown, even when it arrives last', async () => {
    const current = deferred<Visit[]>();
    const next = deferred<Visit[]>();
    vi.mocked(getWeekVisits).mockReturnValueOnce(current.promise).mockReturnValueOnce(next.promise);
    vi.mocked(getUpcomingVisits).mockResolvedValue([]);
    vi.mocked(getUpcomingVisitsCount).mockResolvedValue(0);
    await openScreen();
    await userEvent.click(screen.getByRole('button', { name: 'Dec 21 – Dec 27, 2026' }));
    await act(async () => next.resolve([visit('2026-12-22T10:00', { patientName: 'Next Week' })]));
    await act(async () => current.resolve([visit('2026-12-15T10:00', { patientName: 'Old Week' })]));
    expect(cell('Tue 22 10:00, Next Week')).toBeInTheDocument();
    expect(screen.queryByLabelText(/Old Week/, { selector: '[role="gridcell"]' })).toBeNull();
  });

  it('lets a first-page load supersede a page being appended, and leaves no spinner behind', async () => {
    const upcoming = Array.from({ length: 30 }, (_, index) => visit(`2026-12-20T${String(7 + (index % 12)).padStart(2, '0')}:00`, { patientName: `U${index + 1}` }));
    serve([], upcoming);
    await openScreen();
    await waitFor(() => expect(within(sidebar()).getAllByRole('button')).toHaveLength(20));

    const appended = deferred<Visit[]>();
    vi.mocked(getUpcomingVisits).mockReturnValueOnce(appended.promise);
    fireEvent.scroll(sidebar());
    expect(within(sidebar()).getByRole('progressbar')).toBeInTheDocument();

    // A booking's refresh asks for the first page while the append is still out.
    vi.mocked(scheduleVisit).mockResolvedValue(99);
    await userEvent.click(cell('Fri 18 10:00'));
    fireEvent.change(await screen.findByRole('textbox', { name: /^Emri i Pacientit/ }), { target: { value: 'Ana' } });
    fireEvent.change(screen.getByRole('textbox', { name: /^Numri i Telefonit/ }), { target: { value: '044' } });
    await userEvent.click(within(await dialog()).getByRole('button', { name: 'Shto' }));
    await waitFor(() => expect(getUpcomingVisitsCount).toHaveBeenCalledTimes(2));
    // The toolkit may still hide the page behind the closed dialog from the accessibility tree
    // for a moment, so the list is read with hidden elements included.
    const entries = () => within(sidebar()).getAllByRole('button', { hidden: true });
    const spinner = () => within(sidebar()).queryByRole('progressbar', { hidden: true });
    await waitFor(() => expect(spinner()).toBeNull());
    expect(entries()).toHaveLength(20);

    await act(async () => appended.resolve(upcoming.slice(20, 30)));
    expect(entries()).toHaveLength(20);
    expect(spinner()).toBeNull();

    fireEvent.scroll(sidebar());
    await waitFor(() => expect(entries()).toHaveLength(30));
    expect(vi.mocked(getUpcomingVisits).mock.calls.at(-1)).toEqual([20, 20]);
  });
});
