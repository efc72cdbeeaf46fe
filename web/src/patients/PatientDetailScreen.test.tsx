import { Badge, FluentProvider, webLightTheme } from '@fluentui/react-components';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  cancelVisit,
  getPatientById,
  getPatientEncounters,
  getPatientVisits,
  initDatabase,
  updatePatient,
  type Encounter,
  type Patient,
  type Visit,
} from '../db/ClinicDatabase';
import { loadClinicInfo, renderPatientHistoryDocument } from '../documents';
import { i18n } from '../i18n';
import { downloadBlob } from '../shared/fileHandout';
import { deferred } from '../test/deferred';
import { documentEncounter, documentPatient } from '../test/documentRecords';
import { visitRecord } from '../test/visits';
import { PatientDetailScreen } from './PatientDetailScreen';

vi.mock('../db/ClinicDatabase', () => ({
  initDatabase: vi.fn(),
  getPatientById: vi.fn(),
  getPatientVisits: vi.fn(),
  getPatientEncounters: vi.fn(),
  updatePatient: vi.fn(),
  cancelVisit: vi.fn(),
}));
vi.mock('../documents', () => ({ loadClinicInfo: vi.fn(), renderPatientHistoryDocument: vi.fn() }));
vi.mock('../shared/fileHandout', () => ({ downloadBlob: vi.fn() }));

/** Ana Maria Berisha as the screen loads her; `fields` override. */
function patientRecord(fields: Partial<Patient> = {}): Patient {
  return documentPatient({
    firstName: 'Ana Maria',
    dateOfBirth: '1990-05-12',
    gender: 'female',
    email: null,
    phone: '044123456',
    city: 'Prizren',
    allergies: null,
    medicalHistory: null,
    createdAt: '2025-03-05 23:40:12',
    ...fields,
  });
}

const encounterRecord = (fields: Partial<Encounter> = {}) =>
  documentEncounter({ createdAt: '2025-03-01 09:00:00', ...fields });

interface Stored {
  patient: Patient | null;
  visits: Visit[];
  encounters: Encounter[];
}

/** Serves the three loads from `stored`, read at each call, so a test can change it between loads. */
function serve(stored: Stored) {
  vi.mocked(initDatabase).mockResolvedValue();
  vi.mocked(getPatientById).mockImplementation(async () => stored.patient);
  vi.mocked(getPatientVisits).mockImplementation(async () => stored.visits);
  vi.mocked(getPatientEncounters).mockImplementation(async () => stored.encounters);
  return stored;
}

function renderScreen(patientId = 7) {
  const onBack = vi.fn<() => void>();
  const ui = (id: number) => (
    <FluentProvider theme={webLightTheme}>
      <PatientDetailScreen patientId={id} onBack={onBack} />
    </FluentProvider>
  );
  const view = render(ui(patientId));
  return { onBack, rerender: (id: number) => view.rerender(ui(id)) };
}

const shown = () => screen.findByRole('heading', { level: 1 });
const button = (name: string) => screen.getByRole('button', { name });
const field = (name: string) => screen.getByRole('textbox', { name });
/** Which tint colour a badge has, told by the classes the toolkit gives a badge of each colour. */
function tintColour(badge: Element): string | undefined {
  const { container } = render(
    <FluentProvider theme={webLightTheme}>
      {TINT_COLOURS.map((colour) => (
        <Badge key={colour} appearance="tint" color={colour}>
          {colour}
        </Badge>
      ))}
    </FluentProvider>,
  );
  const reference = [...container.querySelectorAll('.fui-Badge')].find((b) => b.className === badge.className);
  container.remove();
  return reference?.textContent ?? undefined;
}
const TINT_COLOURS = ['informative', 'danger', 'success'] as const;

/** The card whose title is `title`. */
const card = (title: string) => screen.getByText(title).closest('.fui-Card') as HTMLElement;

let alerts: string[];

beforeEach(() => {
  alerts = [];
  vi.spyOn(window, 'alert').mockImplementation((message) => void alerts.push(String(message)));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(async () => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  for (const mock of [initDatabase, getPatientById, getPatientVisits, getPatientEncounters, updatePatient, cancelVisit]) {
    vi.mocked(mock).mockReset();
  }
  vi.mocked(renderPatientHistoryDocument).mockReset();
  vi.mocked(loadClinicInfo).mockReset();
  vi.mocked(downloadBlob).mockReset();
  await i18n.changeLanguage('sq');
});

describe('loading', () => {
  it('shows only the not-found text for an unknown id, without a back button', async () => {
    serve({ patient: null, visits: [], encounters: [] });
    renderScreen(404);
    expect(await screen.findByText('Pacienti nuk u gjet')).toBeInTheDocument();
    expect(screen.queryAllByRole('button')).toEqual([]);
    expect(vi.mocked(getPatientById).mock.calls).toEqual([[404]]);
  });

  it.each([
    ['the initialisation', () => vi.mocked(initDatabase).mockRejectedValue('disk I/O error')],
    ['a query', () => vi.mocked(getPatientVisits).mockRejectedValue('no such table: visits')],
  ])('leaves no spinner when %s fails: the load error and a way back', async (_, fail) => {
    serve({ patient: patientRecord(), visits: [], encounters: [] });
    fail();
    const { onBack } = renderScreen();
    expect(await screen.findByText('Dështoi ngarkimi i pacientëve')).toBeInTheDocument();
    expect(screen.queryByRole('progressbar')).toBeNull();
    await userEvent.click(button('Kthehu te Pacientët'));
    expect(onBack).toHaveBeenCalledOnce();
    expect(alerts).toEqual([]);
  });

  it('shows only the latest patient when an earlier answer arrives late', async () => {
    serve({ patient: null, visits: [], encounters: [] });
    const first = deferred<Patient | null>();
    vi.mocked(getPatientById).mockImplementation((id) =>
      id === 1 ? first.promise : Promise.resolve(patientRecord({ id: 2, firstName: 'Dua' })),
    );
    const { rerender } = renderScreen(1);
    rerender(2);
    expect(await shown()).toHaveTextContent('Dua Berisha');
    await act(async () => first.resolve(patientRecord({ id: 1, firstName: 'Vonë' })));
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Dua Berisha');
  });
});

describe('view mode', () => {
  it('lists the record in order with "—" for empty values and the stored gender key when unknown', async () => {
    serve({
      patient: patientRecord({ gender: 'xyz', phone: '', dateOfBirth: 'abc', allergies: 'Penicilinë' }),
      visits: [],
      encounters: [
        encounterRecord({ id: 2, assessment: null, createdAt: '2025-03-02 09:00:00' }),
        encounterRecord({ id: 1, assessment: 'Older assessment' }),
      ],
    });
    renderScreen();
    await shown();
    const items = [...card('Informacion Personal').querySelectorAll('span + span')].map((value) => [
      value.previousElementSibling!.textContent,
      value.textContent,
    ]);
    expect(items).toEqual([
      ['Emri', 'Ana Maria'],
      ['Mbiemri', 'Berisha'],
      ['Numri Personal', '1234567890'],
      ['Data e Lindjes', 'abc'],
      ['Gjinia', 'patientRegistration.fields.xyz'],
      ['Numri i Telefonit', '—'],
      ['Email', '—'],
      ['Qyteti', 'Prizren'],
      ['Grupi i Gjakut', 'A+'],
      ['Alergji të Njohura', 'Penicilinë'],
    ]);
    // The newest encounter has no assessment, so none is shown even though an older one has.
    expect(screen.queryByText('Vlerësimi i Fundit')).toBeNull();
  });

  it.each([
    ['Europe/Tirane', 'sq', 'Regjistruar Mar 6, 2025'],
    ['America/Los_Angeles', 'en', 'Registered Mar 5, 2025'],
  ])('in %s (%s) reads the registration stamp as a local date', async (zone, language, line) => {
    const savedZone = process.env.TZ;
    process.env.TZ = zone;
    try {
      await i18n.changeLanguage(language);
      serve({ patient: patientRecord({ firstName: '', lastName: '' }), visits: [], encounters: [] });
      renderScreen();
      await shown();
      expect(screen.getByText(line)).toBeInTheDocument();
    } finally {
      process.env.TZ = savedZone;
    }
  });
});

describe('visits', () => {
  const visits = [
    visitRecord({ id: 1, scheduledAt: '2026-12-16T11:00', durationMinutes: 45 }),
    visitRecord({ id: 2, scheduledAt: '2026-12-16T10:00' }),
    visitRecord({ id: 3, scheduledAt: null }),
    visitRecord({ id: 4, scheduledAt: null, status: 'cancelled' }),
    visitRecord({ id: 5, scheduledAt: '2026-12-01T08:00', status: 'completed' }),
  ];

  describe.each(['Europe/Tirane', 'America/Los_Angeles'])('at 10:30 local time in %s', (zone) => {
    const savedZone = process.env.TZ;
    beforeEach(() => {
      process.env.TZ = zone;
      vi.useFakeTimers({ toFake: ['Date'] });
      vi.setSystemTime(new Date(2026, 11, 16, 10, 30));
    });
    afterEach(() => {
      process.env.TZ = savedZone;
    });

    it('splits upcoming from past; a scheduled visit without start is in neither', async () => {
      serve({ patient: patientRecord(), visits, encounters: [] });
      renderScreen();
      await shown();
      const upcoming = card('Takimet e Ardhshme');
      expect(within(upcoming).getByText('1')).toBeInTheDocument();
      expect(within(upcoming).getByText('11:00 – 11:45')).toBeInTheDocument();
      expect(within(upcoming).getByText('Dec 16, 2026')).toBeInTheDocument();
      expect(within(upcoming).getAllByRole('button', { name: 'Anulo Vizitën' })).toHaveLength(1);

      const past = card('Vizita të Mëparshme');
      const rows = [...past.querySelectorAll('.fui-Badge')].slice(1).map((badge) => [
        badge.parentElement!.textContent!.replace(badge.textContent!, ''),
        badge.textContent,
        tintColour(badge),
      ]);
      expect(rows).toEqual([
        ['10:00 – 10:15Dec 16, 2026', 'Planifikuar', 'informative'],
        ['', 'Anuluar', 'danger'],
        ['08:00 – 08:15Dec 1, 2026', 'Përfunduar', 'success'],
      ]);
      expect(within(past).queryByRole('button')).toBeNull();
    });
  });

  it('cancels only through the dialog; edit mode and its values survive the reload after it', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 11, 16, 8, 0));
    const stored = serve({ patient: patientRecord(), visits: [visits[0]!], encounters: [] });
    vi.mocked(cancelVisit).mockImplementation(async () => {
      stored.visits = [{ ...visits[0]!, status: 'cancelled' }];
    });
    renderScreen();
    await shown();
    await userEvent.click(button('Ndrysho'));
    await userEvent.clear(field('Qyteti'));
    await userEvent.type(field('Qyteti'), 'Pejë');

    await userEvent.click(button('Anulo Vizitën'));
    const dialog = await screen.findByRole('dialog', { name: 'Anulo takimin?' });
    expect(within(dialog).getByText('11:00 – 11:45')).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Mbaj Takimin' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(cancelVisit).not.toHaveBeenCalled();

    // The page is readable again a moment after the closed dialog lets it go.
    await userEvent.click(await screen.findByRole('button', { name: 'Anulo Vizitën' }));
    // Reopened at once, the dialog may still be marked hidden by the test DOM's lagging focus trap.
    const reopened = await screen.findByRole('dialog', { hidden: true });
    await userEvent.click(within(reopened).getByRole('button', { name: 'Anulo Vizitën', hidden: true }));
    expect(vi.mocked(cancelVisit).mock.calls).toEqual([[1]]);
    await waitFor(() => expect(within(card('Vizita të Mëparshme')).getByText('Anuluar')).toBeInTheDocument());
    expect(screen.getByText('Nuk ka takime të ardhshme')).toBeInTheDocument();
    // The page stays hidden from assistive technology until the closed dialog has let it go.
    await waitFor(() => expect(field('Qyteti')).toHaveValue('Pejë'));
    expect(alerts).toEqual([]);
  });
});

describe('editing', () => {
  it('sends all eleven values exactly as typed, the personal number unchanged; Enter submits nothing', async () => {
    const stored = serve({ patient: patientRecord({ email: 'ana@example.com' }), visits: [], encounters: [] });
    vi.mocked(updatePatient).mockImplementation(async (_, values) => {
      stored.patient = { ...stored.patient!, phone: values.phone ?? '', email: values.email ?? null };
    });
    renderScreen();
    await shown();
    await userEvent.click(button('Ndrysho'));
    expect(field('Numri Personal')).toBeDisabled();
    await userEvent.clear(field('Numri i Telefonit'));
    await userEvent.clear(field('Email'));
    await userEvent.type(field('Email'), 'abc{Enter}');
    expect(updatePatient).not.toHaveBeenCalled();

    await userEvent.click(button('Ruaj Ndryshimet'));
    expect(vi.mocked(updatePatient).mock.calls).toEqual([
      [
        7,
        {
          firstName: 'Ana Maria',
          lastName: 'Berisha',
          personalNumber: '1234567890',
          dateOfBirth: '1990-05-12',
          gender: 'female',
          email: 'abc',
          phone: '',
          city: 'Prizren',
          bloodType: 'A+',
          allergies: null,
          medicalHistory: null,
        },
      ],
    ]);
    // Back in view mode with the stored values, the focus on the Edit button that started it.
    await waitFor(() => expect(button('Ndrysho')).toBeInTheDocument());
    expect(screen.getByText('abc')).toBeInTheDocument();
    await waitFor(() => expect(button('Ndrysho')).toHaveFocus());
  });

  // The registration's birth-date rule; here an emptied date is stored empty.
  it.each([
    { typed: '15.03.90', message: 'Shkruani vitin me katër shifra, nga 1900 e tutje' },
    { typed: '15.03.0090', message: 'Shkruani vitin me katër shifra, nga 1900 e tutje' },
    { typed: '15.03.1899', message: 'Shkruani vitin me katër shifra, nga 1900 e tutje' },
    { typed: '31.02.1990', message: 'Kjo ditë nuk është në kalendar: kontrolloni ditën dhe muajin' },
    { typed: '1990', message: 'Shkruani datën si DD.MM.VVVV' },
    { typed: '15.03.1900', stored: '1900-03-15' },
    { typed: '2/3/1985', stored: '1985-03-02' },
    { typed: '1985-3-2', stored: '1985-03-02' },
    { typed: '15.03.2026', stored: '2026-03-15' },
    { typed: '05121990', stored: '1990-12-05' },
    { typed: '', stored: '' },
  ])('a birth date typed as "$typed" is stored as $stored or refused under the field', async ({ typed, stored, message }) => {
    serve({ patient: patientRecord(), visits: [], encounters: [] });
    vi.mocked(updatePatient).mockResolvedValue();
    const user = userEvent.setup();
    renderScreen();
    await shown();
    await user.click(button('Ndrysho'));
    const date = field('Data e Lindjes');
    expect(date).toHaveValue('12.05.1990');
    await user.clear(date);
    if (typed !== '') await user.type(date, typed);
    await user.click(button('Ruaj Ndryshimet'));

    if (stored !== undefined) {
      expect(vi.mocked(updatePatient).mock.calls[0]![1]).toMatchObject({ dateOfBirth: stored });
      return;
    }
    expect(updatePatient).not.toHaveBeenCalled();
    expect(date).toHaveAccessibleDescription(message);
    expect(date).toHaveFocus();
    // Put right, the message leaves and the save goes through.
    await user.clear(date);
    await user.type(date, '15.03.1990');
    expect(date).not.toHaveAccessibleDescription(message);
    await user.click(button('Ruaj Ndryshimet'));
    expect(vi.mocked(updatePatient).mock.calls[0]![1]).toMatchObject({ dateOfBirth: '1990-03-15' });
  });

  // A backup from another installation can carry a birth date in an older form: left alone it
  // blocks nothing and is written back exactly; the rule applies once the user changes it.
  it.each([
    { storedDate: '02/03/1985', shownDate: '02/03/1985' },
    { storedDate: '1985-3-2', shownDate: '1985-3-2' },
    { storedDate: ' 1985-03-02', shownDate: ' 1985-03-02' },
    { storedDate: '1885-01-01', shownDate: '01.01.1885' },
  ])(
    'saves a phone change on a record whose stored birth date is "$storedDate" and writes that date back as it was',
    async ({ storedDate, shownDate }) => {
      serve({ patient: patientRecord({ dateOfBirth: storedDate }), visits: [], encounters: [] });
      vi.mocked(updatePatient).mockResolvedValue();
      const user = userEvent.setup();
      renderScreen();
      await shown();
      await user.click(button('Ndrysho'));
      const date = field('Data e Lindjes');
      expect(date).toHaveValue(shownDate);
      // Passing through the field changes nothing.
      await user.click(date);
      await user.tab();
      await user.clear(field('Numri i Telefonit'));
      await user.type(field('Numri i Telefonit'), '049000111');
      await user.click(button('Ruaj Ndryshimet'));
      expect(vi.mocked(updatePatient).mock.calls).toHaveLength(1);
      expect(vi.mocked(updatePatient).mock.calls[0]![1]).toMatchObject({ dateOfBirth: storedDate, phone: '049000111' });
    },
  );

  describe.each([
    {
      what: 'a save',
      start: async () => {
        await userEvent.click(button('Ndrysho'));
        await userEvent.type(field('Qyteti'), ' e Re');
        await userEvent.click(button('Ruaj Ndryshimet'));
      },
      write: updatePatient,
      message: 'Dështoi ruajtja e ndryshimeve. Ju lutemi provoni përsëri.',
      afterFailedWrite: () => {
        expect(field('Qyteti')).toHaveValue('Prizren e Re');
        expect(button('Ruaj Ndryshimet')).toBeEnabled();
      },
    },
    {
      what: 'a cancellation',
      start: async () => {
        await userEvent.click(button('Anulo Vizitën'));
        // Reopened at once, the dialog may still be marked hidden by the test DOM's lagging focus trap.
        const reopened = await screen.findByRole('dialog', { hidden: true });
        await userEvent.click(within(reopened).getByRole('button', { name: 'Anulo Vizitën', hidden: true }));
      },
      write: cancelVisit,
      message: 'Dështoi planifikimi i vizitës. Ju lutemi provoni përsëri.',
      afterFailedWrite: () => {
        expect(screen.getByRole('dialog')).toBeInTheDocument();
        expect(within(screen.getByRole('dialog')).getByRole('button', { name: 'Anulo Vizitën' })).toBeEnabled();
      },
    },
  ])('$what', ({ start, write, message, afterFailedWrite }) => {
    beforeEach(() => {
      serve({
        patient: patientRecord(),
        visits: [visitRecord({ id: 1, scheduledAt: '2999-01-01T09:00' })],
        encounters: [],
      });
    });

    it('that fails to write shows its message and keeps what was there', async () => {
      vi.mocked(write).mockRejectedValue('database is locked');
      renderScreen();
      await shown();
      await start();
      await waitFor(() => expect(alerts).toEqual([message]));
      afterFailedWrite();
    });

    it('that was stored is not reported as failed when the reload fails', async () => {
      vi.mocked(write).mockImplementation(async () => {
        vi.mocked(getPatientEncounters).mockRejectedValue('database is locked');
      });
      renderScreen();
      await shown();
      await start();
      expect(await screen.findByText('Dështoi ngarkimi i pacientëve')).toBeInTheDocument();
      // The visit's dialog may still be closing (the page hidden from queries) when the message shows.
      await waitFor(() => expect(button('Kthehu te Pacientët')).toBeInTheDocument());
      expect(alerts).toEqual([]);
    });
  });
});

describe('encounters', () => {
  const oldItem = JSON.stringify([
    { drug: 'Amoksicilinë', dose: '500mg', frequency: '3x në ditë', notes: 'pas ngrënies' },
    { drug: 'Ibuprofen' },
  ]);

  it('start collapsed, open one by one, and stay open across the reload after a save', async () => {
    serve({
      patient: patientRecord(),
      visits: [],
      encounters: [
        encounterRecord({ id: 2, subjective: 'Kollë\n  e thatë', assessment: 'Bronkit', prescriptions: oldItem }),
        encounterRecord({ id: 1, assessment: 'Grip' }),
      ],
    });
    vi.mocked(updatePatient).mockResolvedValue();
    renderScreen();
    await shown();
    const [newest, older] = screen.getAllByRole('button', { expanded: false });
    expect(newest).toHaveTextContent('Mar 1, 2025Bronkit');
    expect(older).toHaveTextContent('Grip');
    expect(screen.queryByText('Recetat')).toBeNull();

    await userEvent.click(newest!);
    expect(screen.getByText('Kollë\n  e thatë', { normalizer: (text) => text })).toBeInTheDocument();
    expect(screen.getByText('Amoksicilinë').parentElement).toHaveTextContent('Amoksicilinë500mg · 3x në ditëpas ngrënies');
    expect(screen.getByText('Ibuprofen').parentElement).toHaveTextContent(/^Ibuprofen$/);

    await userEvent.click(button('Ndrysho'));
    await userEvent.click(button('Ruaj Ndryshimet'));
    await waitFor(() => expect(button('Ndrysho')).toBeInTheDocument());
    expect(screen.getByRole('button', { expanded: true })).toHaveTextContent('Bronkit');
    expect(screen.getByRole('button', { expanded: false })).toHaveTextContent('Grip');
  });

  it.each(['not json', '[null]', '[{"drug":{}}]', '"Amoksicilinë"'])(
    'a stored prescriptions text %s gives no block and breaks nothing',
    async (prescriptions) => {
      serve({ patient: patientRecord(), visits: [], encounters: [encounterRecord({ plan: 'Pushim', prescriptions })] });
      renderScreen();
      await shown();
      await userEvent.click(screen.getByRole('button', { expanded: false }));
      expect(screen.getByText('Pushim')).toBeInTheDocument();
      expect(screen.queryByText('Recetat')).toBeNull();
    },
  );
});

describe('export', () => {
  const encounters = [encounterRecord({ id: 2 }), encounterRecord({ id: 1 })];

  it('renders the loaded record, not the edit values, and hands it out under the stored names', async () => {
    serve({ patient: patientRecord(), visits: [], encounters });
    const clinic = { clinicName: 'Klinika' };
    vi.mocked(loadClinicInfo).mockResolvedValue(clinic);
    const rendered = deferred<Blob>();
    const file = new Blob(['%PDF']);
    vi.mocked(renderPatientHistoryDocument).mockReturnValue(rendered.promise);
    renderScreen();
    await shown();
    await userEvent.click(button('Ndrysho'));
    await userEvent.type(field('Emri'), ' Edit');

    await userEvent.click(button('Export PDF'));
    expect(button('Exporting…')).toBeDisabled();
    await act(async () => rendered.resolve(file));
    expect(button('Export PDF')).toBeEnabled();

    expect(vi.mocked(renderPatientHistoryDocument).mock.calls).toEqual([[{ patient: patientRecord(), encounters, clinic }]]);
    expect(vi.mocked(downloadBlob).mock.calls).toEqual([[file, 'history-Ana Maria-Berisha.pdf']]);
  });

  it('runs once at a time, also across the reload after a save that lands meanwhile', async () => {
    serve({ patient: patientRecord(), visits: [], encounters });
    vi.mocked(loadClinicInfo).mockResolvedValue({});
    vi.mocked(updatePatient).mockResolvedValue();
    const rendered = deferred<Blob>();
    vi.mocked(renderPatientHistoryDocument).mockReturnValue(rendered.promise);
    renderScreen();
    await shown();
    await userEvent.click(button('Export PDF'));
    await userEvent.click(button('Ndrysho'));
    await userEvent.click(button('Ruaj Ndryshimet'));
    await waitFor(() => expect(button('Ndrysho')).toBeInTheDocument());

    // Drawn anew by the reload, the button still speaks for the export that runs.
    expect(button('Exporting…')).toBeDisabled();
    await act(async () => rendered.resolve(new Blob(['%PDF'])));
    expect(button('Export PDF')).toBeEnabled();
    expect(renderPatientHistoryDocument).toHaveBeenCalledTimes(1);
    expect(downloadBlob).toHaveBeenCalledTimes(1);
  });

  it('fails silently: the button comes back for another try', async () => {
    serve({ patient: patientRecord(), visits: [], encounters });
    vi.mocked(loadClinicInfo).mockRejectedValue('database is locked');
    renderScreen();
    await shown();
    await userEvent.click(button('Export PDF'));
    await waitFor(() => expect(button('Export PDF')).toBeEnabled());
    expect(downloadBlob).not.toHaveBeenCalled();
    expect(alerts).toEqual([]);
  });
});
