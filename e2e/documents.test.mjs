// The two PDF documents made inside the real program's web view by the PDF library's browser
// build (no screen makes them yet): a test page bundled from the documents is served from
// loopback, renders both, and hands the bytes back for pdftotext.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { artifactsDir, waitInPage, withApp } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.join(here, '..', 'web');
const pageDir = path.join(here, 'fixtures', 'documents-page');

/** Bundles the fixture page with the front end's own Vite; bare imports resolve from web/. */
async function buildDocumentsPage(outDir) {
  const { build } = await import(pathToFileURL(path.join(webDir, 'node_modules', 'vite', 'dist', 'node', 'index.js')).href);
  const webImporter = path.join(webDir, 'src', 'app', 'main.tsx');
  await build({
    root: pageDir,
    configFile: false,
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true, chunkSizeWarningLimit: 8192 },
    plugins: [
      {
        name: 'resolve-bare-imports-from-web',
        async resolveId(source, importer, options) {
          if (!importer?.startsWith(pageDir) || source.startsWith('.') || path.isAbsolute(source)) return null;
          return this.resolve(source, webImporter, { ...options, skipSelf: true });
        },
      },
    ],
  });
}

const contentTypes = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };

/** Serves a built folder from loopback: an origin the shell does not serve. */
async function serveFolder(folder) {
  const server = http.createServer((request, response) => {
    const relative = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(folder, path.normalize(relative));
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const type = contentTypes[path.extname(file)] ?? 'application/octet-stream';
    response.writeHead(200, { 'Content-Type': type }).end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

test('the web view makes both documents with the embedded faces, in both languages', async (t) => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sanelo-documents-page-'));
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));
  await buildDocumentsPage(path.join(work, 'page'));
  const server = await serveFolder(path.join(work, 'page'));
  t.after(() => server.close());

  await withApp(t, async ({ driver }) => {
    await driver.get(`${server.origin}/index.html`);
    await waitInPage(driver, 'return document.title === "documents page ready"', 'the documents page');

    for (const language of ['sq', 'en']) {
      const rendered = await driver.executeAsyncScript(
        `const [language, done] = arguments;
         window.renderDocuments(language).then(done, (error) => done({ thrown: String(error) }));`,
        language,
      );
      assert.equal(rendered.thrown, undefined, rendered.thrown);

      const texts = {};
      for (const name of ['visit', 'history']) {
        const file = path.join(work, `${name}-${language}.pdf`);
        fs.writeFileSync(file, Buffer.from(rendered[name], 'base64'));
        assert.match(execFileSync('pdfinfo', [file], { encoding: 'utf8' }), /Page size:\s+595\.2\d* x 841\.8\d* pts \(A4\)/);
        const fonts = execFileSync('pdffonts', [file], { encoding: 'utf8' });
        assert.match(fonts, /\+SaneloSans-Bold\s+CID TrueType\s+Identity-H\s+yes yes yes/);
        assert.doesNotMatch(fonts, /Helvetica/);
        texts[name] = execFileSync('pdftotext', ['-enc', 'UTF-8', file, '-'], { encoding: 'utf8' });
        fs.mkdirSync(path.join(artifactsDir, 'documents'), { recursive: true });
        fs.copyFileSync(file, path.join(artifactsDir, 'documents', `webview-${name}-${language}.pdf`));
      }
      for (const expected of ['Čeliković Đurđa', 'SPO₂', '98%', '36.6 °C', language === 'sq' ? 'Raport mjekësor' : 'Medical report']) {
        assert.ok(texts.visit.includes(expected), `the ${language} visit document shows ${expected}`);
      }
      for (const expected of ['Čeliković Đurđa', 'CLINICAL HISTORY (1 ENCOUNTER)', 'SpO₂ 98%']) {
        assert.ok(texts.history.includes(expected), `the history (${language}) shows ${expected}`);
      }
    }
  });
});
