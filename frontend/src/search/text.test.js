import test from 'node:test';
import assert from 'node:assert/strict';
import { normalize, tokenize, createStemmer, expand, distance, editBudget } from './text.js';
import { loadCore } from '../core.js';

// The modules under test read the loaded core.
await loadCore();

test('words are normalised and located in UTF-16 units', () => {
  assert.equal(normalize('LORD\u2019S'), 'lord');
  assert.equal(normalize('C\u00e6sar'), 'caesar');
  assert.deepEqual(tokenize('the \u{1D400}LORD\u2019s house\u2014and'), [
    { w: 'the', s: 0, e: 3 },
    { w: '\u{1D400}lord', s: 4, e: 12 },
    { w: 'house', s: 13, e: 18 },
    { w: 'and', s: 19, e: 22 },
  ]);
});

test('stemmer, modern words, distance and budget', () => {
  const stem = createStemmer(['love', 'loveth', 'walking'], [['walking', 'walking']]);
  assert.equal(stem('loveth'), 'love');
  assert.equal(stem('went'), 'go');
  assert.equal(stem('walking'), 'walking');
  assert.deepEqual(expand('you'), ['thou', 'thee', 'ye']);
  assert.deepEqual(expand('thee'), []);
  assert.equal(distance('ab', 'ba', 1), 1);
  assert.equal(distance('abc', 'abcdef', 2), Infinity);
  assert.deepEqual(['god', 'love', 'jerusalem'].map(editBudget), [0, 1, 2]);
});
