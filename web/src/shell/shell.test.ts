import { describe, expect, it } from 'vitest';
import { installFakeBridge } from '../test/fakeBridge';
import { Channel } from './Channel';
import { invoke } from './bridge';
import { SqlConnection } from './SqlConnection';

describe('invoke', () => {
  it('passes the shell error text through as the rejection value', async () => {
    installFakeBridge(() => Promise.reject('Command plugin:sql|drop not allowed by ACL'));
    await expect(invoke('plugin:sql|drop')).rejects.toBe('Command plugin:sql|drop not allowed by ACL');
  });

  it('rejects with a text when the page runs outside the shell', async () => {
    delete globalThis.__SHELL_INTERNALS__;
    const rejection = await invoke('plugin:updater|check').catch((error: unknown) => error);
    expect(rejection).toEqual(expect.stringContaining('plugin:updater|check'));
  });
});

describe('Channel', () => {
  it.each([
    { name: 'in order', arrivals: [0, 1, 2, 'end'] },
    { name: 'reversed, end first', arrivals: ['end', 2, 1, 0] },
    { name: 'shuffled', arrivals: [1, 'end', 0, 2] },
  ])('delivers messages by index and then unregisters ($name)', ({ arrivals }) => {
    const bridge = installFakeBridge(() => null);
    const received: string[] = [];
    const channel = new Channel<string>((message) => received.push(message));
    expect(channel.__SHELL_TO_IPC_KEY__()).toBe(`__CHANNEL__:${channel.id}`);

    for (const arrival of arrivals) {
      expect(bridge.registered()).toContain(channel.id);
      bridge.deliver(
        channel.id,
        arrival === 'end' ? { end: true, index: 3 } : { message: `m${arrival}`, index: arrival },
      );
    }
    expect(received).toEqual(['m0', 'm1', 'm2']);
    expect(bridge.registered()).not.toContain(channel.id);
  });

  it('stays registered until every message before the end has arrived', () => {
    const bridge = installFakeBridge(() => null);
    const received: number[] = [];
    const channel = new Channel<number>((message) => received.push(message));
    bridge.deliver(channel.id, { message: 10, index: 0 });
    bridge.deliver(channel.id, { end: true, index: 2 });
    expect(bridge.registered()).toContain(channel.id);
    bridge.deliver(channel.id, { message: 11, index: 1 });
    expect(received).toEqual([10, 11]);
    expect(bridge.registered()).not.toContain(channel.id);
  });
});

describe('SqlConnection', () => {
  it('sends the loaded path with every statement and names the execute answer', async () => {
    const bridge = installFakeBridge((cmd) =>
      ({ 'plugin:sql|load': 'sqlite:patients.db', 'plugin:sql|execute': [1, 42], 'plugin:sql|select': [{ id: 1 }] })[cmd],
    );
    const connection = await SqlConnection.load('sqlite:patients.db');
    await expect(connection.execute('INSERT INTO drugs (name) VALUES ($1)', ['X'])).resolves.toEqual({
      rowsAffected: 1,
      lastInsertId: 42,
    });
    await expect(connection.select('SELECT id FROM drugs')).resolves.toEqual([{ id: 1 }]);
    expect(bridge.calls.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['plugin:sql|load', { db: 'sqlite:patients.db' }],
      ['plugin:sql|execute', { db: 'sqlite:patients.db', query: 'INSERT INTO drugs (name) VALUES ($1)', values: ['X'] }],
      ['plugin:sql|select', { db: 'sqlite:patients.db', query: 'SELECT id FROM drugs', values: [] }],
    ]);
  });
});
