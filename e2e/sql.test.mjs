// The page's SQL calls through the bridge to the clinic's SQLite file in the real program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { closeWindow, databaseFile, findWindow, invoke, launchApp, runSync, sleep, sqliteRows, testLimitMs, waitForPage, withApp } from './harness.mjs';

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
    const file = databaseFile(home, 'e2e-check.db');
    assert.ok(fs.existsSync(file));
    assert.equal(runSync('sqlite3', [file, 'SELECT body FROM notes']).stdout.trim(), 'Ana');
  });
});

test('a large select reaches the page as the same rows as a whole answer, and one that fails midway rejects with its error', async (t) => {
  await withApp(t, async ({ driver }) => {
    const db = 'sqlite:e2e-large.db';
    assert.deepEqual(await invoke(driver, 'plugin:sql|load', { db }), { ok: db });
    await invoke(driver, 'plugin:sql|execute', { db, query: 'CREATE TABLE big (id INTEGER PRIMARY KEY, body TEXT, score REAL, note TEXT)', values: [] });
    const filled = await invoke(driver, 'plugin:sql|execute', {
      db,
      query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000)
              INSERT INTO big (id, body, score, note)
              SELECT i, 'Rreshti ë ç č "' || i || '"' || char(10) || printf('%.40c', 'x'), CASE WHEN i % 3 = 0 THEN i + 0.5 ELSE i END,
                     CASE WHEN i % 7 = 0 THEN NULL ELSE '\\ \u{1F600}' END FROM n`,
      values: [],
    });
    assert.deepEqual(filled, { ok: [40000, 40000] });
    // Several megabytes of JSON: the page reads it while the shell still reads the rows. It must
    // equal, value for value and in order, the whole answer that the test build can ask for.
    const compared = await driver.executeAsyncScript(`
      const [db, done] = arguments;
      const select = (options) => window.__SHELL_INTERNALS__.invoke('plugin:sql|select',
        { db, query: 'SELECT id, body, score, note, typeof(score) AS kind FROM big ORDER BY id', values: [] }, options);
      Promise.all([select(), select({ headers: { 'Sanelo-Test-Plain-Answer': '1' } })]).then(
        ([streamed, whole]) => done({ rows: streamed.length, same: JSON.stringify(streamed) === JSON.stringify(whole),
                                       size: JSON.stringify(whole).length, sample: [streamed[0], streamed[2], streamed[6], streamed.at(-1)] }),
        (error) => done({ error: String(error) }));`, db);
    assert.equal(compared.error, undefined);
    assert.equal(compared.rows, 40000);
    assert.ok(compared.same, 'the streamed rows differ from the whole answer');
    assert.ok(compared.size > 4_000_000, `only ${compared.size} bytes of JSON`);
    assert.deepEqual(compared.sample, [
      { id: 1, body: 'Rreshti ë ç č "1"\n' + 'x'.repeat(40), score: 1, note: '\\ \u{1F600}', kind: 'real' },
      { id: 3, body: 'Rreshti ë ç č "3"\n' + 'x'.repeat(40), score: 3.5, note: '\\ \u{1F600}', kind: 'real' },
      { id: 7, body: 'Rreshti ë ç č "7"\n' + 'x'.repeat(40), score: 7, note: null, kind: 'real' },
      { id: 40000, body: 'Rreshti ë ç č "40000"\n' + 'x'.repeat(40), score: 40000, note: '\\ \u{1F600}', kind: 'real' },
    ]);
    // A statement that fails on its 30,000th row, long after its answer started to stream, and
    // one that fails on its 5th: the same error text either way, never the rows before it.
    for (const failAt of [30000, 5]) {
      const failed = await invoke(driver, 'plugin:sql|select', {
        db, query: 'SELECT id, body, CASE WHEN id = $1 THEN json($2) ELSE 1 END AS bad FROM big ORDER BY id', values: [failAt, 'not json'],
      });
      assert.deepEqual(failed, { error: 'error returned from database: (code: 1) malformed JSON' }, `failing at row ${failAt}`);
    }
    // The connection stays usable.
    assert.deepEqual(await invoke(driver, 'plugin:sql|select', { db, query: 'SELECT count(*) AS n FROM big', values: [] }), { ok: [{ n: 40000 }] });
  });
});

test('closing the window while endless statements run ends the program with status 0 and an intact file', async (t) => {
  const statusFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'sanelo-exit-')), 'status');
  const app = await launchApp({
    signal: t.signal,
    limitMs: testLimitMs,
    binary: new URL('./tools/record_exit.sh', import.meta.url).pathname,
    env: { SANELO_EXIT_STATUS: statusFile },
  });
  try {
    await waitForPage(app.driver);
    const db = 'sqlite:endless.db';
    assert.deepEqual(await invoke(app.driver, 'plugin:sql|load', { db }), { ok: db });
    assert.deepEqual(await invoke(app.driver, 'plugin:sql|execute', { db, query: 'CREATE TABLE n (x INTEGER)', values: [] }),
      { ok: [0, 0] });
    assert.deepEqual(await invoke(app.driver, 'plugin:sql|execute', { db, query: 'INSERT INTO n VALUES (1)', values: [] }),
      { ok: [1, 1] });
    // An endless write and two endless reads, started and left running: one that counts, and
    // one whose rows stream to the page as they come, until the window goes.
    await app.driver.executeScript(`
      const db = arguments[0], endless = 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ';
      window.__SHELL_INTERNALS__.invoke('plugin:sql|execute', { db, query: endless + 'INSERT INTO n SELECT x FROM c', values: [] });
      window.__SHELL_INTERNALS__.invoke('plugin:sql|select', { db, query: endless + 'SELECT count(*) FROM c', values: [] });
      window.__SHELL_INTERNALS__.invoke('plugin:sql|select', { db, query: endless + "SELECT x, 'streamed row' AS note FROM c", values: [] });`, db);
    await sleep(1000);

    const closer = closeWindow(app.display, await findWindow(app.display));
    assert.equal(closer.status, 0, closer.stderr);
    // The exit lets statements run for a few seconds, then interrupts them: without that, the
    // endless statements would keep the program running for good. Generous for a loaded machine.
    const closedAt = Date.now();
    while (!fs.existsSync(statusFile) && Date.now() - closedAt < 120_000) await sleep(100);
    assert.ok(fs.existsSync(statusFile), 'the program was still running 2 min after its window closed');
    assert.equal(fs.readFileSync(statusFile, 'utf8').trim(), '0');
    t.diagnostic(`the program ended ${Date.now() - closedAt} ms after its window closed`);

    const file = databaseFile(app.home, 'endless.db');
    assert.deepEqual(sqliteRows(file, 'PRAGMA integrity_check'), [{ integrity_check: 'ok' }]);
    assert.deepEqual(sqliteRows(file, 'SELECT count(*) AS n FROM n'), [{ n: 1 }], 'the interrupted write was rolled back');
  } finally {
    await app.close();
    fs.rmSync(path.dirname(statusFile), { recursive: true, force: true });
  }
});

test('reads left running by ten page reloads give their connections back', async (t) => {
  await withApp(t, async ({ driver }) => {
    const db = 'sqlite:e2e-abandoned.db';
    assert.deepEqual(await invoke(driver, 'plugin:sql|load', { db }), { ok: db });
    // Reads that never end: one makes rows without end (its answer streams), one none at all.
    const endless = [
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n",
      'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) AS n FROM n',
    ];
    for (let reload = 0; reload < 10; reload++) {
      await driver.executeScript(
        `window.__SHELL_INTERNALS__.invoke('plugin:sql|select', { db: arguments[0], query: arguments[1], values: [] }).catch(() => {});`,
        db, endless[reload % 2],
      );
      await sleep(300); // let the shell take the read up; one still unread when the page goes is refused the same
      await driver.navigate().refresh();
      await waitForPage(driver);
    }
    // The pool holds ten connections: had the reads kept theirs, this would wait 30 s and fail
    // with "pool timed out while waiting for an open connection".
    await driver.manage().setTimeouts({ script: 120_000 });
    assert.deepEqual(await invoke(driver, 'plugin:sql|select', { db, query: 'SELECT 1 AS one', values: [] }), { ok: [{ one: 1 }] });
  });
});
