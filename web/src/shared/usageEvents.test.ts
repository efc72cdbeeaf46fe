import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../test/fakeBridge';
import { trackEvent, trackScreenView } from './usageEvents';

afterEach(() => vi.restoreAllMocks());

describe('trackEvent', () => {
  it('sends the name with a copy of the properties, or an empty object', async () => {
    const bridge = installFakeBridge(() => null);
    const props = { linked_patient: 1 as const };
    await trackEvent('visit_scheduled', props);
    await trackEvent('app_started');
    await trackScreenView('past-visits');
    expect(bridge.calls).toEqual([
      { cmd: 'plugin:aptabase|track_event', args: { name: 'visit_scheduled', props: { linked_patient: 1 } } },
      { cmd: 'plugin:aptabase|track_event', args: { name: 'app_started', props: {} } },
      { cmd: 'plugin:aptabase|track_event', args: { name: 'screen_view', props: { name: 'past-visits' } } },
    ]);
    expect((bridge.calls[0]!.args as { props: object }).props).not.toBe(props);
  });

  it('resolves and leaves one console warning when the shell refuses', async () => {
    installFakeBridge(() => Promise.reject('Command plugin:aptabase|track_event not allowed by ACL'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(trackEvent('encounter_saved')).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith(
      '[analytics] track failed:',
      'encounter_saved',
      'Command plugin:aptabase|track_event not allowed by ACL',
    );
  });
});
