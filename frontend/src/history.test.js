import { test } from 'node:test';
import assert from 'node:assert/strict';

import { createHistory, HISTORY_KEY } from './history.js';

function memoryStorage(entries = {}, { refuseWrites = false } = {}) {
  const map = new Map(Object.entries(entries));
  return {
    map,
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => { if (refuseWrites) throw new Error('QuotaExceeded'); map.set(k, String(v)); },
    removeItem: (k) => map.delete(k),
  };
}

// A clock that moves one second on every reading.
function ticking(start = Date.UTC(2026, 5, 10, 12)) {
  let t = start;
  return () => (t += 1000);
}

test('a view is recorded with its fields, cut to their limits', () => {
  const storage = memoryStorage();
  const history = createHistory({ storage, now: () => 1000 });
  const entry = history.recordView('kjv', 'john', '3', '16', 'x'.repeat(300));
  assert.deepEqual(entry, {
    kind: 'view', at: 1000, translation: 'kjv', book: 'john', chapter: 3, verse: 16, title: 'x'.repeat(120),
  });
  assert.deepEqual(JSON.parse(storage.map.get(HISTORY_KEY)), [entry]);
});

test('invalid entries are not recorded', () => {
  const history = createHistory({ storage: memoryStorage(), now: ticking() });
  for (const args of [['kjv', 'john', 0], ['kjv', 'john', 'x'], ['', 'john', 1], ['kjv', null, 1], [7, 'john', 1]]) {
    assert.equal(history.recordView(...args), null, JSON.stringify(args));
  }
  assert.equal(history.recordSearch('   \n '), null);
  assert.equal(history.recordSearch(null), null);
  assert.deepEqual(history.all(), []);
});

test('a search is normalised, its sort and total checked', () => {
  const history = createHistory({ storage: memoryStorage(), now: () => 5 });
  const e = history.recordSearch('  grace \t\n alone ', 'rom', 'random', Number.NaN);
  assert.deepEqual(e, { kind: 'search', at: 5, query: 'grace alone', scope: 'rom', sort: 'canonical', total: null });
  const long = history.recordSearch(`${'a '.repeat(300)}`, null, 'relevance', 12);
  assert.equal(long.query.length, 200);
  assert.equal(long.sort, 'relevance');
  assert.equal(long.total, 12);
});

test('repeats collapse to one entry at the top', () => {
  const history = createHistory({ storage: memoryStorage(), now: ticking() });
  history.recordView('kjv', 'john', 3, null, 'John 3');
  history.recordView('kjv', 'john', 4, null, 'John 4');
  history.recordView('kjv', 'john', 3, 16, 'John 3');
  history.recordSearch('Grace Alone');
  history.recordSearch('grace   alone');
  history.recordView('web', 'john', 3, null, 'John 3');
  assert.deepEqual(history.all().map((e) => e.kind === 'view' ? `${e.translation}.${e.book}.${e.chapter}` : e.query),
    ['web.john.3', 'grace alone', 'kjv.john.3', 'kjv.john.4']);
  assert.equal(history.views().length, 3);
  assert.equal(history.searches().length, 1);
  assert.equal(history.views(1)[0].translation, 'web');
});

test('the entry past the limit pushes the oldest out', () => {
  const history = createHistory({ storage: memoryStorage(), now: ticking() });
  for (let c = 1; c <= 201; c++) history.recordView('kjv', 'ps', c);
  const all = history.all();
  assert.equal(all.length, 200);
  assert.equal(all[0].chapter, 201);
  assert.equal(all.at(-1).chapter, 2);
});

test('stored junk is dropped on reading and the list is cut to the limit', () => {
  const good = { kind: 'view', at: 1, translation: 'kjv', book: 'gen', chapter: 1, verse: null, title: 'Genesis 1' };
  const stored = [good, null, 5, { kind: 'view', at: 'x', translation: 'kjv', book: 'gen', chapter: 1 },
    { kind: 'note' }, { kind: 'search', at: 2, query: '' }, { kind: 'search', at: 3, query: 'love', sort: 'best' },
    { ...good, chapter: 2 }, { ...good, chapter: 3 }];
  const history = createHistory({ storage: memoryStorage({ [HISTORY_KEY]: JSON.stringify(stored) }), limit: 3 });
  assert.deepEqual(history.all().map((e) => e.chapter ?? e.sort), [1, 'canonical', 2]);
  for (const junk of ['{', '{"a":1}', '"x"']) {
    assert.deepEqual(createHistory({ storage: memoryStorage({ [HISTORY_KEY]: junk }) }).all(), []);
  }
});

test('a storage that refuses writes keeps the history in memory', () => {
  const history = createHistory({ storage: memoryStorage({}, { refuseWrites: true }), now: ticking() });
  history.recordView('kjv', 'john', 1);
  assert.equal(history.views().length, 1);
});

test('clear empties the list and removes the key', () => {
  const storage = memoryStorage();
  const history = createHistory({ storage, now: ticking() });
  history.recordView('kjv', 'john', 1);
  history.clear();
  assert.deepEqual(history.all(), []);
  assert.equal(storage.map.has(HISTORY_KEY), false);
});

test('byDay groups by local day with Today, Yesterday and dated labels', () => {
  const now = new Date(2026, 5, 10, 15, 0).getTime();
  const at = (y, m, d, h = 9) => new Date(y, m, d, h).getTime();
  const stored = [
    { kind: 'view', at: at(2026, 5, 10, 14), translation: 'kjv', book: 'john', chapter: 2 },
    { kind: 'view', at: at(2026, 5, 10, 1), translation: 'kjv', book: 'john', chapter: 1 },
    { kind: 'search', at: at(2026, 5, 9), query: 'light' },
    { kind: 'view', at: at(2026, 2, 4), translation: 'kjv', book: 'gen', chapter: 1 },
    { kind: 'view', at: at(2025, 11, 25), translation: 'kjv', book: 'luke', chapter: 2 },
  ];
  const history = createHistory({ storage: memoryStorage({ [HISTORY_KEY]: JSON.stringify(stored) }), now: () => now });
  const groups = history.byDay();
  assert.deepEqual(groups.map((g) => g.entries.length), [2, 1, 1, 1]);
  assert.equal(groups[0].label, 'Today');
  assert.equal(groups[1].label, 'Yesterday');
  assert.equal(groups[2].label, new Date(2026, 2, 4).toLocaleDateString(undefined, { month: 'long', day: 'numeric' }));
  assert.match(groups[3].label, /2025/);
  assert.doesNotMatch(groups[2].label, /2026/);
});
