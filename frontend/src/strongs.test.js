import { test } from 'node:test';
import assert from 'node:assert/strict';

import { createStrongs, lexicalFirst, normaliseCode, spansOf, STRONGS_URL } from './strongs.js';

const MANIFEST = {
  id: 'strongs', version: '2', lexiconSize: 30, lexiconSizes: { greek: 10, hebrew: 20 },
  lexicon: 'lexicon/{lang}.jsonz', tags: 'tags/{translation}/{book}.jsonz',
  translations: [{ id: 'kjv', size: 7, books: { gen: 3, john: 4 } }],
  attribution: ['Strong (James Strong, 1890).', 'Hebrew from Brown-Driver-Briggs.'],
};
const FILES = {
  'lexicon/hebrew.jsonz': { H1254: { pos: 'v', src: 'bdb' }, H853: { pos: 'prt' }, H7225: { pos: 'n' } },
  'lexicon/greek.jsonz': { G3056: { pos: 'n' }, G3588: {} },
  'tags/kjv/gen.jsonz': { chapters: [{ 1: [[21, 28, 'H853'], [0, 16, 'H7225'], [21, 28, 'H1254'], [21, 28, 'H853']] }] },
};

// A loader over FILES, counting reads; `fail` names files whose reads fail.
function loader({ fail = [] } = {}) {
  const reads = [];
  const kept = [];
  return {
    reads, kept,
    manifestOf: async () => MANIFEST,
    fileOf: async (id, file) => { reads.push(file); if (fail.includes(file) || !FILES[file]) throw new Error('offline'); return FILES[file]; },
    keep: async (id, file) => { if (fail.includes(file)) throw new Error('Could not download that file.'); kept.push(file); },
    remove: async () => {},
  };
}

function log() {
  const installs = [];
  return {
    installs,
    queries: { isInstalled: () => installs.length > 0 },
    commands: { installAddon: (who, manifest, url) => installs.push([who.id, manifest.id, url]), uninstallAddon: () => installs.splice(0) },
  };
}

test('codes normalise, and grammatical entries go last in a stable order', () => {
  assert.equal(normaliseCode('H07225'), 'H7225');
  assert.equal(normaliseCode(' h7225 '), 'H7225');
  assert.equal(normaliseCode('G1007a'), null);
  const e = (code, pos) => ({ code, entry: pos === undefined ? null : { pos } });
  assert.deepEqual(lexicalFirst([e('H853', 'prt'), e('H1254', 'v')]).map((x) => x.code), ['H1254', 'H853']);
  assert.deepEqual(lexicalFirst([e('G3588', ''), e('G3056', 'n')]).map((x) => x.code), ['G3056', 'G3588']);
  assert.deepEqual(lexicalFirst([e('G1'), e('G2', 'Conjunction'), e('G3', 'n'), e('G4', 'v')]).map((x) => x.code), ['G3', 'G4', 'G1', 'G2']);
});

test('one word is one span with each of its codes once, in the file order', () => {
  assert.deepEqual(spansOf(FILES['tags/kjv/gen.jsonz'].chapters[0][1]), [
    { start: 0, end: 16, codes: ['H7225'] }, { start: 21, end: 28, codes: ['H853', 'H1254'] }]);
});

test('lookups read through a memo of four, and a translation not covered costs no read', async () => {
  const bible = loader();
  const strongs = createStrongs({ bible });
  await strongs.load();
  assert.deepEqual(await strongs.entry('h01254'), { pos: 'v', src: 'bdb' });
  assert.equal(await strongs.entry('H99999'), null);
  assert.equal(strongs.credit({ src: 'bdb' }), 'Hebrew from Brown-Driver-Briggs.');
  assert.equal(bible.reads.length, 1, 'one lexicon read for both');
  assert.deepEqual(await strongs.spansForChapter('dra', 'gen', 1), {});
  assert.deepEqual(await strongs.spansForChapter('kjv', 'tob', 1), {});
  assert.equal(bible.reads.length, 1);
  assert.equal((await strongs.spansFor('kjv', 'gen', 1, 1)).length, 2);
  assert.deepEqual(await strongs.spansForChapter('kjv', 'john', 1), {}, 'a file that cannot be read answers empty');
  assert.equal(bible.reads.length, 3);
});

test('an install whose Hebrew lexicon fails records nothing; the next records once', async () => {
  const state = log();
  const me = { id: 'me' };
  const failing = createStrongs({ bible: loader({ fail: ['lexicon/hebrew.jsonz'] }), ...state });
  await assert.rejects(failing.install(me), /Could not download/);
  assert.deepEqual(state.installs, []);
  const progress = [];
  const strongs = createStrongs({ bible: loader(), ...state });
  await strongs.install(me, (done, total) => progress.push([done, total]));
  await strongs.install(me);
  assert.deepEqual(state.installs, [['me', 'strongs', STRONGS_URL]]);
  assert.deepEqual(progress[0], [0, 30]);
  assert.deepEqual(progress.at(-1), [30, 30]);
  await strongs.remove(me);
  assert.equal(strongs.coversTranslation('kjv'), false);
});
