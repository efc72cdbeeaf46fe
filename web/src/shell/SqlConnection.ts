import { invoke } from './bridge';

/** A value bound to a numbered placeholder; `undefined` travels as null. */
export type SqlValue = string | number | null | undefined;

export interface ExecuteResult {
  rowsAffected: number;
  /** The connection's last inserted row id; only meaningful after an INSERT. */
  lastInsertId: number | undefined;
}

/**
 * The page's client of one database opened by the shell's SQL group. Every failure rejects
 * with the group's error text unchanged.
 * Thread contract: the page's single event loop only.
 */
export class SqlConnection {
  private constructor(readonly path: string) {}

  /** Opens (creating when missing) the database named by `db`, such as "sqlite:patients.db". */
  static async load(db: string): Promise<SqlConnection> {
    const path = await invoke<string>('plugin:sql|load', { db });
    return new SqlConnection(path);
  }

  async execute(query: string, values: readonly SqlValue[] = []): Promise<ExecuteResult> {
    const [rowsAffected, lastInsertId] = await invoke<[number, number?]>('plugin:sql|execute', {
      db: this.path,
      query,
      values,
    });
    return { rowsAffected, lastInsertId };
  }

  /** Rows keyed by the statement's column names or aliases. */
  select<Row extends object>(query: string, values: readonly SqlValue[] = []): Promise<Row[]> {
    return invoke<Row[]>('plugin:sql|select', { db: this.path, query, values });
  }

  async close(): Promise<void> {
    await invoke<boolean>('plugin:sql|close', { db: this.path });
  }
}
