// tovanel-cli export: a study of a log file as the app's Markdown export,
// over two small translations made here.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const CLI = join(fileURLToPath(new URL('../../', import.meta.url)), 'build/native/tools/cli/tovanel-cli');

function run(...args) {
  return new Promise((resolve) => {
    execFile(CLI, args, (error, stdout, stderr) => resolve({ code: error ? error.code : 0, stdout, stderr }));
  });
}

let dir;
before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'tovanel-export-'));
  for (const [id, abbr, text] of [['kjv', 'KJV', 'Jesus wept.'], ['web', 'WEB', 'Jesus <i>wept</i>.']]) {
    await mkdir(join(dir, id));
    await writeFile(join(dir, id, 'addon.json'), JSON.stringify({
      id, type: 'translation', name: abbr, abbr, version: '1', files: '{book}.jsonz', compression: 'gzip',
      books: [{ id: 'john', name: 'John', chapters: 11, aliases: ['john', 'jn'] }],
    }));
    const chapters = Array.from({ length: 11 }, (_, i) => (i === 10 ? [{ v: 35, html: text }] : []));
    await writeFile(join(dir, id, 'john.jsonz'), gzipSync(JSON.stringify({ id: 'john', name: 'John', chapters })));
  }
  const me = '0b7a3c1e-0000-4000-8000-000000000001';
  const anchor = { translation: 'web', start: { ref: 'john.11.35', offset: 0 }, end: { ref: 'john.11.35', offset: 5 }, quote: 'Jesus' };
  const lines = [
    `1700000000001/identities/${me}/create/v1 {"name":"My Account","id":"${me}"}`,
    `1700000000002/stories/notes-${me}/create/v1 {"name":"My notes"}`,
    '1700000000003/stories/s2/create/v1 {"name":"Grief"}',
    '1700000000004/notes/a/create/v1 {"storyId":"s2","order":"V","ref":"","body":"What the Gospels say of grief."}',
    '1700000000005/notes/b/create/v1 {"storyId":"s2","order":"W","ref":"john.11.35","body":"He wept with them."}',
    `1700000000006/notes/c/create/v1 ${JSON.stringify({ storyId: 's2', order: 'X', ref: 'john.11.35', anchor, body: 'In the WEB.' })}`,
    '1700000000007/notes/d/create/v1 {"storyId":"s2","order":"Y","ref":"john.11.35","body":""}',
  ];
  await writeFile(join(dir, 'log.txt'), lines.join('\n'));
});
after(async () => { await rm(dir, { recursive: true, force: true }); });

test('exports a study with notes in two translations and one on no verse', async () => {
  const result = await run('--bible', dir, 'export', join(dir, 'log.txt'), 'Grief');
  assert.equal(result.code, 0, result.stderr);
  assert.equal(result.stdout, [
    '# Grief', '',
    'What the Gospels say of grief.', '',
    '## John 11:35 (KJV)', '', '> Jesus wept.', '', 'He wept with them.', '',
    '## John 11:35 (WEB)', '', '> Jesus', '', 'In the WEB.', '',
    '## John 11:35 (KJV)', '', '> Jesus wept.', '',
  ].join('\n'));
  const byId = await run('--bible', dir, 'export', join(dir, 'log.txt'), 's2');
  assert.equal(byId.stdout, result.stdout);
  const fallback = await run('--bible', dir, 'export', join(dir, 'log.txt'));
  assert.equal(fallback.stdout, '# My notes\n', 'the default study');
});

test('says what is wrong with the file or the study', async () => {
  await writeFile(join(dir, 'other.txt'), 'not a log');
  const cases = [
    [['export', join(dir, 'log.txt'), 'Joy'], 1, /The log has no study Joy\./],
    [['export', join(dir, 'other.txt')], 1, /not a Tovanel log/],
    [['export', join(dir, 'missing.txt')], 1, /missing\.txt/],
    [['export'], 2, /usage: tovanel-cli export/],
  ];
  for (const [args, code, message] of cases) {
    const result = await run('--bible', dir, ...args);
    assert.equal(result.code, code, args.join(' '));
    assert.match(result.stderr, message, args.join(' '));
  }
});
