// A small add-on site for tests: files kept in memory, served on 127.0.0.1
// over http or (given a key and certificate) https, with a count of the
// requests per path and switchable failures.
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { createServer as createHttp } from 'node:http';
import { createServer as createHttps } from 'node:https';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

// A throwaway certificate for 127.0.0.1, made at test time in `dir`; the
// browser is started with --ignore-certificate-errors to take it.
export async function certificate(dir) {
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem')],
  { stdio: 'ignore' });
  return { key: await readFile(join(dir, 'key.pem')), cert: await readFile(join(dir, 'cert.pem')) };
}

// The files of a translation add-on at `version`: a manifest and one gzip
// book file per book id, each verse's text naming the version.
export function translationFiles({ id = 'tst', version = '1', books = ['gen', 'exod'], map = null, extra = {} } = {}) {
  const manifest = {
    id, type: 'translation', name: `Test ${id}`, abbr: id.toUpperCase(), version,
    files: '{book}.jsonz', compression: 'gzip',
    books: books.map((b) => ({ id: b, name: b.toUpperCase(), chapters: 1, aliases: [b] })),
    ...(map ? { versificationMap: 'versification.json' } : {}),
    ...extra,
  };
  const files = { 'addon.json': JSON.stringify(manifest) };
  for (const b of books) {
    const book = { id: b, name: b.toUpperCase(), chapters: [[{ v: 1, html: `<i>${b}</i> in version ${version}` }]] };
    files[`${b}.jsonz`] = gzipSync(JSON.stringify(book), { level: 9 });
  }
  if (map) files['versification.json'] = JSON.stringify(map);
  return files;
}

// Serves `routes` (path -> body) under `prefix`. Answers { url, hits,
// set(files), fail(path, status), close() }.
export async function startAddonSite({ tls = null, cors = true } = {}) {
  const routes = new Map();
  const failures = new Map();
  const hits = new Map();
  const handler = (req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    hits.set(path, (hits.get(path) ?? 0) + 1);
    const headers = cors ? { 'Access-Control-Allow-Origin': '*' } : {};
    const body = routes.get(path);
    const status = failures.get(path) ?? (body === undefined ? 404 : 200);
    if (status !== 200) {
      res.writeHead(status, headers);
      res.end();
      return;
    }
    const type = path.endsWith('.json') ? 'application/json' : 'application/octet-stream';
    res.writeHead(200, { ...headers, 'Content-Type': type, 'Cache-Control': 'no-cache' });
    res.end(body);
  };
  const server = tls ? createHttps(tls, handler) : createHttp(handler);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `${tls ? 'https' : 'http'}://127.0.0.1:${server.address().port}/`;
  return {
    url,
    hits,
    // Puts `files` (name -> body) under the folder `dir`.
    set(dir, files) {
      for (const [name, body] of Object.entries(files)) routes.set(`/${dir}/${name}`, body);
    },
    fail(path, status = 500) {
      if (status) failures.set(path, status);
      else failures.delete(path);
    },
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }),
  };
}
