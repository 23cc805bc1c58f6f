// The deployment's precache list and version, over a small deployment of
// files of every kind, and the worker the build writes from them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

import { workerText, buildDeployment } from './build.mjs';
import { isDeployedPath, shellFiles, shellVersion } from './deployment.mjs';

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
    writeFileSync(join(root, path), `contents of ${path}`);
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
    buildDeployment(root);
    const built = join(root, 'sw.js');
    assert.equal(readFileSync(built, 'utf8'), workerText(root));
    for (const size of [192, 512]) {
      const png = readFileSync(join(root, `icons/icon-${size}.png`));
      assert.equal(png.readUInt32BE(16), size, `icon-${size}.png is ${size} wide`);
    }
    const written = statSync(built).mtimeMs;
    buildDeployment(root);
    assert.equal(statSync(built).mtimeMs, written);
  } finally {
    rmSync(root, { recursive: true });
  }
});
