import { test } from 'node:test';
import assert from 'node:assert/strict';

import { endLabel, nextActive, recentLabel, referenceLabel, rowsOf, runs } from './search-rows.js';

test('runs cut text at marks in any order, overlapping or empty', () => {
  const cases = [
    ['the lord God', [[4, 9], [0, 3]], [['the', true], [' ', false], ['lord ', true], ['God', false]]],
    ['the lord God', [[0, 5], [3, 8]], [['the l', true], ['ord', true], [' God', false]]],
    ['grace', [], [['grace', false]]],
    ['grace', [[2, 2]], [['gr', false], ['ace', false]]],
    ['in him', [[0, 6], [3, 6]], [['in him', true]]],
    ['', [], []],
  ];
  for (const [text, marks, expected] of cases) {
    assert.deepEqual(runs(text, marks).map((r) => [r.text, r.hit]), expected, `${text} ${JSON.stringify(marks)}`);
    assert.equal(runs(text, marks).map((r) => r.text).join(''), text);
  }
});

test('a reference reads as book, chapter, verse and end verse', () => {
  assert.equal(referenceLabel({ book: 'John', chapter: 3 }), 'John 3');
  assert.equal(referenceLabel({ book: 'John', chapter: 3, verse: 16 }), 'John 3:16');
  assert.equal(referenceLabel({ book: '1 John', chapter: 4, verse: 7, endVerse: 8 }), '1 John 4:7-8');
});

const verse = (bookId, book, chapter, v) => ({ ref: `${bookId}.${chapter}.${v}`, bookId, book, chapter, verse: v, text: '', marks: [] });
const result = {
  reference: { bookId: 'john', book: 'John', chapter: 3, verse: 16 },
  notes: [{ id: 'a', ref: 'rom.5.8' }, { id: 'b', ref: '' }],
  results: [verse('john', 'John', 3, 16), verse('john', 'John', 15, 12), verse('1john', '1 John', 4, 7), verse('john', 'John', 1, 1)],
  total: 9,
};
const hrefOf = (p) => `#/kjv/${p.book}/${p.chapter}${p.verse ? `/${p.verse}` : ''}`;
const placeOf = (n) => (n.ref ? { book: 'romans', chapter: 5, verse: 8 } : null);

test('rows run reference, notes, then verses, with a book heading where a book starts', () => {
  const rows = rowsOf(result, { sort: 'canonical', placeOf, hrefOf });
  assert.deepEqual(rows.map((r) => [r.kind, r.href, r.head ?? null]), [
    ['reference', '#/kjv/john/3/16', null],
    ['note', '#/kjv/romans/5/8', null],
    ['note', null, null],
    ['verse', '#/kjv/john/3/16', 'John'],
    ['verse', '#/kjv/john/15/12', null],
    ['verse', '#/kjv/1john/4/7', '1 John'],
    ['verse', '#/kjv/john/1/1', 'John'],
  ]);
  assert.equal(rows[0].label, 'John 3:16');
  // Best match mixes books, so no headings.
  assert.ok(rowsOf(result, { sort: 'relevance', placeOf, hrefOf }).every((r) => !r.head));
  assert.deepEqual(rowsOf(null, { placeOf, hrefOf }), []);
  const chapter = rowsOf({ reference: { bookId: 'jude', book: 'Jude', chapter: 1 }, results: [], total: 0 }, { placeOf, hrefOf });
  assert.equal(chapter[0].href, '#/kjv/jude/1');
});

test('counts, the end of the list and recent searches are worded for the reader', () => {
  assert.equal(endLabel(0, 0), '');
  assert.equal(endLabel(20, 45), '');
  assert.equal(endLabel(1, 1), '1 result');
  assert.equal(endLabel(45, 45), 'All 45 results');
  assert.equal(recentLabel({ scope: 'John', total: 4 }), 'John');
  assert.equal(recentLabel({ scope: null, total: 1 }), '1 result');
  assert.equal(recentLabel({ scope: null, total: 0 }), '0 results');
  assert.equal(recentLabel({ scope: null, total: null }), '');
});

test('the arrow keys walk the rows and wrap at both ends', () => {
  const cases = [
    [-1, 5, 'ArrowDown', 0], [4, 5, 'ArrowDown', 0], [1, 5, 'ArrowDown', 2],
    [-1, 5, 'ArrowUp', 4], [0, 5, 'ArrowUp', 4], [3, 5, 'ArrowUp', 2], [-1, 0, 'ArrowDown', -1],
  ];
  for (const [active, count, key, expected] of cases) assert.equal(nextActive(active, count, key), expected, `${active} ${count} ${key}`);
});
