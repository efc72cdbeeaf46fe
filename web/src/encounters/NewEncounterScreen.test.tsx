import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { act, getDefaultNormalizer, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  getDrugs,
  getPatientById,
  getPatientByPhone,
  initDatabase,
  recordDrugUsage,
  saveEncounter,
  searchPatients,
  type NewEncounter,
  type Patient,
  type PatientSummary,
} from '../db/ClinicDatabase';
import type { InitialPatient } from '../shared/screenContracts';
import type { VisitSnapshot } from '../shared/visitRecord';
import { deferred } from '../test/deferred';
import { documentPatient } from '../test/documentRecords';
import { vitalCasesInBothLanguages, vitalLabels } from '../test/vitalCases';
import { NewEncounterScreen, type NewPatientFormProps } from './NewEncounterScreen';

vi.mock('../db/ClinicDatabase', () => ({
  getDrugs: vi.fn(),
  getPatientById: vi.fn(),
  getPatientByPhone: vi.fn(),
  initDatabase: vi.fn(),
  recordDrugUsage: vi.fn(),
  saveEncounter: vi.fn(),
  searchPatients: vi.fn(),
}));

const ENDRIT: Patient = documentPatient({ firstName: 'Ëndrit', lastName: 'Çela', dateOfBirth: '1990-05-12', email: 'endrit@example.com', phone: '+38344123456' });
const ENDRIT_SUMMARY: PatientSummary = {
  id: 7,
  firstName: 'Ëndrit',
  lastName: 'Çela',
  phone: '+38344123456',
  personalNumber: '1234567890',
};
const ARTA: PatientSummary = { id: 9, firstName: 'Arta', lastName: 'Berisha', phone: '049', personalNumber: '55' };
const REQUIRED = 'E domosdoshme';

let onSaved: ReturnType<typeof vi.fn<(snapshot: VisitSnapshot) => void>>;
let alerts: string[];
/** The registration form's stand-in: reports a new patient, or closes. */
function FakePatientForm({ onSuccess, onCancel }: NewPatientFormProps) {
  return (
    <>
      <button type="button" onClick={() => onSuccess(ENDRIT.id, {} as never)}>
        register
      </button>
      <button type="button" onClick={onCancel}>
        cancel registration
      </button>
    </>
  );
}

function renderScreen(initialPatient: InitialPatient | null = null) {
  render(
    <FluentProvider theme={webLightTheme}>
      <NewEncounterScreen initialPatient={initialPatient} onSaved={onSaved} NewPatientForm={FakePatientForm} />
    </FluentProvider>,
  );
}

const field = {
  name: () => screen.getByRole('textbox', { name: /^Emri i Pacientit/ }),
  phone: () => screen.getByRole('textbox', { name: /^Numri i Telefonit/ }),
  bp: () => screen.getByRole('textbox', { name: 'Presioni i Gjakut' }),
  heartRate: () => screen.getByRole('textbox', { name: 'Rrahjet e Zemrës' }),
  temperature: () => screen.getByRole('textbox', { name: 'Temperatura' }),
  spo2: () => screen.getByRole('textbox', { name: 'SpO₂' }),
  weight: () => screen.getByRole('textbox', { name: 'Pesha' }),
  soap: (label: string) => screen.getByRole('textbox', { name: label }),
  recommendations: () => screen.getByRole('textbox', { name: 'Rekomandimet' }),
  search: () => screen.getByRole('combobox', { name: /^Lidh me pacient/ }),
  drug: () => screen.getByRole('combobox', { name: 'Bari' }),
  dose: () => screen.getByRole('textbox', { name: 'Doza' }),
};
const saveButton = () => screen.getByRole('button', { name: /^(Përfundo Vizitën|Duke përfunduar\.\.\.)$/ });
const resetButton = () => screen.getByRole('button', { name: 'Pastro' });
const saved = (): NewEncounter[] => vi.mocked(saveEncounter).mock.calls.map(([encounter]) => encounter);
const linkedPanel = () => screen.queryByTestId('linked-patient');

beforeEach(() => {
  onSaved = vi.fn();
  alerts = [];
  vi.spyOn(window, 'alert').mockImplementation((text) => void alerts.push(String(text)));
  vi.mocked(initDatabase).mockResolvedValue(undefined);
  vi.mocked(getDrugs).mockResolvedValue([{ name: 'Amoxicillin', weight: 3, last_used_at: '2026-12-16 08:00:00' }]);
  vi.mocked(recordDrugUsage).mockResolvedValue(undefined);
  vi.mocked(saveEncounter).mockResolvedValue(41);
  vi.mocked(getPatientById).mockResolvedValue(ENDRIT);
  vi.mocked(getPatientByPhone).mockResolvedValue(null);
  vi.mocked(searchPatients).mockResolvedValue([ARTA]);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.clearAllMocks();
});

describe('saving', () => {
  it.each<{ name: string; fill: (user: ReturnType<typeof userEvent.setup>) => Promise<void>; sent: NewEncounter }>([
    {
      name: 'a name and phone alone',
      fill: async (user) => {
        await user.type(field.name(), '  ');
        await user.type(field.phone(), '044 (12)');
      },
      sent: { patientName: '  ', phone: '04412', subjective: '', objective: '', assessment: '', plan: '' },
    },
    {
      name: 'every field, a heart rate of 0 and trimmed recommendations',
      fill: async (user) => {
        await user.type(field.name(), 'Ana Krasniqi');
        await user.type(field.phone(), '+383-44');
        await user.type(field.bp(), '120/80');
        await user.type(field.heartRate(), '0');
        await user.type(field.temperature(), '36.6');
        await user.type(field.spo2(), '98');
        await user.type(field.weight(), '70.5');
        await user.type(field.soap('Subjektive'), 'Kollë{Enter}  Čeliković');
        await user.type(field.soap('Objektive'), 'O');
        await user.type(field.soap('Vlerësimi'), 'V');
        await user.type(field.soap('Plani'), 'P');
        await user.type(field.drug(), 'amo{Tab}');
        await user.type(field.dose(), '500mg{Enter}');
        await user.type(field.drug(), 'Vitaminë C{Enter}');
        await user.type(field.recommendations(), '  rest  ');
      },
      sent: {
        patientName: 'Ana Krasniqi',
        phone: '+383-44',
        subjective: 'Kollë\n  Čeliković',
        objective: 'O',
        assessment: 'V',
        plan: 'P',
        prescriptions: '[{"drug":"Amoxicillin","dose":"500mg"},{"drug":"Vitaminë C","dose":""}]',
        recommendations: 'rest',
        bp: '120/80',
        heartRate: 0,
        temperature: 36.6,
        spo2: 98,
        weight: 70.5,
      },
    },
    {
      name: 'the item still typed in the editor, saved last',
      fill: async (user) => {
        await user.type(field.name(), 'Ana');
        await user.type(field.phone(), '044');
        await user.type(field.drug(), 'Ibuprofen{Enter}');
        await user.type(field.drug(), '  Paracetamol ');
        await user.type(field.dose(), '1g');
        await user.type(screen.getByRole('textbox', { name: 'Udhëzimi' }), ' 3x1 ');
      },
      sent: {
        patientName: 'Ana',
        phone: '044',
        subjective: '',
        objective: '',
        assessment: '',
        plan: '',
        prescriptions: '[{"drug":"Ibuprofen","dose":""},{"drug":"Paracetamol","dose":"1g","instructions":"3x1"}]',
      },
    },
  ])('sends $name exactly', async ({ fill, sent }) => {
    renderScreen();
    const user = userEvent.setup({ delay: null });
    await fill(user);
    vi.mocked(recordDrugUsage).mockClear();
    await user.click(saveButton());
    await waitFor(() => expect(onSaved).toHaveBeenCalledOnce());
    expect(saved()).toHaveLength(1);
    expect(saved()[0]).toStrictEqual(sent);

    const snapshot = onSaved.mock.calls[0]![0];
    expect(snapshot.prescriptions).toEqual(sent.prescriptions ? JSON.parse(sent.prescriptions) : []);
    expect(snapshot).toMatchObject({ patientName: sent.patientName, phone: sent.phone, services: [], linkedPatient: null });
    expect(snapshot.recommendations).toBe(sent.recommendations);
    expect(snapshot.heartRate).toBe(sent.heartRate);
    expect(snapshot.savedAt).toBeInstanceOf(Date);
  });

  it('counts the use of the pending item once, before saving, and leaves it out of the editor list', async () => {
    renderScreen();
    const user = userEvent.setup({ delay: null });
    await user.type(field.name(), 'Ana');
    await user.type(field.phone(), '044');
    await user.type(field.drug(), 'Paracetamol');
    const use = deferred<void>();
    vi.mocked(recordDrugUsage).mockReturnValueOnce(use.promise);
    await user.click(saveButton());
    expect(recordDrugUsage).toHaveBeenCalledExactlyOnceWith('Paracetamol');
    expect(saveEncounter).not.toHaveBeenCalled();
    expect(screen.queryByRole('list', { name: 'Recetat' })).toBeNull();
    await act(async () => use.resolve());
    await waitFor(() => expect(onSaved).toHaveBeenCalledOnce());
  });

  it('links the patient id and keeps the name and phone as shown', async () => {
    renderScreen({ patientId: 7, patientName: 'Endrit C.', phone: '044 123' });
    await waitFor(() => expect(linkedPanel()).not.toBeNull());
    expect(field.name()).toHaveValue('Endrit C.');
    expect(field.name()).toBeDisabled();
    await userEvent.setup({ delay: null }).click(saveButton());
    await waitFor(() => expect(onSaved).toHaveBeenCalledOnce());
    expect(saved()[0]).toStrictEqual({
      patientId: 7, patientName: 'Endrit C.', phone: '044 123', subjective: '', objective: '', assessment: '', plan: '',
    });
    expect(onSaved.mock.calls[0]![0]).toMatchObject({ linkedPatient: ENDRIT_SUMMARY, fullLinkedPatient: ENDRIT });
  });

  it('shows "Required" under an empty name or phone and sends nothing; Reset hides it until the next try', async () => {
    renderScreen();
    const user = userEvent.setup({ delay: null });
    await user.type(field.phone(), '044');
    await user.click(saveButton());
    expect(screen.getAllByText(REQUIRED)).toHaveLength(1);
    expect(field.name()).toHaveAccessibleDescription(REQUIRED);
    expect(field.name()).toHaveFocus();
    await user.click(resetButton());
    expect(screen.queryByText(REQUIRED)).toBeNull();
    expect(field.phone()).toHaveValue('');
    await user.type(field.name(), 'Ana');
    await user.click(saveButton());
    expect(field.phone()).toHaveAccessibleDescription(REQUIRED);
    expect(field.phone()).toHaveFocus();
    expect(saveEncounter).not.toHaveBeenCalled();
    expect(recordDrugUsage).not.toHaveBeenCalled();
  });

  it.each(vitalCasesInBothLanguages)(
    'reads $vital $text as every vital-sign form does ($lng)',
    async ({ lng, vital, text, stored, refused }) => {
      const { i18n } = await import('../i18n');
      await act(() => i18n.changeLanguage(lng));
      try {
        renderScreen();
        const user = userEvent.setup({ delay: null });
        const labels = lng === 'sq' ? { name: /^Emri i Pacientit/, phone: /^Numri i Telefonit/, save: 'Përfundo Vizitën' } : { name: /^Patient Name/, phone: /^Phone Number/, save: 'Finish Visit' };
        await user.type(screen.getByRole('textbox', { name: labels.name }), 'Ana');
        await user.type(screen.getByRole('textbox', { name: labels.phone }), '044');
        const input = screen.getByRole('textbox', { name: vitalLabels[lng][vital] });
        if (text !== '') await user.type(input, text);
        await user.click(screen.getByRole('button', { name: labels.save }));
        if (refused) {
          expect(input).toHaveAccessibleDescription(refused[lng]);
          expect(input).toHaveFocus();
          expect(input).toHaveValue(text);
          expect(saveEncounter).not.toHaveBeenCalled();
          expect(onSaved).not.toHaveBeenCalled();
          return;
        }
        await waitFor(() => expect(onSaved).toHaveBeenCalledOnce());
        const measured = stored === undefined ? {} : { [vital]: stored };
        expect(saved()).toStrictEqual([
          { patientName: 'Ana', phone: '044', subjective: '', objective: '', assessment: '', plan: '', ...measured },
        ]);
        expect(onSaved.mock.calls[0]![0][vital]).toBe(stored);
      } finally {
        await act(() => i18n.changeLanguage('sq'));
      }
    },
    // Typed key by key: on a busy machine this takes longer than the default limit.
    60_000,
  );

  it('keeps every field after a failed save, and a second save sends the same encounter', async () => {
    vi.mocked(saveEncounter).mockRejectedValueOnce('database is locked');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    renderScreen();
    const user = userEvent.setup({ delay: null });
    await user.type(field.name(), 'Ana');
    await user.type(field.phone(), '044');
    await user.type(field.heartRate(), '72');
    await user.type(field.soap('Plani'), 'Pushim');
    await user.type(field.drug(), 'Ibuprofen{Enter}');
    await user.click(saveButton());
    await waitFor(() => expect(alerts).toEqual(['Dështoi ruajtja e vizitës. Ju lutemi provoni përsëri.']));
    expect(console.error).toHaveBeenCalledWith('Failed to save encounter:', 'database is locked');
    expect(onSaved).not.toHaveBeenCalled();
    expect([field.name(), field.phone(), field.heartRate(), field.soap('Plani')].map((input) => (input as HTMLInputElement).value))
      .toEqual(['Ana', '044', '72', 'Pushim']);
    expect(saveButton()).toBeEnabled();
    await user.click(saveButton());
    await waitFor(() => expect(onSaved).toHaveBeenCalledOnce());
    expect(saved()[1]).toStrictEqual(saved()[0]);
  });

  it.each([
    { field: 'name', target: field.name, submits: true },
    { field: 'phone', target: field.phone, submits: true },
    { field: 'blood pressure', target: field.bp, submits: true },
    { field: 'weight', target: field.weight, submits: true },
    { field: 'search', target: field.search, submits: true },
    { field: 'a SOAP text', target: () => field.soap('Subjektive'), submits: false },
    { field: 'recommendations', target: field.recommendations, submits: false },
  ])('Enter in $field submits: $submits', async ({ target, submits }) => {
    renderScreen();
    const user = userEvent.setup({ delay: null });
    await user.type(field.name(), 'Ana');
    await user.type(field.phone(), '044');
    await user.click(target());
    await user.keyboard('{Enter}');
    await act(async () => {});
    expect(saveEncounter).toHaveBeenCalledTimes(submits ? 1 : 0);
  });

  it('stores one encounter for Enter pressed twice at once', async () => {
    const save = deferred<number>();
    vi.mocked(saveEncounter).mockReturnValueOnce(save.promise);
    renderScreen();
    const user = userEvent.setup({ delay: null });
    await user.type(field.name(), 'Ana');
    await user.type(field.phone(), '044{Enter}{Enter}');
    expect(saveButton()).toHaveTextContent('Duke përfunduar...');
    expect(resetButton()).toBeDisabled();
    await act(async () => save.resolve(1));
    await waitFor(() => expect(onSaved).toHaveBeenCalledOnce());
    expect(saveEncounter).toHaveBeenCalledOnce();
  });

  it('Reset clears the form but keeps the search text and the editor entry', async () => {
    renderScreen();
    const user = userEvent.setup({ delay: null });
    await user.type(field.name(), 'Ana');
    await user.type(field.phone(), '044');
    await user.type(field.heartRate(), '70');
    await user.type(field.recommendations(), 'x');
    await user.type(field.drug(), 'Ibuprofen{Enter}');
    await user.type(field.drug(), 'Para');
    await user.type(field.search(), 'ar');
    await user.click(resetButton());
    expect([field.name(), field.phone(), field.heartRate(), field.recommendations()].map((input) => (input as HTMLInputElement).value))
      .toEqual(['', '', '', '']);
    expect(screen.queryByRole('list', { name: 'Recetat' })).toBeNull();
    expect(field.search()).toHaveValue('ar');
    expect(field.drug()).toHaveValue('Para');
  });
});

describe('linking', () => {
  const lookupUser = () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    return userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
  };

  it('links the one patient with the typed phone 400 ms after the last change, with the allergy line', async () => {
    vi.mocked(getPatientByPhone).mockResolvedValue(ENDRIT_SUMMARY);
    renderScreen();
    const user = lookupUser();
    await user.type(field.phone(), ' +38344 123456');
    expect(getPatientByPhone).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(400));
    // Each change looks up its own text: the blank never reached the field.
    expect(getPatientByPhone).toHaveBeenCalledExactlyOnceWith('+38344123456');
    await act(async () => {});
    expect(linkedPanel()).toHaveTextContent('⚠ Alergji të Njohura: Penicilinë');
    const panel = within(linkedPanel()!);
    expect(panel.getByText('Ëndrit Çela')).toBeInTheDocument();
    expect(panel.getByText(/^1234567890 · \+38344123456 · .+ · Mashkull · A\+$/)).toBeInTheDocument();
    const asWritten = { normalizer: getDefaultNormalizer({ collapseWhitespace: false }) };
    expect(panel.getByText('Prishtinë  ·  endrit@example.com', asWritten)).toBeInTheDocument();
    expect(field.name()).toHaveValue('Ëndrit Çela');
    expect(field.phone()).toHaveValue('+38344123456');
    expect(field.name()).toBeDisabled();
    expect(field.phone()).toBeDisabled();
  });

  it('looks up the typed text with a letter the field drops, and links nobody without one match', async () => {
    renderScreen();
    const user = lookupUser();
    await user.type(field.phone(), '044a');
    expect(field.phone()).toHaveValue('044');
    await act(async () => vi.advanceTimersByTime(400));
    expect(getPatientByPhone).toHaveBeenCalledExactlyOnceWith('044a');
    await act(async () => {});
    expect(linkedPanel()).toBeNull();
    expect(field.phone()).toBeEnabled();
  });

  it.each([
    {
      name: 'removing the link',
      change: async (user: ReturnType<typeof userEvent.setup>) => {
        await user.click(screen.getByRole('button', { name: 'Arta Berisha' }));
      },
      linkedAfter: null,
    },
    {
      name: 'Reset',
      change: async (user: ReturnType<typeof userEvent.setup>) => {
        await user.click(resetButton());
      },
      linkedAfter: null,
    },
  ])('drops a look-up answer that arrives after $name', async ({ change, linkedAfter }) => {
    const answer = deferred<PatientSummary | null>();
    vi.mocked(getPatientByPhone).mockReturnValueOnce(answer.promise);
    vi.mocked(getPatientById).mockResolvedValue({ ...ENDRIT, ...ARTA });
    renderScreen();
    const user = lookupUser();
    await user.type(field.phone(), '044');
    await act(async () => vi.advanceTimersByTime(400));
    expect(getPatientByPhone).toHaveBeenCalledOnce();
    // Meanwhile the user links another patient by search, then changes the link.
    await user.type(field.search(), 'ar');
    await act(async () => vi.advanceTimersByTime(250));
    await act(async () => {});
    await user.click(screen.getByRole('option', { name: /Arta Berisha/ }));
    expect(linkedPanel()).toHaveTextContent('Arta Berisha');
    await change(user);
    await act(async () => answer.resolve(ENDRIT_SUMMARY));
    expect(linkedPanel() === null ? null : linkedPanel()!.textContent).toBe(linkedAfter);
    expect(field.name()).toHaveValue('');
  });

  it("moves the focus to the link's remove button after a keyboard pick, and back to the search after removing", async () => {
    renderScreen();
    const user = lookupUser();
    await user.click(field.search());
    await user.keyboard('ar');
    await act(async () => vi.advanceTimersByTime(250));
    await user.keyboard('{ArrowDown}{Enter}');
    expect(linkedPanel()).toHaveTextContent('Arta Berisha');
    const remove = screen.getByRole('button', { name: 'Arta Berisha' });
    expect(remove).toHaveFocus();
    await user.keyboard('{Enter}');
    expect(linkedPanel()).toBeNull();
    expect(field.search()).toHaveValue('');
    expect(field.search()).toHaveFocus();
    expect(field.name()).toHaveValue('');
  });

  it('keeps a picked patient when a look-up answer for an earlier phone arrives after the pick', async () => {
    const answer = deferred<PatientSummary | null>();
    vi.mocked(getPatientByPhone).mockReturnValueOnce(answer.promise);
    const arta = deferred<Patient | null>();
    vi.mocked(getPatientById).mockReturnValueOnce(arta.promise);
    renderScreen();
    const user = lookupUser();
    await user.type(field.phone(), '044');
    await act(async () => vi.advanceTimersByTime(400));
    await user.type(field.search(), 'ar');
    await act(async () => vi.advanceTimersByTime(250));
    await act(async () => {});
    await user.click(screen.getByRole('option', { name: /Arta Berisha/ }));
    await act(async () => answer.resolve(ENDRIT_SUMMARY));
    await act(async () => arta.resolve({ ...ENDRIT, ...ARTA, allergies: null }));
    expect(linkedPanel()).toHaveTextContent('Arta Berisha');
    expect(linkedPanel()).not.toHaveTextContent('Penicilinë');
    expect(field.name()).toHaveValue('Arta Berisha');
  });

  it('drops a look-up answer for a phone the user has typed on from', async () => {
    const answer = deferred<PatientSummary | null>();
    vi.mocked(getPatientByPhone).mockReturnValueOnce(answer.promise);
    renderScreen();
    const user = lookupUser();
    await user.type(field.phone(), '044');
    await act(async () => vi.advanceTimersByTime(400));
    await user.type(field.phone(), '5');
    await act(async () => answer.resolve(ENDRIT_SUMMARY));
    expect(linkedPanel()).toBeNull();
    expect(field.phone()).toHaveValue('0445');
  });

  it('links a patient registered in the dialog, and the dialog closes', async () => {
    renderScreen();
    const user = userEvent.setup({ delay: null });
    await user.click(screen.getByRole('button', { name: 'Shto & lidh pacientin' }));
    const dialog = screen.getByRole('dialog', { name: 'Regjistrimi i Pacientit' });
    await user.click(within(dialog).getByRole('button', { name: 'register' }));
    await waitFor(() => expect(linkedPanel()).toHaveTextContent('Ëndrit Çela'));
    expect(getPatientById).toHaveBeenCalledWith(ENDRIT.id);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(field.phone()).toHaveValue('+38344123456');
    expect(saveEncounter).not.toHaveBeenCalled();
  });

  it.each([
    { name: 'no patient id', initial: { patientName: 'Vizitor', phone: '044' }, record: ENDRIT },
    { name: 'a patient id that no longer exists', initial: { patientId: 99, patientName: 'Vizitor', phone: '044' }, record: null },
  ])('stays unlinked with the visit name and phone for $name', async ({ initial, record }) => {
    vi.mocked(getPatientById).mockResolvedValue(record);
    renderScreen(initial);
    await act(async () => {});
    expect(linkedPanel()).toBeNull();
    expect(field.name()).toHaveValue('Vizitor');
    expect(field.phone()).toHaveValue('044');
  });
});
