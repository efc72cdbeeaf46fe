import { PatientListScreen, PatientRegistrationScreen } from '../patients';
import { ScheduleScreen } from '../schedule';
import { SettingsScreen } from '../settings';
import type { ScreenComponents } from '../shared/screenContracts';

/**
 * The screens `App` shows under the top bar. A screen not listed yet renders nothing under
 * the bar; its hub card still switches to it.
 */
export const appScreens: ScreenComponents = {
  patients: PatientListScreen,
  register: PatientRegistrationScreen,
  schedule: ScheduleScreen,
  settings: SettingsScreen,
};
