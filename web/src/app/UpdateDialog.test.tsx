import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n';
import type { Channel } from '../shell';
import { deferred } from '../test/deferred';
import { installFakeBridge } from '../test/fakeBridge';
import type { AvailableUpdate } from './update';
import { UpdateDialog } from './UpdateDialog';

const optional: AvailableUpdate = {
  rid: 3,
  currentVersion: '1.8.2',
  version: '1.9.0',
  date: null,
  body: null,
  rawJson: {},
};
const mandatory: AvailableUpdate = { ...optional, rid: 4, version: '2.0.0' };

/**
 * The prompt over a fake shell: each download waits for the test, which sends its channel
 * events and settles it; usage events are answered at once and recorded.
 */
function renderPrompt(update: AvailableUpdate) {
  const downloads: { onEvent: Channel; answer: ReturnType<typeof deferred<null>> }[] = [];
  const bridge = installFakeBridge((cmd, args) => {
    if (cmd === 'plugin:updater|download_and_install') {
      const answer = deferred<null>();
      downloads.push({ onEvent: (args as { onEvent: Channel }).onEvent, answer });
      return answer.promise;
    }
    return null;
  });
  let sent = 0;
  const download = () => downloads[downloads.length - 1]!;
  const send = (...messages: object[]) =>
    act(() => {
      for (const message of messages) bridge.deliver(download().onEvent.id, { message, index: sent++ });
    });
  const onDismiss = vi.fn();
  const user = userEvent.setup();
  render(
    <FluentProvider theme={webLightTheme}>
      <UpdateDialog update={update} onDismiss={onDismiss} />
    </FluentProvider>,
  );
  const events = () =>
    bridge.calls.filter((call) => call.cmd === 'plugin:aptabase|track_event').map((call) => call.args);
  const commands = () =>
    bridge.calls.filter((call) => call.cmd !== 'plugin:aptabase|track_event').map((call) => call.cmd);
  const startUpdate = async (name: 'Përditëso tani' | 'Provo përsëri') => {
    await user.click(screen.getByRole('button', { name }));
    sent = 0;
  };
  const fail = (error: string) => act(async () => download().answer.reject(error));
  return { user, onDismiss, download, send, events, commands, startUpdate, fail };
}

const backdrop = () => document.querySelector('.fui-DialogSurface__backdrop') as HTMLElement;
const buttonNames = () => screen.queryAllByRole('button').map((button) => button.textContent);
/** What the download's progress reads: the spinner's accessible name is the text under it. */
const progressText = () => {
  const spinner = screen.getByRole('progressbar');
  return document.getElementById(spinner.getAttribute('aria-labelledby') ?? '')?.textContent;
};

afterEach(async () => {
  vi.restoreAllMocks();
  await i18n.changeLanguage('sq');
});

describe('UpdateDialog, mandatory release (1.8.2 → 2.0.0)', () => {
  it('is an alert with the required note that cannot be put off before a first attempt', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const prompt = renderPrompt(mandatory);
    const dialog = screen.getByRole('alertdialog', { name: 'Përditësim i disponueshëm' });
    expect(dialog).toHaveTextContent(
      'Një version i ri (2.0.0) është i disponueshëm. Përditësoni tani për përmirësimet më të fundit.',
    );
    expect(dialog).toHaveTextContent('Ky është një përditësim i detyrueshëm.');
    expect(buttonNames()).toEqual(['Përditëso tani']);

    await prompt.user.keyboard('{Escape}');
    await prompt.user.click(backdrop());
    expect(screen.getByRole('alertdialog')).toBeInTheDocument();
    expect(prompt.onDismiss).not.toHaveBeenCalled();

    await prompt.startUpdate('Përditëso tani');
    await prompt.fail('The signature was created with a different key than the one provided');
    expect(screen.getByText('Përditësimi nuk u instalua. Ju lutemi provoni përsëri.')).toBeInTheDocument();
    expect(error).toHaveBeenCalledWith(
      '[updater] install failed:',
      'The signature was created with a different key than the one provided',
    );
    expect(prompt.events()).toEqual([
      { name: 'update_started', props: { version: '2.0.0', major: 1 } },
      { name: 'update_failed', props: { version: '2.0.0' } },
    ]);
  });

  // A release that fails every time (a bad signature, a platform that cannot run its
  // installer, a broken download) must not keep the clinic out of its screens.
  it.each([
    'The signature was created with a different key than the one provided',
    "this platform cannot run the release's installer (msi); nothing was installed",
    'error sending request: operation timed out',
  ])('may be put off after the failure "%s", and Retry runs the whole update again', async (failure) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const prompt = renderPrompt(mandatory);
    await prompt.startUpdate('Përditëso tani');
    await prompt.fail(failure);
    expect(buttonNames()).toEqual(['Më vonë', 'Provo përsëri']);

    // While the retry runs, nothing closes the prompt.
    await prompt.startUpdate('Provo përsëri');
    await prompt.user.keyboard('{Escape}');
    expect(prompt.onDismiss).not.toHaveBeenCalled();
    await prompt.fail(failure);
    await prompt.user.click(screen.getByRole('button', { name: 'Më vonë' }));
    expect(prompt.onDismiss).toHaveBeenCalledTimes(1);
  });
});

describe('UpdateDialog, optional release (1.8.2 → 1.9.0)', () => {
  it.each([
    { how: 'Later', close: (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByText('Më vonë')) },
    { how: 'Escape', close: (user: ReturnType<typeof userEvent.setup>) => user.keyboard('{Escape}') },
    { how: 'the backdrop', close: (user: ReturnType<typeof userEvent.setup>) => user.click(backdrop()) },
  ])('is a modal dialog without the required note that $how puts off', async ({ close }) => {
    const prompt = renderPrompt(optional);
    const dialog = screen.getByRole('dialog', { name: 'Përditësim i disponueshëm' });
    expect(dialog).not.toHaveTextContent('Ky është një përditësim i detyrueshëm.');
    expect(buttonNames()).toEqual(['Më vonë', 'Përditëso tani']);
    await close(prompt.user);
    expect(prompt.onDismiss).toHaveBeenCalledTimes(1);
  });

  it('cannot be closed while downloading, and offers Later again after a failure', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const prompt = renderPrompt(optional);
    await prompt.startUpdate('Përditëso tani');
    expect(buttonNames()).toEqual([]);
    expect(screen.getByRole('dialog')).toHaveFocus();
    await prompt.user.keyboard('{Escape}');
    await prompt.user.click(backdrop());
    expect(prompt.onDismiss).not.toHaveBeenCalled();

    await prompt.fail('error sending request: operation timed out');
    expect(buttonNames()).toEqual(['Më vonë', 'Provo përsëri']);
    expect(screen.getByRole('button', { name: 'Provo përsëri' })).toHaveFocus();
    await prompt.user.keyboard('{Escape}');
    expect(prompt.onDismiss).toHaveBeenCalledTimes(1);
  });
});

describe('UpdateDialog progress', () => {
  it('shows the rounded percentage up to 100, and starts again from nothing on Retry', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const prompt = renderPrompt(optional);
    await prompt.startUpdate('Përditëso tani');
    expect(progressText()).toBe('Duke shkarkuar përditësimin…');

    await prompt.send({ event: 'Started', data: { contentLength: 200 } }, { event: 'Progress', data: { chunkLength: 1 } });
    expect(progressText()).toBe('Duke shkarkuar përditësimin… 1%');
    await prompt.send({ event: 'Progress', data: { chunkLength: 120 } }, { event: 'Progress', data: { chunkLength: 120 } });
    expect(progressText()).toBe('Duke shkarkuar përditësimin… 100%');

    await prompt.fail('The signature verification failed');
    await prompt.startUpdate('Provo përsëri');
    expect(progressText()).toBe('Duke shkarkuar përditësimin…');
    await prompt.send({ event: 'Started', data: { contentLength: 1000 } }, { event: 'Progress', data: { chunkLength: 250 } });
    expect(progressText()).toBe('Duke shkarkuar përditësimin… 25%');
    expect(prompt.events()).toEqual([
      { name: 'update_started', props: { version: '1.9.0', major: 0 } },
      { name: 'update_failed', props: { version: '1.9.0' } },
      { name: 'update_started', props: { version: '1.9.0', major: 0 } },
    ]);
  });

  it('shows no percentage throughout when no size is announced', async () => {
    const prompt = renderPrompt(optional);
    await prompt.startUpdate('Përditëso tani');
    await prompt.send({ event: 'Started', data: { contentLength: null } });
    for (let piece = 0; piece < 3; piece++) {
      await prompt.send({ event: 'Progress', data: { chunkLength: 4096 } });
      expect(progressText()).toBe('Duke shkarkuar përditësimin…');
    }
  });

  it('restarts once the install has answered and keeps showing the download', async () => {
    const prompt = renderPrompt(optional);
    await prompt.startUpdate('Përditëso tani');
    await prompt.send({ event: 'Finished' });
    expect(prompt.commands()).toEqual(['plugin:updater|download_and_install']);
    await act(async () => prompt.download().answer.resolve(null));
    expect(prompt.commands()).toEqual(['plugin:updater|download_and_install', 'plugin:process|restart']);
    expect(prompt.events()).toContainEqual({ name: 'update_completed', props: { version: '1.9.0' } });
    expect(screen.getByRole('progressbar')).toBeInTheDocument();
  });

  it('speaks English when the interface does', async () => {
    await i18n.changeLanguage('en');
    const prompt = renderPrompt(mandatory);
    expect(screen.getByRole('alertdialog', { name: 'Update available' })).toHaveTextContent('This is a required update.');
    await prompt.startUpdate('Update now' as never);
    await prompt.send({ event: 'Started', data: { contentLength: 8 } }, { event: 'Progress', data: { chunkLength: 3 } });
    expect(progressText()).toBe('Downloading update… 38%');
  });
});
