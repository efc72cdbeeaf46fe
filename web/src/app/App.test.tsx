import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { StrictMode, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n';
import { AppView, type AppDependencies } from './App';
import type { ScreenComponents, VisitSnapshot } from '../shared/screenContracts';
import type { AvailableUpdate, UpdatePromptProps } from './update';
import type { UsageEventName, UsageEventProps } from '../shared/usageEvents';
import { deferred } from '../test/deferred';

const savedSnapshot: VisitSnapshot = {
  patientName: 'snapshot-1',
  phone: '',
  linkedPatient: null,
  subjective: '',
  objective: '',
  assessment: '',
  plan: '',
  prescriptions: [],
  savedAt: new Date(0),
};

// Stand-in screens: each offers its callbacks as buttons and shows the data it was given.
const standInScreens: ScreenComponents = {
  patients: ({ onAddPatient, onViewPatient }) => (
    <section aria-label="patient list">
      <button onClick={onAddPatient}>add patient</button>
      <button onClick={() => onViewPatient(7)}>view patient 7</button>
    </section>
  ),
  register: ({ onSuccess }) => (
    <section aria-label="registration">
      <button onClick={onSuccess}>registered</button>
    </section>
  ),
  'patient-detail': ({ patientId, onBack }) => (
    <section aria-label={`patient ${patientId}`}>
      <button onClick={onBack}>back</button>
    </section>
  ),
  schedule: ({ onViewPatient, onNewEncounter }) => (
    <section aria-label="schedule">
      <button onClick={() => onViewPatient(9)}>view patient 9</button>
      <button onClick={() => onNewEncounter({ patientId: 3, patientName: 'Arta Berisha', phone: '+38344123456' })}>
        start encounter
      </button>
    </section>
  ),
  'new-visit': function EncounterStandIn({ initialPatient, onSaved }) {
    const [patient] = useState(initialPatient);
    return (
      <section aria-label={`encounter for ${patient?.patientName ?? 'nobody'}`}>
        <button onClick={() => onSaved(savedSnapshot)}>save encounter</button>
      </section>
    );
  },
  'encounter-summary': ({ snapshot, onNewVisit }) => (
    <section aria-label={`summary of ${snapshot.patientName}`}>
      <button onClick={onNewVisit}>new visit</button>
    </section>
  ),
  settings: () => <section aria-label="settings" />,
};

const release: AvailableUpdate = {
  rid: 4,
  currentVersion: '1.8.2',
  version: '1.9.0',
  date: null,
  body: null,
  rawJson: {},
};

function UpdatePromptStandIn({ update, onDismiss }: UpdatePromptProps) {
  return (
    <div role="dialog" aria-label={`update ${update.version}`}>
      <button onClick={onDismiss}>later</button>
    </div>
  );
}

function renderApp(overrides: Partial<AppDependencies> = {}) {
  const events: [UsageEventName, UsageEventProps?][] = [];
  const dependencies: AppDependencies = {
    screens: standInScreens,
    trackEvent: vi.fn(async (name: UsageEventName, props?: UsageEventProps) => {
      events.push(props ? [name, props] : [name]);
    }),
    trackScreenView: vi.fn(async (name) => {
      events.push(['screen_view', { name }]);
    }),
    checkForUpdate: vi.fn(async () => null),
    UpdatePrompt: UpdatePromptStandIn,
    ...overrides,
  };
  const view = render(
    <StrictMode>
      <FluentProvider theme={webLightTheme}>
        <AppView {...dependencies} />
      </FluentProvider>
    </StrictMode>,
  );
  return { ...view, events, dependencies, user: userEvent.setup() };
}

const hubTitle = () => screen.queryByRole('heading', { name: 'Sistemi i Menaxhimit të Klinikës' });
const homeButton = () => screen.queryByRole('button', { name: 'Ballina' });
const card = (title: string) => screen.getByRole('button', { name: title });
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

afterEach(() => vi.restoreAllMocks());

describe('App start', () => {
  it('shows the hub without the bar and runs the start sequence once under StrictMode', async () => {
    const { events, dependencies } = renderApp();
    await settle();
    expect(hubTitle()).toBeInTheDocument();
    expect(homeButton()).not.toBeInTheDocument();
    expect(events).toEqual([['app_started'], ['screen_view', { name: 'home' }]]);
    expect(dependencies.checkForUpdate).toHaveBeenCalledTimes(1);
  });

  it('offers the six areas in order as cards with their descriptions', () => {
    renderApp();
    const titles = ['Vizitë e Re', 'Orari', 'Vizita të Kaluara', 'Pacientët', 'Konfigurimet', 'Informacion'];
    expect(screen.getAllByRole('button')).toEqual(titles.map((title) => card(title)));
    expect(card('Pacientët')).toHaveAccessibleDescription('Menaxho të dhënat e pacientëve');
  });

  it.each(['{Enter}', ' '])('opens a focused card with %j, as a button answers', async (key) => {
    const { events, user } = renderApp();
    card('Pacientët').focus();
    await user.keyboard(key);
    expect(screen.getByRole('region', { name: 'patient list' })).toBeInTheDocument();
    expect(events.at(-1)).toEqual(['screen_view', { name: 'patients' }]);
  });

  it('opens nothing on Space pressed and held on a card until it is released', async () => {
    const { user } = renderApp();
    card('Orari').focus();
    await user.keyboard('[Space>]');
    expect(hubTitle()).toBeInTheDocument();
    await user.keyboard('[/Space]');
    expect(screen.getByRole('region', { name: 'schedule' })).toBeInTheDocument();
  });

  it('reports a found release after the start events and shows its prompt above the screen it finds', async () => {
    const check = deferred<AvailableUpdate | null>();
    const { events, user } = renderApp({ checkForUpdate: () => check.promise });
    await user.click(card('Pacientët'));
    await act(async () => check.resolve(release));

    expect(events).toEqual([
      ['app_started'],
      ['screen_view', { name: 'home' }],
      ['screen_view', { name: 'patients' }],
      ['update_available', { version: '1.9.0' }],
    ]);
    expect(screen.getByRole('dialog', { name: 'update 1.9.0' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'later' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(screen.getByRole('region', { name: 'patient list' })).toBeInTheDocument();
  });

  it('drops a release found after App has gone', async () => {
    const check = deferred<AvailableUpdate | null>();
    const { events, unmount } = renderApp({ checkForUpdate: () => check.promise });
    unmount();
    await act(async () => check.resolve(release));
    expect(events.map(([name]) => name)).toEqual(['app_started', 'screen_view']);
  });
});

describe('App transitions', () => {
  it('moves between the patient screens through their callbacks, without a history', async () => {
    const { events, user } = renderApp();
    await user.click(card('Pacientët'));
    expect(homeButton()).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'add patient' }));
    await user.click(screen.getByRole('button', { name: 'registered' }));
    await user.click(screen.getByRole('button', { name: 'view patient 7' }));
    expect(screen.getByRole('region', { name: 'patient 7' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'back' }));
    expect(screen.getByRole('region', { name: 'patient list' })).toBeInTheDocument();

    await user.click(homeButton()!);
    expect(hubTitle()).toBeInTheDocument();
    await user.click(card('Orari'));
    await user.click(screen.getByRole('button', { name: 'view patient 9' }));
    await user.click(screen.getByRole('button', { name: 'back' }));
    expect(screen.getByRole('region', { name: 'patient list' })).toBeInTheDocument();

    expect(events.slice(2)).toEqual([
      ['screen_view', { name: 'patients' }],
      ['screen_view', { name: 'home' }],
      ['screen_view', { name: 'schedule' }],
    ]);
  });

  it('shows each screen in a box of its own, which goes with its screen', async () => {
    const { container, user } = renderApp();
    const shownBox = () => container.querySelector('[data-screen-root]');
    await user.click(card('Pacientët'));
    const listBox = shownBox();
    expect(listBox).toContainElement(screen.getByRole('region', { name: 'patient list' }));
    await user.click(screen.getByRole('button', { name: 'add patient' }));
    expect(listBox).not.toBeInTheDocument();
    expect(shownBox()).toContainElement(screen.getByRole('region', { name: 'registration' }));
  });

  it('hands a booked patient to the encounter form once, then shows the saved summary', async () => {
    const { events, user } = renderApp();
    await user.click(card('Orari'));
    await user.click(screen.getByRole('button', { name: 'start encounter' }));
    expect(screen.getByRole('region', { name: 'encounter for Arta Berisha' })).toBeInTheDocument();
    await settle();

    await user.click(homeButton()!);
    await user.click(card('Vizitë e Re'));
    expect(screen.getByRole('region', { name: 'encounter for nobody' })).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'save encounter' }));
    expect(screen.getByRole('region', { name: 'summary of snapshot-1' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'new visit' }));
    expect(screen.getByRole('region', { name: 'encounter for nobody' })).toBeInTheDocument();

    expect(events.slice(2)).toEqual([
      ['screen_view', { name: 'schedule' }],
      ['screen_view', { name: 'home' }],
      ['screen_view', { name: 'new-visit' }],
      ['encounter_saved'],
    ]);
  });

  it('shows only the bar for a screen that is not built, and the bar leads home', async () => {
    const { user } = renderApp();
    await user.click(card('Informacion'));
    expect(hubTitle()).not.toBeInTheDocument();
    expect(screen.queryByRole('region')).not.toBeInTheDocument();
    await user.click(homeButton()!);
    expect(hubTitle()).toBeInTheDocument();
  });

  it('re-renders the hub and the bar in a newly chosen language', async () => {
    const { user } = renderApp();
    await act(() => i18n.changeLanguage('en'));
    try {
      expect(screen.getByRole('heading', { name: 'Clinic Management System' })).toBeInTheDocument();
      await user.click(card('Patients'));
      expect(screen.getByRole('button', { name: 'Home' })).toBeInTheDocument();
    } finally {
      await act(() => i18n.changeLanguage('sq'));
    }
  });
});
