import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const CLI = join(ROOT, 'build/native/tools/cli/tovanel-cli');
const BUILT = join(ROOT, 'frontend/bible');

function run(...args) {
  return new Promise((resolve) => {
    execFile(CLI, args, (error, stdout, stderr) => resolve({ code: error ? error.code : 0, stdout, stderr }));
  });
}

// A translation folder in the exact built format: gzip books, and one book
// stored as plain JSON (as a host that decodes on the way leaves it).
let dir;
before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'tovanel-cli-'));
  await mkdir(join(dir, 'tst'));
  const manifest = {
    id: 'tst', type: 'translation', name: 'Test', abbr: 'TST', version: '1', files: '{book}.jsonz', compression: 'gzip',
    books: [
      { id: 'gen', name: 'Genesis', chapters: 1, aliases: ['gen', 'gn'] },
      { id: '1sam', name: '1 Samuel', chapters: 2, aliases: ['1sam', '1 sam'] },
    ],
  };
  const gen = {
    id: 'gen', name: 'Genesis', chapters: [[
      { h: 'THE FIRST BOOK OF MOSES', book: true },
      { v: 1, html: 'In the beginning God created the heaven and the earth.', p: true },
      { v: 4, html: 'And God saw the light, that <i>it was</i> good.<sup class="fn" data-i="0"></sup>', fn: ['Heb. between'] },
    ]],
  };
  await writeFile(join(dir, 'tst/addon.json'), JSON.stringify(manifest));
  await writeFile(join(dir, 'tst/gen.jsonz'), gzipSync(JSON.stringify(gen), { level: 9 }));
  await writeFile(join(dir, 'tst/1sam.jsonz'), JSON.stringify({ id: '1sam', name: '1 Samuel', chapters: [[{ v: 1, html: 'x<b>y</b>' }], []] }));
});
after(async () => { await rm(dir, { recursive: true, force: true }); });

test('reads a chapter, a verse, and the parsed items', async () => {
  const chapter = await run('--bible', dir, 'read', 'tst', 'gen', '1');
  assert.equal(chapter.code, 0, chapter.stderr);
  assert.equal(chapter.stdout,
    'THE FIRST BOOK OF MOSES\n1 In the beginning God created the heaven and the earth.\n4 And God saw the light, that it was good.\n');
  const verse = await run('read', 'tst', 'GN', '1:4', '--bible', dir);
  assert.equal(verse.stdout, 'And God saw the light, that it was good.\n');
  const json = JSON.parse((await run('--bible', dir, 'read', 'tst', 'Genesis', '1:4', '--json')).stdout);
  assert.deepEqual(json, {
    v: 4, html: 'And God saw the light, that <i>it was</i> good.<sup class="fn" data-i="0"></sup>',
    text: 'And God saw the light, that it was good.', fn: ['Heb. between'],
  });
  const items = JSON.parse((await run('--bible', dir, 'read', 'tst', 'gen', '1', '--json')).stdout);
  assert.deepEqual(items.map((i) => Object.keys(i)), [['h', 'book'], ['v', 'html', 'text', 'p'], ['v', 'html', 'text', 'fn']]);
});

test('says what is wrong, and fails', async () => {
  const cases = [
    [['read', 'nope', 'gen', '1'], 1, /No translation nope in /],
    [['read', 'tst', 'exod', '1'], 1, /TST has no book exod\./],
    [['read', 'tst', 'gen', '2'], 1, /Genesis has 1 chapter in the TST\./],
    [['read', 'tst', 'gen', '1:2'], 1, /Genesis 1 has no verse 2 in the TST\./],
    [['read', 'tst', '1 sam', '1'], 1, /1sam\.jsonz: 1sam 1: verse 1: verse markup: element <b> is not allowed/],
    [['read', 'tst', 'gen'], 2, /usage: tovanel-cli read/],
    [['read', 'tst', 'gen', '1:x'], 2, /usage/],
    [['read', 'tst', 'gen', '0'], 2, /usage/],
    [['launch'], 2, /no command launch/],
  ];
  for (const [args, code, message] of cases) {
    const result = await run('--bible', dir, ...args);
    assert.equal(result.code, code, args.join(' '));
    assert.match(result.stderr, message, args.join(' '));
    assert.equal(result.stdout, '');
  }
});

test('reads the built data', { skip: !existsSync(join(BUILT, 'kjv/addon.json')) && 'no built data' }, async () => {
  const gen = await run('read', 'kjv', 'gen', '1:1');
  assert.equal(gen.stdout, 'In the beginning God created the heaven and the earth.\n');
  assert.equal(gen.stdout.trimEnd().length, 54);
  assert.match((await run('read', 'kjv', 'john', '3:16')).stdout, /^For God so loved the world/);
  const john3 = (await run('read', 'kjv', 'john', '3')).stdout.trimEnd().split('\n');
  assert.equal(john3.filter((l) => /^\d+ /.test(l)).length, 36);
  const darby = (await run('read', 'darby', 'acts', '8')).stdout;
  assert.match(darby, /\n36 [^\n]*\n38 /);  // the Darby has no Acts 8:37
});

test('every built book passes the core\'s checks', { skip: !existsSync(join(BUILT, 'kjv/addon.json')) && 'no built data' }, async () => {
  const { readdir, readFile: read } = await import('node:fs/promises');
  let books = 0;
  for (const id of await readdir(BUILT)) {
    if (!existsSync(join(BUILT, id, 'addon.json'))) continue;
    const manifest = JSON.parse(await read(join(BUILT, id, 'addon.json'), 'utf8'));
    if (manifest.type !== 'translation') continue;
    for (const book of manifest.books) {
      const result = await run('read', id, book.id, String(book.chapters));
      assert.equal(result.code, 0, `${id} ${book.id}: ${result.stderr}`);
      books += 1;
    }
  }
  assert.ok(books >= 66);
});

test('reads the other built translations', { skip: !existsSync(join(BUILT, 'web/addon.json')) && 'no built WEB and ASV' }, async () => {
  const web = JSON.parse((await run('read', 'web', 'ps', '23:1', '--json')).stdout);
  assert.deepEqual(web.html.match(/data-l="\d"/g), ['data-l="1"', 'data-l="2"']);
  const asv = JSON.parse((await run('read', 'asv', 'acts', '8:37', '--json')).stdout);
  assert.deepEqual([asv.text, asv.fn.length], ['', 1]);
  const dra = await run('read', 'dra', 'esth', '16');
  assert.equal(dra.code, 0, dra.stderr);
});

test('maps a verse into another numbering and back', { skip: !existsSync(join(BUILT, 'dra/versification.json')) && 'no built DRA' }, async () => {
  const psalm = await run('map', 'dra', 'ps.22.1');
  assert.equal(psalm.code, 0, psalm.stderr);
  assert.equal(psalm.stdout.split('\n\n')[0], 'DRA ps.22.1 -> KJV ps.23.1\nKJV ps.23.1 -> DRA ps.22.1');
  assert.match(psalm.stdout, /\nDRA ps\.22\.1: A psalm for David\. The Lord ruleth me/);
  assert.match(psalm.stdout, /\nKJV ps\.23\.1: The Lord is my shepherd; I shall not want\.\n$/);
  const lines = async (...args) => (await run('map', ...args)).stdout.split('\n\n')[0].split('\n');
  assert.deepEqual(await lines('kjv', 'jonah 1:17', 'dra'), ['KJV jonah.1.17 -> DRA jonah.2.1', 'DRA jonah.2.1 -> KJV jonah.1.17']);
  assert.deepEqual(await lines('dra', 'Genesis 50:22'),
    ['DRA gen.50.22 -> KJV gen.50.22, gen.50.23', 'KJV gen.50.22 -> DRA gen.50.22', 'KJV gen.50.23 -> DRA gen.50.22']);
  assert.deepEqual(await lines('dra', 'ps.3.1'), ['DRA ps.3.1 -> KJV no verse']);
  assert.deepEqual(await lines('web', 'rom.14.24', 'dra'), ['WEB rom.14.24 -> DRA rom.16.25', 'DRA rom.16.25 -> WEB rom.14.24']);
  const cases = [
    [['map', 'dra', 'ps.22'], 2, /usage: tovanel-cli map/],
    [['map', 'dra'], 2, /usage/],
    [['map', 'dra', 'ps.152.1'], 1, /Psalms 152 has no verse 1 in the DRA\./],
    [['map', 'dra', 'tob.1.1', 'nope'], 1, /No translation nope in /],
  ];
  for (const [args, code, message] of cases) {
    const result = await run(...args);
    assert.equal(result.code, code, args.join(' '));
    assert.match(result.stderr, message, args.join(' '));
  }
});
