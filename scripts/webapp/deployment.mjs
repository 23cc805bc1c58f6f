// What the web deployment (frontend/) holds, by one rule, and the shell
// version derived from it. The service worker precaches exactly these files
// and the static server in deployment mode serves nothing else.
//
// The shell is the start page and everything it can load: the style sheet,
// the manifest, the worker, the fonts, the icons, the outside libraries and
// every application module with the WebAssembly core and its loader. Not in
// it: the Bible data (the Bible store keeps it), licences and notes, and what
// belongs to the tests (test files, test data, benchmarks, e2e/).
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

// The worker's own address beside the start page.
export const WORKER = 'sw.js';

// The folders of the shell and the kinds of file taken from them.
const FOLDERS = {
  src: ['.js', '.mjs', '.wasm'],
  vendor: ['.js', '.mjs'],
  fonts: ['.woff2'],
  icons: ['.svg', '.png'],
};
// Files of the root that belong to the shell; the start page is "./".
const ROOT_FILES = ['styles.css', 'manifest.webmanifest', WORKER];

// Whether a path under the root (forward slashes, no leading "./") belongs
// to the tests rather than the application.
export function isTestPath(path) {
  const parts = path.split('/');
  const name = parts.at(-1);
  return parts.some((p) => p === 'e2e' || p === 'testdata' || p === 'node_modules')
    || /\.test\.m?js$/.test(name) || /(^|[._])bench\.m?js$/.test(name);
}

// Whether a path under the root is part of the shell.
export function isShellPath(path) {
  if (path === 'index.html' || ROOT_FILES.includes(path)) return true;
  const slash = path.indexOf('/');
  const kinds = FOLDERS[path.slice(0, slash)];
  return !!kinds && kinds.some((ext) => path.endsWith(ext)) && !isTestPath(path);
}

// Whether a path under the root is deployed at all: the shell, the Bible
// data, the licences that travel beside the fonts and libraries, and the
// hosting files under .well-known/.
export function isDeployedPath(path) {
  if (isTestPath(path)) return false;
  return isShellPath(path) || /^(bible|\.well-known)\//.test(path) || /^(fonts|vendor)\/[^/]+\.LICENSE$/.test(path);
}

// The paths under `dir` of the root, taken as `wanted` says.
function walk(root, dir, out, wanted = isShellPath) {
  for (const entry of readdirSync(join(root, dir), { withFileTypes: true })) {
    const path = dir ? `${dir}/${entry.name}` : entry.name;
    if (entry.isDirectory()) walk(root, path, out, wanted);
    else if (entry.isFile() && wanted(path)) out.push(path);
  }
  return out;
}

// The precache list, as addresses relative to the worker, in a stable
// order: the start page first, then every shell file by path. The worker
// itself is always in it, whether or not it has been written yet.
export function shellFiles(root) {
  const found = new Set(walk(root, '', []));
  if (!found.has('index.html')) throw new Error(`${root} holds no index.html`);
  found.delete('index.html');
  found.add(WORKER);
  return ['./', ...[...found].sort().map((p) => `./${p}`)];
}

// A version: a digest of `parts` (texts or bytes), each taken with its
// length so that no two lists of parts run together alike.
function digest(parts) {
  const hash = createHash('sha256');
  for (const part of parts) {
    const bytes = Buffer.from(part);
    hash.update(`${bytes.length}:`);
    hash.update(bytes);
  }
  return `v${hash.digest('hex').slice(0, 12)}`;
}

// The shell's version: a digest of the worker's own code and of the name and
// bytes of every file in `files` (the worker's file aside, which is made from
// the two). Any change to a shipped byte gives a new version; none gives the
// same one.
export function shellVersion(root, files, workerCode) {
  const named = files.filter((file) => file !== `./${WORKER}`);
  return digest([workerCode, ...named.flatMap((file) => [file, readFileSync(join(root, file === './' ? 'index.html' : file))])]);
}

// The version of what the start page runs and draws with: a digest of the
// name and bytes of every shell file but the start page and the worker. The
// start page carries it, so it can be made before either, and shows a
// screen the app saved only when the same version saved it.
export function pageBuild(root) {
  return digestFiles(root, pageFiles(root));
}

// What the first screen is made from: the files the page runs and draws
// with, and the Bible data it shows. The start page keeps the first screen
// it holds only while these are the same.
export function firstScreenSource(root) {
  const bible = existsSync(join(root, 'bible')) ? walk(root, 'bible', [], (path) => !isTestPath(path)) : [];
  return digestFiles(root, [...pageFiles(root), ...bible.sort()]);
}

// Every shell file but the start page and the worker, in a stable order.
const pageFiles = (root) => walk(root, '', []).filter((path) => path !== 'index.html' && path !== WORKER).sort();

// A digest of the name and bytes of each of `files`.
const digestFiles = (root, files) => digest(files.flatMap((path) => [path, readFileSync(join(root, path))]));
