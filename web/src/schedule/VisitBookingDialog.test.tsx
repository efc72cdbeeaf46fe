import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { scheduleVisit, searchPatients, type NewVisit, type PatientSummary } from '../db/ClinicDatabase';
import { trackEvent } from '../shared/usageEvents';
import { VisitBookingDialog } from './VisitBookingDialog';
import { deferred } from '../test/deferred';
import { vitalCasesInBothLanguages, vitalLabels } from '../test/vitalCases';

vi.mock('../db/ClinicDatabase', () => ({ scheduleVisit: vi.fn(), searchPatients: vi.fn() }));
vi.mock('../shared/usageEvents', () => ({ trackEvent: vi.fn(() => Promise.resolve()) }));

const REQUIRED = 'E domosdoshme';
const MONDAY = new Date(2026, 11, 14);
const ARTA: PatientSummary = { id: 7, firstName: 'Arta', lastName: 'Berisha', phone: '+38344123456', personalNumber: '1234567890' };

let alerts: string[];
let refresh: ReturnType<typeof vi.fn<() => Promise<void>>>;
let reopen: (slotLabel: string) => void;
let isOpen: () => boolean;

/** The dialog as the screen holds it: open state, the slot and a new opening each time. */
function Host({ initialSlot }: { initialSlot: string }) {
  const [state, setState] = useState({ open: true, slotLabel: initialSlot, opening: 1 });
  reopen = (slotLabel) => setState((current) => ({ open: true, slotLabel, opening: current.opening + 1 }));
  isOpen = () => state.open;
  return (
    <VisitBookingDialog
      open={state.open}
      request={{ day: MONDAY, slotLabel: state.slotLabel }}
      opening={state.opening}
      onOpenChange={(open) => setState((current) => ({ ...current, open }))}
      refresh={refresh}
    />
  );
}

function openDialog(slotLabel = '09:15') {
  render(
    <FluentProvider theme={webLightTheme}>
      <Host initialSlot={slotLabel} />
    </FluentProvider>,
  );
  return screen.getByRole('dialog');
}

const field = {
  name: () => screen.getByRole('textbox', { name: /^Emri i Pacientit/ }),
  phone: () => screen.getByRole('textbox', { name: /^Numri i Telefonit/ }),
  bp: () => screen.getByRole('textbox', { name: 'Presioni i Gjakut' }),
  heartRate: () => screen.getByRole('textbox', { name: 'Rrahjet e Zemrës' }),
  temperature: () => screen.getByRole('textbox', { name: 'Temperatura' }),
  spo2: () => screen.getByRole('textbox', { name: 'SpO₂' }),
  weight: () => screen.getByRole('textbox', { name: 'Pesha' }),
  search: () => screen.getByRole('combobox', { name: /^Lidh me pacient/ }),
  duration: () => screen.getByRole('combobox', { name: /^\d\d:\d\d – / }),
};
const submitButton = () => screen.getByRole('button', { name: /^(Shto|Duke planifikuar\.\.\.)$/ });
const booked = (): NewVisit[] => vi.mocked(scheduleVisit).mock.calls.map(([visit]) => visit);

function type(input: HTMLElement, value: string) {
  fireEvent.change(input, { target: { value } });
}

const resultList = () => screen.findByRole('listbox', {});

async function linkArta() {
  vi.mocked(searchPatients).mockResolvedValue([ARTA]);
  await userEvent.type(field.search(), 'art');
  fireEvent.mouseDown(within(await resultList()).getByRole('option'));
}

beforeEach(() => {
  alerts = [];
  refresh = vi.fn(() => Promise.resolve());
  vi.spyOn(window, 'alert').mockImplementation((message) => void alerts.push(String(message)));
  vi.mocked(scheduleVisit).mockResolvedValue(1);
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.mocked(scheduleVisit).mockReset();
  vi.mocked(searchPatients).mockReset();
  vi.mocked(trackEvent).mockClear();
});

describe('VisitBookingDialog', () => {
  it('books the opened slot: the title joins date and time by a blank, the stored start by "T", the end follows the duration', async () => {
    const dialog = openDialog('09:15');
    expect(within(dialog).getByText('Vizitë e re — 2026-12-14 09:15')).toBeInTheDocument();
    expect(within(dialog).getByText('09:15 – 09:30')).toBeInTheDocument();
    await userEvent.selectOptions(field.duration(), '120 min');
    expect(within(dialog).getByText('09:15 – 11:15')).toBeInTheDocument();

    type(field.name(), '  Ana Banana ');
    type(field.phone(), '+383 (44) 123-456');
    await userEvent.click(submitButton());

    await waitFor(() => expect(refresh).toHaveBeenCalledTimes(1));
    expect(booked()).toEqual([
      { patientName: '  Ana Banana ', phone: '+38344123-456', scheduledAt: '2026-12-14T09:15', durationMinutes: 120 },
    ]);
    expect(vi.mocked(trackEvent).mock.calls).toEqual([['visit_scheduled', { linked_patient: 0 }]]);
    expect(isOpen()).toBe(false);
    expect(alerts).toEqual([]);
  });

  it.each([
    { label: 'numbers as typed', typed: { bp: '120/80', heartRate: '72', temperature: '36.6', spo2: '98', weight: '81.5' }, stored: { bp: '120/80', heartRate: 72, temperature: 36.6, spo2: 98, weight: 81.5 } },
    { label: 'a measured 0 stays 0', typed: { heartRate: '0', weight: '0' }, stored: { heartRate: 0, weight: 0 } },
    { label: 'empty vitals are absent', typed: {}, stored: {} },
  ])('stores vital signs: $label', async ({ typed, stored }) => {
    openDialog();
    type(field.name(), 'Ana');
    type(field.phone(), '044');
    for (const [vital, value] of Object.entries(typed)) type(field[vital as keyof typeof typed](), value);
    await userEvent.click(submitButton());
    await waitFor(() => expect(scheduleVisit).toHaveBeenCalledTimes(1));
    expect(booked()[0]).toEqual({ patientName: 'Ana', phone: '044', scheduledAt: '2026-12-14T09:15', durationMinutes: 15, ...stored });
  });

  it.each(vitalCasesInBothLanguages)(
    'reads $vital $text as every vital-sign form does ($lng)',
    async ({ lng, vital, text, stored, refused }) => {
      const { i18n } = await import('../i18n');
      await act(() => i18n.changeLanguage(lng));
      try {
        openDialog();
        const labels = lng === 'sq' ? { name: /^Emri i Pacientit/, phone: /^Numri i Telefonit/, submit: 'Shto' } : { name: /^Patient Name/, phone: /^Phone Number/, submit: 'Schedule Visit' };
        type(screen.getByRole('textbox', { name: labels.name }), 'Ana');
        type(screen.getByRole('textbox', { name: labels.phone }), '044');
        const input = screen.getByRole('textbox', { name: vitalLabels[lng][vital] });
        type(input, text);
        await userEvent.click(screen.getByRole('button', { name: labels.submit }));
        if (refused) {
          expect(input).toHaveAccessibleDescription(refused[lng]);
          expect(input).toHaveFocus();
          expect(input).toHaveValue(text);
          expect(isOpen()).toBe(true);
          expect(scheduleVisit).not.toHaveBeenCalled();
          // Put right, the message leaves with the change and the booking goes through.
          type(input, '');
          expect(input).not.toHaveAccessibleDescription(refused[lng]);
          await userEvent.click(screen.getByRole('button', { name: labels.submit }));
        }
        await waitFor(() => expect(scheduleVisit).toHaveBeenCalledTimes(1));
        expect(booked()[0]).toStrictEqual({
          patientName: 'Ana',
          phone: '044',
          scheduledAt: '2026-12-14T09:15',
          durationMinutes: 15,
          ...(stored === undefined ? {} : { [vital]: stored }),
        });
      } finally {
        await act(() => i18n.changeLanguage('sq'));
      }
    },
  );

  it('asks for name and phone before it sends anything, focusing the first; a name of blanks passes', async () => {
    openDialog();
    expect(screen.queryByText(REQUIRED)).toBeNull();
    await userEvent.click(submitButton());
    expect(screen.getAllByText(REQUIRED)).toHaveLength(2);
    expect(field.name()).toHaveFocus();

    type(field.name(), '   ');
    await userEvent.click(submitButton());
    expect(screen.getAllByText(REQUIRED)).toHaveLength(1);
    expect(field.phone()).toHaveFocus();
    expect(scheduleVisit).not.toHaveBeenCalled();

    type(field.phone(), '044');
    await userEvent.click(submitButton());
    await waitFor(() => expect(scheduleVisit).toHaveBeenCalledTimes(1));
    expect(booked()[0]).toMatchObject({ patientName: '   ', phone: '044' });
  });

  it('keeps only digits, "+" and "-" of a typed or pasted phone', async () => {
    openDialog();
    await userEvent.type(field.phone(), '04a4-b1');
    expect(field.phone()).toHaveValue('044-1');
    await userEvent.clear(field.phone());
    await userEvent.click(field.phone());
    await userEvent.paste('(044) 123 456');
    expect(field.phone()).toHaveValue('044123456');
  });

  it('fills and locks name and phone from a linked patient, and books with its id; removing the link empties both', async () => {
    openDialog();
    await linkArta();
    expect(field.name()).toHaveValue('Arta Berisha');
    expect(field.phone()).toHaveValue('+38344123456');
    expect(field.name()).toBeDisabled();
    expect(field.phone()).toBeDisabled();
    expect(screen.getByText('+38344123456 · 1234567890')).toBeInTheDocument();
    expect(screen.queryByRole('combobox', { name: /^Lidh me pacient/ })).toBeNull();
    // The focus follows to the control that took the search box's place, and back.
    expect(screen.getByRole('button', { name: 'Arta Berisha' })).toHaveFocus();

    await userEvent.click(submitButton());
    await waitFor(() => expect(scheduleVisit).toHaveBeenCalledTimes(1));
    expect(booked()[0]).toMatchObject({ patientName: 'Arta Berisha', phone: '+38344123456', patientId: 7 });
    expect(vi.mocked(trackEvent).mock.calls).toEqual([['visit_scheduled', { linked_patient: 1 }]]);

    act(() => reopen('10:00'));
    await linkArta();
    await userEvent.click(screen.getByRole('button', { name: 'Arta Berisha' }));
    expect(field.name()).toHaveValue('');
    expect(field.phone()).toHaveValue('');
    expect(field.name()).toBeEnabled();
    expect(field.search()).toHaveValue('');
    expect(field.search()).toHaveFocus();
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('starts every opening afresh, whatever the last one held', async () => {
    openDialog('09:15');
    await userEvent.selectOptions(field.duration(), '60 min');
    type(field.bp(), '120/80');
    await userEvent.click(submitButton());
    expect(screen.getAllByText(REQUIRED)).toHaveLength(2);

    act(() => reopen('11:30'));
    expect(screen.getByText('Vizitë e re — 2026-12-14 11:30')).toBeInTheDocument();
    expect(screen.getByText('11:30 – 11:45')).toBeInTheDocument();
    expect(field.bp()).toHaveValue('');
    expect(screen.queryByText(REQUIRED)).toBeNull();
  });

  it('keeps everything entered when the insert is refused, and books on a second try', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(scheduleVisit).mockRejectedValueOnce('FOREIGN KEY constraint failed').mockResolvedValueOnce(2);
    openDialog();
    type(field.name(), 'Ana');
    type(field.phone(), '044');
    type(field.heartRate(), '72');
    await userEvent.click(submitButton());

    await waitFor(() => expect(alerts).toEqual(['Dështoi planifikimi i vizitës. Ju lutemi provoni përsëri.']));
    expect(isOpen()).toBe(true);
    expect(field.name()).toHaveValue('Ana');
    expect(field.heartRate()).toHaveValue('72');
    expect(submitButton()).toBeEnabled();
    expect(trackEvent).not.toHaveBeenCalled();
    expect(refresh).not.toHaveBeenCalled();

    await userEvent.click(submitButton());
    await waitFor(() => expect(isOpen()).toBe(false));
    expect(scheduleVisit).toHaveBeenCalledTimes(2);
  });

  it('does not report a stored booking as failed when only the refresh after it failed', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    refresh.mockRejectedValueOnce('database is locked');
    openDialog();
    type(field.name(), 'Ana');
    type(field.phone(), '044');
    await userEvent.click(submitButton());
    await waitFor(() => expect(errors).toHaveBeenCalled());
    expect(alerts).toEqual([]);
    expect(isOpen()).toBe(false);
  });

  it('books once while saving: the button is disabled and Enter starts no second booking', async () => {
    const answer = deferred<number>();
    vi.mocked(scheduleVisit).mockReturnValue(answer.promise);
    openDialog();
    type(field.name(), 'Ana');
    type(field.phone(), '044');
    await userEvent.type(field.name(), '{Enter}');
    expect(submitButton()).toHaveTextContent('Duke planifikuar...');
    expect(submitButton()).toBeDisabled();
    await userEvent.type(field.phone(), '{Enter}');
    fireEvent.submit(field.name().closest('form')!);
    expect(scheduleVisit).toHaveBeenCalledTimes(1);
    await act(async () => answer.resolve(3));
    await waitFor(() => expect(isOpen()).toBe(false));
  });

  it('submits on Enter in the search field with no highlighted match; Escape there closes the dialog', async () => {
    vi.mocked(searchPatients).mockResolvedValue([ARTA]);
    openDialog();
    type(field.name(), 'Ana');
    type(field.phone(), '044');
    await userEvent.type(field.search(), 'art');
    await resultList();
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(scheduleVisit).toHaveBeenCalledTimes(1));
    expect(booked()[0]).not.toHaveProperty('patientId');

    act(() => reopen('10:00'));
    await userEvent.type(field.search(), 'art');
    await resultList();
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(isOpen()).toBe(false));
  });
});
