import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../test/fakeBridge';
import { checkForUpdate } from './update';

afterEach(() => vi.restoreAllMocks());

describe('checkForUpdate', () => {
  const release = { rid: 7, currentVersion: '1.8.2', version: '1.9.0', date: null, body: null, rawJson: {} };

  it.each([
    { answer: null, expected: null },
    { answer: release, expected: release },
  ])('yields what the updater answers ($expected)', async ({ answer, expected }) => {
    const bridge = installFakeBridge(() => answer);
    await expect(checkForUpdate()).resolves.toEqual(expected);
    expect(bridge.calls).toEqual([{ cmd: 'plugin:updater|check', args: {} }]);
  });

  it('yields null and warns when the check fails', async () => {
    installFakeBridge(() => Promise.reject('error sending request'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(checkForUpdate()).resolves.toBeNull();
    expect(warn).toHaveBeenCalledWith('[updater] check failed:', 'error sending request');
  });
});
