// The page's SQL calls through the bridge to the clinic's SQLite file in the real program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { invoke, runSync, withApp } from './harness.mjs';

test('load, execute and select through the bridge reach the database file', async (t) => {
  await withApp(t, async ({ driver, home }) => {
    const db = 'sqlite:e2e-check.db';
    assert.deepEqual(await invoke(driver, 'plugin:sql|load', { db }), { ok: db });
    const create = await invoke(driver, 'plugin:sql|execute', {
      db, query: 'CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL, score REAL)', values: [],
    });
    assert.deepEqual(create, { ok: [0, 0] });

    // The page's client reads the answer as {lastInsertId, rowsAffected}.
    const inserted = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__SHELL_INTERNALS__.invoke('plugin:sql|execute',
        { db: '${db}', query: 'INSERT INTO notes (body, score) VALUES ($2, $1)', values: [1.5, 'Ana'] })
        .then(([rowsAffected, lastInsertId]) => done({ rowsAffected, lastInsertId }), (e) => done({ error: String(e) }));`);
    assert.deepEqual(inserted, { rowsAffected: 1, lastInsertId: 1 });

    const rows = await invoke(driver, 'plugin:sql|select', {
      db, query: 'SELECT id, body AS name, score FROM notes WHERE body = $1', values: ['Ana'],
    });
    assert.deepEqual(rows, { ok: [{ id: 1, name: 'Ana', score: 1.5 }] });

    const failed = await invoke(driver, 'plugin:sql|execute', { db, query: 'INSERT INTO notes (body) VALUES (NULL)', values: [] });
    assert.match(failed.error, /^error returned from database: \(code: \d+\) NOT NULL constraint failed: notes.body/);
    assert.deepEqual(await invoke(driver, 'plugin:sql|select', { db: 'sqlite:other.db', query: 'SELECT 1', values: [] }),
      { error: 'database sqlite:other.db not loaded' });

    // The file is where the clinic database lives, and holds what the page wrote.
    const file = path.join(home.env.XDG_CONFIG_HOME, 'com.varnelstudios.sanelo', 'e2e-check.db');
    assert.ok(fs.existsSync(file));
    assert.equal(runSync('sqlite3', [file, 'SELECT body FROM notes']).stdout.trim(), 'Ana');
  });
});
