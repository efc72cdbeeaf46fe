import { createElement } from 'react';
import {
  EncounterSummaryScreen,
  NewEncounterScreen,
  PastVisitsScreen,
  type NewEncounterScreenProps,
} from '../encounters';
import { PatientDetailScreen, PatientForm, PatientListScreen, PatientRegistrationScreen } from '../patients';
import { ScheduleScreen } from '../schedule';
import { SettingsScreen } from '../settings';
import type { ScreenComponents } from '../shared/screenContracts';
import { AboutScreen } from './AboutScreen';

/** The encounter form, with the registration form its new-patient dialog shows. */
function NewVisitScreen(props: Omit<NewEncounterScreenProps, 'NewPatientForm'>) {
  return createElement(NewEncounterScreen, { ...props, NewPatientForm: PatientForm });
}

/**
 * The screens `App` shows under the top bar. A screen not listed yet renders nothing under
 * the bar; its hub card still switches to it.
 */
export const appScreens: ScreenComponents = {
  patients: PatientListScreen,
  register: PatientRegistrationScreen,
  schedule: ScheduleScreen,
  'patient-detail': PatientDetailScreen,
  'new-visit': NewVisitScreen,
  'encounter-summary': EncounterSummaryScreen,
  'past-visits': PastVisitsScreen,
  about: AboutScreen,
  settings: SettingsScreen,
};
