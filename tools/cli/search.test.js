import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, mkdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gunzipSync, gzipSync } from 'node:zlib';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const CLI = join(ROOT, 'build/native/tools/cli/tovanel-cli');
const BUILT = join(ROOT, 'frontend/bible');

let dir;
let cache;
function run(...args) {
  return new Promise((resolve) => {
    execFile(CLI, args, { env: { ...process.env, XDG_CACHE_HOME: cache } }, (error, stdout, stderr) =>
      resolve({ code: error ? error.code : 0, stdout, stderr }));
  });
}

before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'tovanel-search-'));
  cache = join(dir, 'cache');
  await mkdir(join(dir, 'tst'));
  const manifest = {
    id: 'tst', type: 'translation', name: 'Test', abbr: 'TST', version: '3', files: '{book}.jsonz', compression: 'gzip',
    books: [
      { id: 'gen', name: 'Genesis', chapters: 1, aliases: ['gen'] },
      { id: 'john', name: 'John', chapters: 11, aliases: ['john', 'jn'] },
    ],
  };
  const john = { id: 'john', name: 'John', chapters: Array.from({ length: 11 }, () => []) };
  john.chapters[10] = [{ v: 33, html: 'When Jesus saw her weeping, he wept.' }, { v: 35, html: 'Jesus wept.' }];
  const gen = { id: 'gen', name: 'Genesis', chapters: [[{ v: 1, html: 'In the <i>beginning</i> God created the heaven.' }]] };
  await writeFile(join(dir, 'tst/addon.json'), JSON.stringify(manifest));
  await writeFile(join(dir, 'tst/gen.jsonz'), gzipSync(JSON.stringify(gen)));
  await writeFile(join(dir, 'tst/john.jsonz'), gzipSync(JSON.stringify(john)));
});
after(async () => { await rm(dir, { recursive: true, force: true }); });

test('search prints the Search result and keeps the index for the next run', async () => {
  const first = await run('--bible', dir, 'search', '--translation', 'tst', '--sort', 'relevance', 'jesus', 'wept');
  assert.equal(first.code, 0, first.stderr);
  const result = JSON.parse(first.stdout);
  assert.equal(result.results[0].ref, 'john.11.35');
  assert.equal(result.total, 2);

  const saved = join(cache, 'tovanel/bible-tst@3/search-index.jsonz');
  const snapshot = JSON.parse(gunzipSync(await readFile(saved)));
  assert.equal(snapshot.v, 1);
  assert.equal(snapshot.docs, 3);
  const written = (await stat(saved)).mtimeMs;

  const again = await run('--bible', dir, 'search', '--translation', 'tst', '--sort', 'relevance', 'jesus wept');
  assert.equal(again.stdout, first.stdout);
  assert.equal((await stat(saved)).mtimeMs, written); // reused, not written again

  await writeFile(saved, 'damaged');
  const rebuilt = await run('--bible', dir, 'search', '--translation', 'tst', '--limit', '1', '--offset', '1', 'jesus wept');
  assert.equal(rebuilt.code, 0, rebuilt.stderr);
  assert.deepEqual(JSON.parse(rebuilt.stdout).results.map((r) => r.ref), ['john.11.35']);
  assert.equal(JSON.parse(gunzipSync(await readFile(saved))).v, 1);
});

test('search refuses bad arguments and names a missing translation', async () => {
  for (const args of [[], ['--limit', 'x', 'love'], ['--sort', 'random', 'love'], ['love', '--offset']]) {
    const r = await run('--bible', dir, 'search', ...args);
    assert.equal(r.code, 2, args.join(' '));
    assert.match(r.stderr, /usage: tovanel-cli search/);
  }
  const missing = await run('--bible', dir, 'search', '--translation', 'nope', 'love');
  assert.equal(missing.code, 1);
  assert.match(missing.stderr, /^tovanel-cli: /);
});

test('search on the built KJV', { skip: !existsSync(join(BUILT, 'kjv/addon.json')) && 'the KJV is not built' }, async () => {
  const r = await run('search', 'jn 3:16');
  assert.equal(r.code, 0, r.stderr);
  const result = JSON.parse(r.stdout);
  assert.equal(result.total, 1);
  assert.equal(result.reference.bookId, 'john');
});
