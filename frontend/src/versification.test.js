import { test } from 'node:test';
import assert from 'node:assert/strict';

import { BASE, convert, convertChapter, convertPlace, numbering, placeIn, translationOf } from './versification.js';
import { loadCore } from './core.js';

// The modules under test read the loaded core.
await loadCore();

const dra = Object.freeze({
  base: 'kjv',
  toBase: Object.freeze({
    'ps.9.1': [], 'ps.9.2': ['ps.9.1'], 'ps.9.22': ['ps.10.1'],
    'exod.39.26': ['exod.39.28'], 'exod.39.27': ['exod.39.28'],
  }),
});
const web = { base: 'kjv', toBase: { 'rom.14.24': ['rom.16.25'], 'rom.16.25': [] } };
const darby = { base: 'kjv', toBase: {} };

test('numbering answers both ways, and [ref] for the KJV', () => {
  const n = numbering(dra);
  assert.deepEqual(n.toBase('ps.9.22'), ['ps.10.1']);
  assert.deepEqual(n.fromBase('exod.39.28'), ['exod.39.26', 'exod.39.27']);
  assert.deepEqual(n.fromBase('ps.9.22'), []);  // moved away, nothing onto it
  assert.deepEqual(n.fromBase('john.1.1'), ['john.1.1']);
  const kjv = numbering(null);
  assert.deepEqual([kjv.toBase('ps.9.1'), kjv.fromBase('ps.9.1')], [['ps.9.1'], ['ps.9.1']]);
  const a = n.toBase('ps.9.2');
  a.push('x');
  assert.deepEqual(n.toBase('ps.9.2'), ['ps.9.1'], 'each call returns a fresh list');
});

test('convert goes through the KJV between any two numberings', () => {
  assert.equal(BASE, 'kjv');
  assert.deepEqual(convert('ps.10.1', null, dra), ['ps.9.22']);
  assert.deepEqual(convert('rom.14.24', web, dra), ['rom.16.25']);
  assert.deepEqual(convert('rom.16.25', web, null), []);
  assert.deepEqual(convert('rom.16.25', darby, null), ['rom.16.25']);
  assert.deepEqual(convert('ps.9.1', dra, dra), ['ps.9.1']);
});

test('chapters and places land where the chapter begins', () => {
  assert.deepEqual(convertChapter('ps', 10, null, dra), { book: 'ps', chapter: 9, verse: 22 });
  assert.deepEqual(convertChapter('ps', 9, dra, null), { book: 'ps', chapter: 9 });
  assert.deepEqual(convertPlace({ book: 'exod', chapter: 39, verse: 28 }, null, dra), { book: 'exod', chapter: 39, verse: 26 });
  assert.deepEqual(convertPlace({ book: 'ps', chapter: 9, verse: 1 }, dra, null), { book: 'ps', chapter: 9 });
  assert.deepEqual(convertPlace({ book: 'ps', chapter: 10 }, null, dra), { book: 'ps', chapter: 9, verse: 22 });
});

test('placeIn keeps the place when either numbering is unknown', () => {
  const place = { book: 'ps', chapter: 10, verse: 1 };
  assert.equal(placeIn(place, null, undefined), place);
  assert.equal(placeIn(place, undefined, dra), place);
  assert.deepEqual(placeIn(place, null, dra), { book: 'ps', chapter: 9, verse: 22 });
});

test('a note is in its anchor translation, else the KJV', () => {
  assert.equal(translationOf({ ref: 'ps.23.1', anchor: { translation: 'dra' } }), 'dra');
  assert.equal(translationOf({ ref: 'ps.23.1' }), 'kjv');
});

test('a broken map throws a readable error', () => {
  assert.throws(() => convert('ps.1.1', { base: 'kjv', toBase: { 'ps.1.1': 'ps.1.2' } }, null), /not a list of KJV references/);
});
