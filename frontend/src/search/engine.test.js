import test from 'node:test';
import assert from 'node:assert/strict';
import { createEngine } from './engine.js';
import { books } from './testdata/books.js';
import { loadCore } from '../core.js';

// The modules under test read the loaded core.
await loadCore();

test('engine indexes, searches and reuses its snapshot', () => {
  const engine = createEngine();
  assert.equal(engine.snapshot(), null);
  assert.equal(engine.search('jesus').total, 0);
  assert.equal(engine.index('fix', books, null), false);
  const ranked = engine.search('jesus wept', { sort: 'relevance' });
  assert.equal(ranked.results[0].ref, 'john.11.35');
  assert.deepEqual(ranked.results[0].marks, [[0, 5], [6, 10]]);
  assert.deepEqual(engine.search('jn 3:16').results.map((r) => r.ref), ['john.3.16']);

  const again = createEngine();
  assert.equal(again.index('fix', books, engine.snapshot()), true);
  assert.deepEqual(again.stats(), engine.stats());
  assert.deepEqual(again.search('jesus wept', { sort: 'relevance' }), ranked);
  assert.equal(createEngine().index('fix', books, '{"v":1}'), false);

  engine.indexNotes([{ id: 'n', ref: 'john.11.35', body: 'He wept', quote: '', storyName: 'Grief' }]);
  assert.deepEqual(engine.search('wept ').notes.map((n) => n.id), ['n']);
  assert.throws(() => engine.index('fix', 'not books'), /not in the expected form/);
});

test('markup outside ASCII reaches the engine whole, a lone surrogate as U+FFFD', () => {
  const engine = createEngine();
  const chapter = [
    { v: 1, html: 'The na\u00efve <i>caf\u00e9</i> \u{1F600} sang \ud83d' },
    { h: 'not a verse' },
    { v: 2, html: '\ude00 Zo\u00eb sang' },
    { v: 3 },
  ];
  assert.equal(engine.index('x', [{ id: 'gen', name: 'Genesis', chapters: [chapter] }], null), false);
  const cafe = engine.search('caf\u00e9 sang');
  assert.deepEqual(cafe.results.map((r) => [r.ref, r.marks]), [['gen.1.1', [[10, 14], [18, 22]]]]);
  assert.deepEqual(engine.search('zo\u00eb').results.map((r) => [r.ref, r.marks]), [['gen.1.2', [[2, 5]]]]);
  assert.equal(engine.stats().docs, 3);
});
