import { makeStyles } from '@fluentui/react-components';
import { useCallback, useEffect, useRef, useState, type ComponentType, type ReactNode } from 'react';
import { HomeScreen } from './HomeScreen';
import { NavBar } from './NavBar';
import { appScreens } from './screens';
import type { InitialPatient, ScreenComponents, ScreenId, VisitSnapshot } from '../shared/screenContracts';
import { checkForUpdate, type AvailableUpdate, type UpdatePromptProps } from './update';
import { UpdateDialog } from './UpdateDialog';
import { trackEvent, trackScreenView } from '../shared/usageEvents';
import { SCREEN_ROOT } from '../shared/showMessage';

/** What `App` is built from; stand-ins of the same shape may take any part's place. */
export interface AppDependencies {
  screens: ScreenComponents;
  trackEvent: typeof trackEvent;
  trackScreenView: typeof trackScreenView;
  checkForUpdate: typeof checkForUpdate;
  /** Shown above the current screen while a release is pending. */
  UpdatePrompt?: ComponentType<UpdatePromptProps>;
}

const useStyles = makeStyles({
  frame: {
    paddingTop: '48px',
  },
});

interface AppState {
  screen: ScreenId;
  selectedPatientId: number | null;
  initialPatient: InitialPatient | null;
  snapshot: VisitSnapshot | null;
}

const START_STATE: AppState = {
  screen: 'home',
  selectedPatientId: null,
  initialPatient: null,
  snapshot: null,
};

/**
 * The root: owns the current screen and the values screens hand one another. Screens switch
 * only through the callbacks given here; each switch applies its whole change in one render.
 */
export function AppView({ screens, trackEvent, trackScreenView, checkForUpdate, UpdatePrompt }: AppDependencies) {
  const styles = useStyles();
  const [state, setState] = useState<AppState>(START_STATE);
  const [pendingUpdate, setPendingUpdate] = useState<AvailableUpdate | null>(null);

  // StrictMode mounts twice in development; the start sequence belongs to the page, once.
  const started = useRef(false);
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    if (!started.current) {
      started.current = true;
      void trackEvent('app_started');
      void trackScreenView('home');
      void checkForUpdate().then((update) => {
        if (!update || !mounted.current) return;
        void trackEvent('update_available', { version: update.version });
        setPendingUpdate(update);
      });
    }
    return () => {
      mounted.current = false;
    };
    // The start sequence belongs to the first mount only, whatever the dependencies become.
  }, []);

  const clearInitialPatientTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(clearInitialPatientTimer.current), []);

  const onNavigate = useCallback(
    (screen: ScreenId) => {
      void trackScreenView(screen);
      setState((current) => ({ ...current, screen }));
    },
    [trackScreenView],
  );
  const onGoHome = useCallback(() => {
    void trackScreenView('home');
    setState((current) => ({ ...current, screen: 'home' }));
  }, [trackScreenView]);
  const onAddPatient = useCallback(() => setState((current) => ({ ...current, screen: 'register' })), []);
  const onViewPatient = useCallback(
    (patientId: number) =>
      setState((current) => ({ ...current, selectedPatientId: patientId, screen: 'patient-detail' })),
    [],
  );
  const showPatientList = useCallback(() => setState((current) => ({ ...current, screen: 'patients' })), []);
  const onNewEncounter = useCallback((patient: InitialPatient) => {
    setState((current) => ({ ...current, initialPatient: patient, screen: 'new-visit' }));
    // The encounter form takes the patient on its first render; later visits start empty.
    clearTimeout(clearInitialPatientTimer.current);
    clearInitialPatientTimer.current = setTimeout(
      () => setState((current) => ({ ...current, initialPatient: null })),
      0,
    );
  }, []);
  const onSaved = useCallback(
    (snapshot: VisitSnapshot) => {
      void trackEvent('encounter_saved');
      setState((current) => ({ ...current, snapshot, screen: 'encounter-summary' }));
    },
    [trackEvent],
  );
  const onNewVisit = useCallback(
    () => setState((current) => ({ ...current, snapshot: null, screen: 'new-visit' })),
    [],
  );
  const onDismissUpdate = useCallback(() => setPendingUpdate(null), []);

  const renderScreen = (): ReactNode => {
    switch (state.screen) {
      case 'home':
        return null;
      case 'patients': {
        const Screen = screens.patients;
        return Screen && <Screen onAddPatient={onAddPatient} onViewPatient={onViewPatient} />;
      }
      case 'register': {
        const Screen = screens.register;
        return Screen && <Screen onSuccess={showPatientList} />;
      }
      case 'patient-detail': {
        const Screen = screens['patient-detail'];
        return (
          Screen &&
          state.selectedPatientId !== null && <Screen patientId={state.selectedPatientId} onBack={showPatientList} />
        );
      }
      case 'new-visit': {
        const Screen = screens['new-visit'];
        return Screen && <Screen initialPatient={state.initialPatient} onSaved={onSaved} />;
      }
      case 'encounter-summary': {
        const Screen = screens['encounter-summary'];
        return Screen && state.snapshot !== null && <Screen snapshot={state.snapshot} onNewVisit={onNewVisit} />;
      }
      case 'schedule': {
        const Screen = screens.schedule;
        return Screen && <Screen onViewPatient={onViewPatient} onNewEncounter={onNewEncounter} />;
      }
      case 'past-visits':
      case 'settings':
      case 'about': {
        const Screen = screens[state.screen];
        return Screen && <Screen />;
      }
    }
  };

  return (
    <>
      {state.screen === 'home' ? (
        <HomeScreen onNavigate={onNavigate} />
      ) : (
        <>
          <NavBar onGoHome={onGoHome} />
          {/* A box of its own for each screen shown: a wait for the focus asked on a screen ends with its box. */}
          <div key={state.screen} className={styles.frame} {...SCREEN_ROOT}>
            {renderScreen()}
          </div>
        </>
      )}
      {pendingUpdate && UpdatePrompt && <UpdatePrompt update={pendingUpdate} onDismiss={onDismissUpdate} />}
    </>
  );
}

const appDependencies: AppDependencies = {
  screens: appScreens,
  trackEvent,
  trackScreenView,
  checkForUpdate,
  UpdatePrompt: UpdateDialog,
};

export function App() {
  return <AppView {...appDependencies} />;
}
