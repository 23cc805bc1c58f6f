// Writes the web deployment's generated files into its root: the start page
// index.html, made from page.html beside this script with the entry
// module's static graph listed for its start script, its build stamp and
// the first screen (first-screen.mjs); the PNG icons, rendered from
// icons/icon.svg by rsvg-convert; and the service worker sw.js, whose
// precache list and version come from what the root holds.
//
//   node scripts/webapp/build.mjs [ROOT]     (ROOT defaults to frontend/)
//
// A file is written only when its bytes change, so a build that changes
// nothing leaves every file, and the shell version, as it was. The first
// screen is made again only when what it is made from has changed.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { firstScreenSource, pageBuild, WORKER, shellFiles, shellVersion } from './deployment.mjs';
import { BROWSER, canCaptureFirstScreen, captureFirstScreen } from './first-screen.mjs';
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

// The start script's line that holds the first screen.
const FIRST_SCREEN_LINE = /^([ \t]*)const FIRST_SCREEN = (.*);$/m;

// The start page's text: `page` (the template's text) with its start
// script's MODULES listing the entry's static graph, its build stamp
// (`<meta name="build">`) and, when one is given, its FIRST_SCREEN filled
// in. A first screen is a record { source, address, style, html }, `source`
// naming what it was made from (firstScreenSource).
export function pageText(root, page, firstScreen = null) {
  const entry = page.match(/^[ \t]*const ENTRY = '([^']+)';$/m);
  const list = page.match(/^([ \t]*)const MODULES = \[\];$/m);
  const stamp = '<meta name="build" content="">';
  if (!entry || !list || !page.includes(stamp)) throw new Error('the page has no start script with ENTRY and MODULES, or no build stamp');
  const [line, indent] = list;
  const modules = staticGraph(root, entry[1], importMapOf(page)).map((path) => `${indent}  '${path}',\n`).join('');
  const made = '<!-- Made by scripts/webapp/build.mjs from scripts/webapp/page.html: edit that. -->\n';
  if (firstScreen) {
    const first = page.match(FIRST_SCREEN_LINE);
    if (!first) throw new Error('the page has no start script with FIRST_SCREEN');
    // Markup inside a script: every "<" escaped, so none can end it.
    const record = JSON.stringify(firstScreen).replaceAll('<', '\\u003c');
    page = page.replace(first[0], () => `${first[1]}const FIRST_SCREEN = ${record};`);
  }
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

// The first screen the root's start page holds, while it is still made from
// what the root holds; otherwise null.
export function keptFirstScreen(root) {
  const file = join(root, 'index.html');
  const held = existsSync(file) && readFileSync(file, 'utf8').match(FIRST_SCREEN_LINE)?.[2];
  if (!held || held === 'null') return null;
  const screen = JSON.parse(held);
  return screen.source === firstScreenSource(root) ? screen : null;
}

// Writes the start page, with `firstScreen` (by default the one it holds,
// while that is still current), and the worker.
export function buildDeployment(root, page = PAGE, firstScreen = keptFirstScreen(root)) {
  // The icons first: the start page's build stamp covers them.
  renderIcons(root);
  writeIfChanged(join(root, 'index.html'), Buffer.from(pageText(root, readFileSync(page, 'utf8'), firstScreen)));
  writeIfChanged(join(root, WORKER), Buffer.from(workerText(root)));
}

// Builds the deployment, and makes its first screen again when the one it
// holds is no longer current. Without the browser to make it in, the page
// holds none, and a first start draws its screen from scratch.
export async function buildWebApp(root) {
  const kept = keptFirstScreen(root);
  buildDeployment(root, PAGE, kept);
  if (kept) return;
  if (!canCaptureFirstScreen()) {
    console.warn(`No first screen in the start page: ${BROWSER} is not there to make it in.`);
    return;
  }
  const source = firstScreenSource(root);
  buildDeployment(root, PAGE, { source, ...(await captureFirstScreen(root)) });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  await buildWebApp(resolve(process.argv[2] ?? fileURLToPath(new URL('../../frontend', import.meta.url))));
}
