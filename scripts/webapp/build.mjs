// Writes the web deployment's generated files into its root: the start page
// index.html, made from page.html beside this script with the entry
// module's static graph listed as modulepreload links; the PNG icons,
// rendered from icons/icon.svg by rsvg-convert; and the service worker sw.js,
// whose precache list and version come from what the root holds.
//
//   node scripts/webapp/build.mjs [ROOT]     (ROOT defaults to frontend/)
//
// A file is written only when its bytes change, so a build that changes
// nothing leaves every file, and the shell version, as it was.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { pageBuild, WORKER, shellFiles, shellVersion } from './deployment.mjs';
import { importMapOf, staticGraph } from './module-graph.mjs';

const ICON_SIZES = [192, 512];
const WORKER_CODE = readFileSync(new URL('./worker.js', import.meta.url), 'utf8');
export const PAGE = fileURLToPath(new URL('./page.html', import.meta.url));

function writeIfChanged(file, bytes) {
  if (existsSync(file) && readFileSync(file).equals(bytes)) return;
  writeFileSync(file, bytes);
}

function renderIcons(root) {
  const svg = join(root, 'icons', 'icon.svg');
  for (const size of ICON_SIZES) {
    const png = execFileSync('rsvg-convert', ['--width', String(size), '--height', String(size), svg]);
    writeIfChanged(join(root, 'icons', `icon-${size}.png`), png);
  }
}

// The start page's text: `page` (the template's text) with its start
// script's MODULES listing the entry's static graph, and its build stamp
// (`<meta name="build">`) filled in.
export function pageText(root, page) {
  const entry = page.match(/^[ \t]*const ENTRY = '([^']+)';$/m);
  const list = page.match(/^([ \t]*)const MODULES = \[\];$/m);
  const stamp = '<meta name="build" content="">';
  if (!entry || !list || !page.includes(stamp)) throw new Error('the page has no start script with ENTRY and MODULES, or no build stamp');
  const [line, indent] = list;
  const modules = staticGraph(root, entry[1], importMapOf(page)).map((path) => `${indent}  '${path}',\n`).join('');
  const made = '<!-- Made by scripts/webapp/build.mjs from scripts/webapp/page.html: edit that. -->\n';
  return page
    .replace(line, `${indent}const MODULES = [\n${modules}${indent}];`)
    .replace(stamp, `<meta name="build" content="${pageBuild(root)}">`)
    .replace(/^(<!doctype html>\n)?/i, (doctype) => doctype + made);
}

// The worker's text: the version and the precache list, then its code.
export function workerText(root) {
  const files = shellFiles(root);
  const version = shellVersion(root, files, WORKER_CODE);
  return `// Made by scripts/webapp/build.mjs from what this deployment holds.
const VERSION = '${version}';
const FILES = ${JSON.stringify(files, null, 2)};

${WORKER_CODE}`;
}

export function buildDeployment(root, page = PAGE) {
  // The icons first: the start page's build stamp covers them.
  renderIcons(root);
  writeIfChanged(join(root, 'index.html'), Buffer.from(pageText(root, readFileSync(page, 'utf8'))));
  writeIfChanged(join(root, WORKER), Buffer.from(workerText(root)));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  buildDeployment(resolve(process.argv[2] ?? fileURLToPath(new URL('../../frontend', import.meta.url))));
}
