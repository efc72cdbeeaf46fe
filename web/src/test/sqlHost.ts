import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { vi } from 'vitest';
import type { InvokeArgs, ShellInternals } from '../shell';
import { DATABASE_URL } from '../db/database';

/** One command the page sent, as the fake bridge saw it. */
export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

/** Answers a command that is not an SQL command; the default answers null. */
export type OtherCommandHandler = (cmd: string, args: Record<string, unknown>) => unknown;

export interface SqlHost {
  /** The temporary XDG config folder the host keeps its database files under. */
  configHome: string;
  /** The database file that "sqlite:patients.db" names. */
  databaseFile: string;
  /** Every command sent through the installed bridge, in sending order. */
  calls: RecordedCall[];
  /** Sends one command straight to the host, bypassing the recorded bridge. */
  send(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Replaces the page's bridge with one that forwards SQL commands to this host. */
  installBridge(onOtherCommand?: OtherCommandHandler): void;
  stop(): Promise<void>;
}

const HOST_VARIABLE = 'SANELO_SQL_HOST';

interface HostAnswer {
  id: number;
  ok?: unknown;
  error?: string;
}

/**
 * Starts the SQL test host named by SANELO_SQL_HOST with a fresh XDG config folder, so the
 * data layer's statements run through the shell's own SQL group. Throws (failing the test)
 * when the variable is unset: these tests must never pass without the real group.
 */
export async function startSqlHost(configHome?: string): Promise<SqlHost> {
  const hostPath = process.env[HOST_VARIABLE];
  if (!hostPath) {
    throw new Error(
      `${HOST_VARIABLE} is not set: the data-layer tests need the SQL test host executable ` +
        `(set ${HOST_VARIABLE}=/path/to/host and run npm run test:sqlhost).`,
    );
  }
  const ownsConfigHome = configHome === undefined;
  const home = configHome ?? mkdtempSync(join(tmpdir(), 'sanelo-sqlhost-'));
  const child: ChildProcessWithoutNullStreams = spawn(hostPath, [], {
    env: { ...process.env, XDG_CONFIG_HOME: home },
    stdio: ['pipe', 'pipe', 'pipe'],
  });

  const waiting = new Map<number, { resolve: (value: unknown) => void; reject: (error: unknown) => void }>();
  let exited: string | undefined;
  let stderr = '';
  child.stderr.on('data', (chunk: Buffer) => {
    stderr += chunk.toString();
  });
  const failAll = (why: string) => {
    exited = why;
    for (const { reject } of waiting.values()) reject(new Error(why));
    waiting.clear();
  };
  // A host that died is reported by the exit and error handlers; writes to it just fail.
  child.stdin.on('error', () => {});
  child.on('error', (error) => failAll(`SQL test host ${hostPath} could not run: ${error.message}`));
  child.on('exit', (code, signal) =>
    failAll(`SQL test host exited (code ${code}, signal ${signal}); stderr: ${stderr.trim()}`),
  );
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (line.trim() === '') return;
    let answer: HostAnswer;
    try {
      answer = JSON.parse(line) as HostAnswer;
    } catch {
      failAll(`SQL test host wrote a line that is not an answer: ${line}`);
      child.kill('SIGKILL');
      return;
    }
    const pending = waiting.get(answer.id);
    if (!pending) return;
    waiting.delete(answer.id);
    if ('error' in answer) pending.reject(answer.error);
    else pending.resolve(answer.ok);
  });

  let nextId = 1;
  const send = (cmd: string, args: Record<string, unknown>): Promise<unknown> => {
    if (exited) return Promise.reject(new Error(exited));
    const id = nextId++;
    return new Promise((resolve, reject) => {
      waiting.set(id, { resolve, reject });
      child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  };

  const calls: RecordedCall[] = [];
  const installBridge = (onOtherCommand: OtherCommandHandler = () => null) => {
    const internals: ShellInternals = {
      invoke: async (cmd: string, args?: InvokeArgs) => {
        const named = (args ?? {}) as Record<string, unknown>;
        // The real bridge sends the arguments as JSON; the round trip gives the same shapes.
        const sent = JSON.parse(JSON.stringify(named)) as Record<string, unknown>;
        calls.push({ cmd, args: sent });
        if (cmd.startsWith('plugin:sql|')) return send(cmd, sent);
        return onOtherCommand(cmd, sent);
      },
      transformCallback: () => {
        throw new Error('channels are not used by the data layer');
      },
      unregisterCallback: () => {},
    };
    globalThis.__SHELL_INTERNALS__ = internals;
  };

  const stop = async () => {
    delete globalThis.__SHELL_INTERNALS__;
    if (!exited) {
      const ended = new Promise<void>((resolve) => child.once('exit', () => resolve()));
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
      await ended;
      clearTimeout(timer);
    }
    if (ownsConfigHome) rmSync(home, { recursive: true, force: true });
  };

  return {
    configHome: home,
    databaseFile: join(home, 'com.varnelstudios.sanelo', 'patients.db'),
    calls,
    send,
    installBridge,
    stop,
  };
}

/**
 * The numbered placeholders of a statement must be introduced as $1, $2, ... in ascending
 * order, and the values array must cover exactly those numbers.
 */
export function placeholderProblem(query: string, values: readonly unknown[]): string | null {
  const numbers = [...query.matchAll(/\$(\d+)/g)].map((match) => Number(match[1]));
  let highest = 0;
  for (const number of numbers) {
    if (number > highest + 1) return `$${number} appears before $${highest + 1} in: ${query}`;
    highest = Math.max(highest, number);
  }
  if (highest !== values.length) return `${values.length} values for ${highest} placeholders in: ${query}`;
  return null;
}

/** Statements run straight on the host's clinic database, past the recorded bridge. */
export function clinicStatements(host: SqlHost) {
  return {
    select: async <Row = Record<string, unknown>>(query: string, values: unknown[] = []): Promise<Row[]> =>
      (await host.send('plugin:sql|select', { db: DATABASE_URL, query, values })) as Row[],
    execute: async (query: string, values: unknown[] = []): Promise<void> => {
      await host.send('plugin:sql|execute', { db: DATABASE_URL, query, values });
    },
  };
}

/**
 * A new host behind the page's bridge and a freshly loaded data layer whose initialisation has
 * run (its console line silenced); the recorded calls start after it.
 */
export async function startClinicDatabase(): Promise<{ host: SqlHost; db: typeof import('../db/ClinicDatabase') }> {
  const host = await startSqlHost();
  host.installBridge();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.resetModules();
  const db = await import('../db/ClinicDatabase');
  await db.initDatabase();
  host.calls.length = 0;
  return { host, db };
}
