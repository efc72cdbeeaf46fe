import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Channel } from '../shell';
import { deferred } from '../test/deferred';
import { installFakeBridge } from '../test/fakeBridge';
import {
  checkForUpdate,
  downloadPercent,
  installUpdate,
  isMandatoryUpdate,
  type DownloadProgress,
} from './update';

afterEach(() => vi.restoreAllMocks());

const release = { rid: 7, currentVersion: '1.8.2', version: '1.9.0', date: null, body: null, rawJson: {} };

describe('checkForUpdate', () => {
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

describe('isMandatoryUpdate', () => {
  it.each([
    { current: '1.8.2', offered: '2.0.0', mandatory: true },
    { current: '1.8.2', offered: '1.9.0', mandatory: false },
    { current: '1.8.2', offered: '1.8.2+1', mandatory: false },
    // Numbers, not texts: "10" sorts before "9" as text.
    { current: '9.4.1', offered: '10.0.0', mandatory: true },
    { current: '10.0.0', offered: '9.9.9', mandatory: false },
    // The major part is read from its start; a part without leading digits counts as 0.
    { current: '1.8.2', offered: '2-rc.1', mandatory: true },
    { current: '0.9.0', offered: 'v2.0.0', mandatory: false },
    { current: 'beta', offered: '1.0.0', mandatory: true },
    { current: '', offered: '', mandatory: false },
  ])('$current → $offered: $mandatory', ({ current, offered, mandatory }) => {
    expect(isMandatoryUpdate(current, offered)).toBe(mandatory);
  });
});

describe('downloadPercent', () => {
  it.each([
    { downloaded: 500, total: null, percent: null },
    { downloaded: 500, total: 0, percent: null },
    { downloaded: 0, total: 1000, percent: 0 },
    { downloaded: 1, total: 200, percent: 1 },
    { downloaded: 1, total: 201, percent: 0 },
    { downloaded: 29, total: 200, percent: 15 },
    { downloaded: 999, total: 1000, percent: 100 },
    { downloaded: 1200, total: 1000, percent: 100 },
    { downloaded: 268_435_456, total: 536_870_912, percent: 50 },
  ])('$downloaded of $total → $percent', ({ downloaded, total, percent }) => {
    expect(downloadPercent({ downloaded, total })).toBe(percent);
  });
});

describe('installUpdate', () => {
  type Delivery = { message: unknown; index: number } | { end: true; index: number };

  /** A shell whose download answers when the test says, after the deliveries it is given. */
  function shellWithDownload() {
    const download = deferred<null>();
    const restart = deferred<null>();
    const bridge = installFakeBridge((cmd) => {
      if (cmd === 'plugin:updater|download_and_install') return download.promise;
      if (cmd === 'plugin:process|restart') return restart.promise;
      throw new Error(`unexpected ${cmd}`);
    });
    const send = (...deliveries: Delivery[]) => {
      const channel = bridge.calls[0]?.args as { onEvent: Channel } | undefined;
      for (const delivery of deliveries) bridge.deliver(channel!.onEvent.id, delivery);
    };
    return { bridge, download, restart, send };
  }

  it('reports the events in the order sent, then restarts once the download has answered', async () => {
    const shell = shellWithDownload();
    const reports: DownloadProgress[] = [];
    const done = installUpdate(release, (progress) => reports.push(progress));

    expect(shell.bridge.calls).toEqual([
      { cmd: 'plugin:updater|download_and_install', args: { onEvent: expect.anything(), rid: 7 } },
    ]);
    // The second piece arrives before the first: it waits for its turn.
    shell.send(
      { message: { event: 'Started', data: { contentLength: 1000 } }, index: 0 },
      { message: { event: 'Progress', data: { chunkLength: 300 } }, index: 2 },
      { message: { event: 'Progress', data: { chunkLength: 400 } }, index: 1 },
      { message: { event: 'Finished' }, index: 3 },
      { end: true, index: 4 },
    );
    expect(reports).toEqual([
      { downloaded: 0, total: 1000 },
      { downloaded: 400, total: 1000 },
      { downloaded: 700, total: 1000 },
      { downloaded: 700, total: 1000 },
    ]);
    await Promise.resolve();
    expect(shell.bridge.calls).toHaveLength(1);

    shell.download.resolve(null);
    await vi.waitFor(() => expect(shell.bridge.calls).toHaveLength(2));
    expect(shell.bridge.calls[1]).toEqual({ cmd: 'plugin:process|restart', args: {} });
    shell.restart.resolve(null);
    await expect(done).resolves.toBeUndefined();
    expect(shell.bridge.registered()).toEqual([]);
  });

  it.each([{ contentLength: null }, {}])('takes a Started without a usable length as no total (%j)', (data) => {
    const shell = shellWithDownload();
    const reports: DownloadProgress[] = [];
    void installUpdate(release, (progress) => reports.push(progress));
    shell.send(
      { message: { event: 'Started', data }, index: 0 },
      { message: { event: 'Progress', data: { chunkLength: 10 } }, index: 1 },
    );
    expect(reports).toEqual([
      { downloaded: 0, total: null },
      { downloaded: 10, total: null },
    ]);
  });

  it.each([
    { failing: 'download', error: 'The signature verification failed', calls: 1 },
    { failing: 'restart', error: 'restart refused', calls: 2 },
  ])('rejects with the error text when the $failing command fails', async ({ failing, error, calls }) => {
    const shell = shellWithDownload();
    const done = installUpdate(release, () => {});
    if (failing === 'download') shell.download.reject(error);
    else {
      shell.download.resolve(null);
      shell.restart.reject(error);
    }
    await expect(done).rejects.toBe(error);
    expect(shell.bridge.calls).toHaveLength(calls);
  });
});
