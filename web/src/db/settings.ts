import { openDatabase } from './database';

/** The stored text of `key`, or null when it was never written. Keys compare exactly. */
export async function getSetting(key: string): Promise<string | null> {
  const { connection } = await openDatabase();
  const rows = await connection.select<{ value: string }>('SELECT value FROM settings WHERE key = $1', [key]);
  return rows[0]?.value ?? null;
}

/** Inserts the key or replaces its value. */
export async function setSetting(key: string, value: string): Promise<void> {
  const { connection } = await openDatabase();
  await connection.execute(
    'INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT(key) DO UPDATE SET value = $2',
    [key, value],
  );
}

export async function deleteSetting(key: string): Promise<void> {
  const { connection } = await openDatabase();
  await connection.execute('DELETE FROM settings WHERE key = $1', [key]);
}

/** Every stored setting, `device_id` included, as one object by key. */
export async function getAllSettings(): Promise<Record<string, string>> {
  const { connection } = await openDatabase();
  const rows = await connection.select<{ key: string; value: string }>('SELECT key, value FROM settings');
  return Object.fromEntries(rows.map(({ key, value }) => [key, value]));
}
