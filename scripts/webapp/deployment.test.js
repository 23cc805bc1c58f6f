// The deployment's precache list and version, over a small deployment of
// files of every kind, and the start page and worker the build writes from
// them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

import { buildDeployment, keptFirstScreen, pageText, workerText } from './build.mjs';
import { firstScreenSource, isDeployedPath, shellFiles, shellVersion } from './deployment.mjs';

const SHIPPED = [
  'index.html', 'styles.css', 'manifest.webmanifest',
  'src/main.js', 'src/app/App.js', 'src/wasm/tovanel-core.js', 'src/wasm/tovanel-core.wasm',
  'vendor/preact.mjs', 'fonts/newsreader-latin.woff2', 'icons/icon.svg', 'icons/icon-192.png',
];
const NOT_SHIPPED = [
  'src/main.test.js', 'src/state/bench.mjs', 'src/state/state_bench.js', 'src/search/testdata/books.js',
  'e2e/harness.js', 'bible/kjv/john.jsonz', 'bible/catalog.json', 'vendor/preact.LICENSE',
  'fonts/newsreader.LICENSE', 'DESIGN.md', 'src/notes.txt',
];

function deployment() {
  const root = mkdtempSync(join(tmpdir(), 'tovanel-deployment-'));
  for (const path of [...SHIPPED, ...NOT_SHIPPED]) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), `// contents of ${path}\n`);
  }
  return root;
}

test('the precache list holds every shell file and nothing else, the start page first', () => {
  const root = deployment();
  try {
    const files = shellFiles(root);
    assert.equal(files[0], './');
    const expected = SHIPPED.filter((p) => p !== 'index.html').concat('sw.js').map((p) => `./${p}`);
    assert.deepEqual(files.slice(1).sort(), expected.sort());
  } finally {
    rmSync(root, { recursive: true });
  }
});

test('a static host serves the shell, the Bible data, the licences and the hosting files, and none of the tests', () => {
  for (const path of [...SHIPPED, 'sw.js', 'bible/kjv/john.jsonz', 'vendor/preact.LICENSE', 'fonts/newsreader.LICENSE',
    '.well-known/assetlinks.json']) {
    assert.ok(isDeployedPath(path), path);
  }
  for (const path of ['src/main.test.js', 'src/state/bench.mjs', 'src/search/testdata/books.js', 'e2e/harness.js',
    'bible/kjv/e2e/x.js', 'DESIGN.md', 'package.json', 'node_modules/preact/dist/preact.mjs']) {
    assert.ok(!isDeployedPath(path), path);
  }
});

test('the version changes with any shipped byte or file name and with the worker code, and only with them', () => {
  const root = deployment();
  try {
    const files = shellFiles(root);
    const before = shellVersion(root, files, 'code');
    assert.match(before, /^v[0-9a-f]{12}$/);
    assert.equal(shellVersion(root, files, 'code'), before);
    assert.notEqual(shellVersion(root, files, 'code2'), before);

    writeFileSync(join(root, 'bible/kjv/john.jsonz'), 'new data');
    writeFileSync(join(root, 'src/main.test.js'), 'new test');
    assert.equal(shellVersion(root, shellFiles(root), 'code'), before, 'data and tests are not the shell');

    for (const path of ['index.html', 'src/wasm/tovanel-core.wasm', 'icons/icon-192.png']) {
      const old = readFileSync(join(root, path));
      writeFileSync(join(root, path), Buffer.concat([old, Buffer.from(' ')]));
      assert.notEqual(shellVersion(root, shellFiles(root), 'code'), before, path);
      writeFileSync(join(root, path), old);
    }
    writeFileSync(join(root, 'src/added.js'), '');
    assert.notEqual(shellVersion(root, shellFiles(root), 'code'), before, 'an added module');
  } finally {
    rmSync(root, { recursive: true });
  }
});

test('the worker names its version and list, and a build that changes nothing rewrites nothing', () => {
  const root = deployment();
  try {
    const text = workerText(root);
    const version = /^const VERSION = '(v[0-9a-f]{12})';$/m.exec(text)?.[1];
    assert.ok(version, 'a VERSION line as About reads it');
    const files = JSON.parse(/^const FILES = (\[[\s\S]*?\]);$/m.exec(text)[1]);
    assert.deepEqual(files, shellFiles(root));
    assert.match(text, /cache: 'reload'/);

    writeFileSync(join(root, 'icons/icon.svg'), '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>');
    const page = join(root, 'page.html');
    writeFileSync(page, startPage('src/main.js'));
    buildDeployment(root, page);
    const built = join(root, 'sw.js');
    assert.equal(readFileSync(built, 'utf8'), workerText(root));
    for (const size of [192, 512]) {
      const png = readFileSync(join(root, `icons/icon-${size}.png`));
      assert.equal(png.readUInt32BE(16), size, `icon-${size}.png is ${size} wide`);
    }
    const written = statSync(built).mtimeMs;
    const start = statSync(join(root, 'index.html')).mtimeMs;
    buildDeployment(root, page);
    assert.equal(statSync(built).mtimeMs, written);
    assert.equal(statSync(join(root, 'index.html')).mtimeMs, start);
  } finally {
    rmSync(root, { recursive: true });
  }
});

// The least start page the build takes: a build stamp, then a start script
// naming the entry, after `head`.
const startPage = (entry, head = '') => `<!doctype html>
<head>
  <meta name="build" content="">
${head}  <script>
    const ENTRY = '${entry}';
    const MODULES = [];
  </script>
</head>
`;

// A page and modules for the start page's list of modules.
const PAGE = startPage('src/main.js', `  <script type="importmap">{ "imports": { "lib": "./vendor/lib.mjs", "pkg/": "./vendor/pkg/" } }</script>
`);
const MODULES = {
  'src/main.js': `import { a } from './a.js';
import 'lib';
export { b } from './sub/b.js';
const later = () => import('./lazy.js');
const text = "import x from './not-a-module.js'";`,
  'src/a.js': "import '../src/sub/b.js';\nexport const a = 1;",
  'src/sub/b.js': "import x from 'pkg/x.mjs';\nexport * from './c.js';\nexport const b = await Promise.resolve(x);",
  'src/sub/c.js': 'export const c = 3;',
  'src/lazy.js': 'export const lazy = 1;',
  'vendor/lib.mjs': '',
  'vendor/pkg/x.mjs': 'export default 1;',
};

function site(modules) {
  const root = mkdtempSync(join(tmpdir(), 'tovanel-page-'));
  for (const [path, code] of Object.entries(modules)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), code);
  }
  return root;
}

const stampOf = (text) => text.match(/<meta name="build" content="(v[0-9a-f]{12})">/)?.[1];

test('the start page lists every module the entry imports statically, once each, and stamps its build', () => {
  const root = site(MODULES);
  try {
    const text = pageText(root, PAGE);
    const listed = text.match(/const MODULES = \[\n([\s\S]*?)\n {4}\];/)?.[1];
    assert.deepEqual([...listed.matchAll(/^ {6}'([^']+)',$/gm)].map((m) => m[1]),
      ['src/a.js', 'vendor/lib.mjs', 'src/sub/b.js', 'vendor/pkg/x.mjs', 'src/sub/c.js']);
    const stamp = stampOf(text);
    assert.ok(stamp, 'a build stamp');
    assert.match(text, /^<!doctype html>\n<!-- Made by scripts\/webapp\/build.mjs/);
    assert.equal(text.replace(/^<!-- Made by.*\n/m, '').replace(/= \[\n[\s\S]*?\];/, '= [];').replace(stamp, ''), PAGE,
      'the page is otherwise as written');

    // The stamp follows what the page runs and draws with, not the page or
    // the worker made after it.
    writeFileSync(join(root, 'index.html'), text);
    writeFileSync(join(root, 'sw.js'), '// the worker');
    assert.equal(stampOf(pageText(root, PAGE)), stamp);
    writeFileSync(join(root, 'src/sub/c.js'), 'export const c = 4;');
    assert.notEqual(stampOf(pageText(root, PAGE)), stamp);
  } finally {
    rmSync(root, { recursive: true });
  }
});

test('a module graph the browser could not load fails the build, naming the module', () => {
  for (const [change, message] of [
    [{ 'src/a.js': "import 'unmapped';" }, /src\/a\.js imports unmapped, which the import map does not name/],
    [{ 'src/a.js': "import './gone.js';" }, /src\/gone\.js/],
    [{ 'src/sub/c.js': 'export const = 1;' }, /src\/sub\/c\.js/],
  ]) {
    const root = site({ ...MODULES, ...change });
    try {
      assert.throws(() => pageText(root, PAGE), message);
    } finally {
      rmSync(root, { recursive: true });
    }
  }
});

test('the start page holds the first screen it is given, inert inside its script, and keeps it while its sources stay', () => {
  const root = site({ ...MODULES, 'bible/kjv/john.jsonz': 'John', 'bible/catalog.json': '{}' });
  try {
    const page = PAGE.replace('    const MODULES = [];\n', '$&    const FIRST_SCREEN = null;\n');
    const screen = {
      source: firstScreenSource(root),
      address: '#/kjv/john/1',
      style: '--bar: 55px;',
      // Markup that would end the script, and text that a replacement
      // pattern would take for its own.
      html: '<p>In the beginning $& $1</p></script><script>alert(1)</script><!--',
    };
    const text = pageText(root, page, screen);
    assert.doesNotMatch(text, /<\/script><script>alert/);
    const script = text.match(/<script>\n([\s\S]*?)<\/script>/)[1];
    assert.deepEqual(new Function(`${script}; return FIRST_SCREEN;`)(), screen, 'the script holds the screen as given');
    assert.equal(pageText(root, page).match(/const FIRST_SCREEN = (.*);/)[1], 'null', 'none given, none held');

    writeFileSync(join(root, 'index.html'), text);
    assert.deepEqual(keptFirstScreen(root), screen);
    for (const [path, changed] of [['src/sub/c.js', 'export const c = 4;'], ['bible/kjv/john.jsonz', 'John, again']]) {
      const old = readFileSync(join(root, path));
      writeFileSync(join(root, path), changed);
      assert.equal(keptFirstScreen(root), null, `${path} changed`);
      writeFileSync(join(root, path), old);
    }
    writeFileSync(join(root, 'sw.js'), '// the worker');
    assert.deepEqual(keptFirstScreen(root), screen, 'the worker is made after the page');
  } finally {
    rmSync(root, { recursive: true });
  }
});
