import { invoke } from '../shell';
import type { ScreenId } from './screenContracts';

export type UsageEventName =
  | 'app_started'
  | 'screen_view'
  | 'patient_registered'
  | 'visit_scheduled'
  | 'encounter_saved'
  | 'update_available'
  | 'update_started'
  | 'update_completed'
  | 'update_failed';

/** Flat event properties: texts, or 0 and 1 for yes/no facts. */
export type UsageEventProps = Record<string, string | 0 | 1>;

/**
 * Hands one usage event to the shell, which queues and uploads it. Never rejects: reporting
 * must not disturb the user, so a failure only leaves a console warning.
 */
export async function trackEvent(name: UsageEventName, props?: UsageEventProps): Promise<void> {
  try {
    await invoke('plugin:aptabase|track_event', { name, props: { ...props } });
  } catch (error) {
    console.warn('[analytics] track failed:', name, error);
  }
}

export function trackScreenView(screen: ScreenId): Promise<void> {
  return trackEvent('screen_view', { name: screen });
}
