// A small static server for the web deployment root (frontend/), on
// 127.0.0.1 only. Used to run the web app and by the browser tests.
//
// By default it serves every file under the root, tests too, and asks the
// browser to revalidate each time. As a host (`host: true`, or `--host`) it
// serves the deployment as a static host does: only the deployed files, each
// with a validator and a short max-age (the browser's HTTP cache keeps them
// for ten minutes), answering a conditional request with 304.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

import { isDeployedPath } from './webapp/deployment.mjs';

export const FRONTEND = resolve(fileURLToPath(new URL('../frontend', import.meta.url)));

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm',
  '.woff2': 'font/woff2',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
  '.jsonz': 'application/octet-stream',
};

// Maps a request path to a file under root, or null when it would leave it.
function fileFor(root, urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (path.endsWith('/')) path += 'index.html';
  const file = normalize(join(root, path));
  return file === root || file.startsWith(root + sep) ? file : null;
}

// What a static host sends: cached ten minutes, then revalidated.
const HOST_MAX_AGE = 600;

// Starts serving `root`; answers { server, url } once listening. Port 0
// picks a free port.
export function startServer({ root = FRONTEND, port = 0, host = false } = {}) {
  const server = createServer(async (req, res) => {
    const file = fileFor(root, req.url);
    try {
      if (!file || (host && !isDeployedPath(relative(root, file).split(sep).join('/')))) throw new Error('not served');
      const info = await stat(file);
      if (!info.isFile()) throw new Error('not a file');
      const headers = { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' };
      if (host) {
        const etag = `"${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}"`;
        Object.assign(headers, {
          'Cache-Control': `max-age=${HOST_MAX_AGE}`, ETag: etag, 'Last-Modified': info.mtime.toUTCString(),
        });
        if (req.headers['if-none-match'] === etag) {
          res.writeHead(304, headers);
          res.end();
          return;
        }
      } else {
        headers['Cache-Control'] = 'no-cache';
      }
      const body = await readFile(file);
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end('Not found');
    }
  });
  return new Promise((resolveStart, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const { port: bound } = server.address();
      resolveStart({ server, url: `http://127.0.0.1:${bound}/` });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const i = process.argv.indexOf('--port');
  const port = i > 0 ? Number(process.argv[i + 1]) : 8080;
  const { url } = await startServer({ port, host: process.argv.includes('--host') });
  console.log(`Tovanel is served at ${url}`);
}
