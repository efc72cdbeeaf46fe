// Pages bundled from the front end's documents with its own Vite, as the program's bundle is
// made, and served from loopback: shared by the documents tests and the documents benchmark.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const webDir = path.join(here, '..', 'web');

/** Bundles the fixture page in `e2e/fixtures/<name>` into `outDir`. */
export async function buildDocumentsPage(name, outDir) {
  const { build } = await import(pathToFileURL(path.join(webDir, 'node_modules', 'vite', 'dist', 'node', 'index.js')).href);
  await build({
    root: path.join(here, 'fixtures', name),
    configFile: false,
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true, chunkSizeWarningLimit: 8192 },
  });
}

const contentTypes = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };

/** Serves a built folder from loopback: an origin the shell does not serve. */
export async function serveFolder(folder) {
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
