import { test } from 'node:test';
import assert from 'node:assert/strict';
import { signal } from '@preact/signals-core';

import { createSearchPane, DEBOUNCE, MISSING, SCROLL, SETTLE } from './search-pane.js';

// A clock whose waits run when the test moves it on.
function fakeTimers() {
  let now = 0;
  let next = 1;
  const due = new Map();
  const flush = () => new Promise((r) => setImmediate(r));
  return {
    set: (fn, ms) => { due.set(next, { fn, at: now + ms }); return next++; },
    clear: (id) => due.delete(id),
    async advance(ms) {
      const end = now + ms;
      await flush();
      for (;;) {
        const [id, t] = [...due].filter(([, w]) => w.at <= end).sort((a, b) => a[1].at - b[1].at)[0] ?? [];
        if (!t) break;
        due.delete(id);
        now = t.at;
        t.fn();
        await flush();
      }
      now = end;
      await flush();
    },
  };
}

// A search service over `total` made-up verses of John that keeps the
// service's rule: an answer that a newer search overtook is nothing.
function fakeSearch({ total = 45, fail = null } = {}) {
  const calls = [];
  let count = 0;
  return {
    calls,
    notes: [],
    ready: async () => true,
    indexNotes: async (items) => { calls.push({ notes: items }); },
    async search(query, options = {}) {
      const mine = ++count;
      calls.push({ query, ...options });
      await Promise.resolve();
      if (fail) throw new Error(fail);
      const { limit = 20, offset = 0 } = options;
      const n = query.includes('"') ? 1 : total;
      const results = [];
      for (let i = offset; i < Math.min(n, offset + limit); i++) {
        results.push({ ref: `john.1.${i + 1}`, bookId: 'john', book: 'John', chapter: 1, verse: i + 1, text: 'x', marks: [] });
      }
      const answer = { reference: null, scope: query.includes('john') ? 'john' : null, total: n, results, notes: [] };
      return mine === count ? answer : undefined;
    },
  };
}

function memoryDevice(record = {}) {
  const data = { ...record };
  return {
    data,
    get: (name, fallback = null) => data[name] ?? fallback,
    merge: (name, patch) => { data[name] = { ...(data[name] ?? {}), ...patch }; },
  };
}

function setup({ device = memoryDevice(), open = true, linked = null, search = fakeSearch(), translation } = {}) {
  const timers = fakeTimers();
  const recorded = [];
  const history = { recordSearch: (...a) => recorded.push(a), searches: () => [] };
  const session = { historyAt: signal(0) };
  const version = signal(translation === undefined
    ? { id: 'kjv', books: [{ id: 'john', name: 'John', aliases: ['jn'] }] } : translation);
  const pane = createSearchPane({
    search, device, history, timers, session, identity: signal(null), translation: version,
    open: signal(open), linked: signal(linked),
  });
  return { pane, timers, search, device, recorded, session, version };
}

const searches = (search) => search.calls.filter((c) => c.query !== undefined);

test('typing a letter at a time runs one search after the pause and records it once it settles', async () => {
  const { pane, timers, search, recorded, session, device } = setup();
  for (const text of ['l', 'lo', 'lov', 'love']) {
    pane.input(text);
    await timers.advance(DEBOUNCE - 10);
  }
  assert.equal(searches(search).length, 0);
  await timers.advance(10);
  assert.deepEqual(searches(search), [{ query: 'love', limit: 20, offset: 0, sort: 'canonical' }]);
  assert.equal(pane.status.value, 'done');
  assert.equal(pane.result.value.results.length, 20);
  assert.deepEqual(device.data.search, { sort: 'canonical', query: 'love', pages: 1, scroll: 0 });
  await timers.advance(SETTLE - 1);
  assert.equal(recorded.length, 0);
  await timers.advance(1);
  assert.deepEqual(recorded, [['love', null, 'canonical', 45]]);
  assert.equal(session.historyAt.value, 1);
});

test('pages load one at a time, append, and are remembered with the scroll offset', async () => {
  const { pane, timers, search, device } = setup();
  pane.input('love');
  await timers.advance(DEBOUNCE);
  const [a, b] = [pane.more(), pane.more()];
  assert.equal(a, b);
  assert.equal(pane.loading.value, true);
  await a;
  assert.equal(pane.result.value.results.length, 40);
  assert.equal(pane.added.value, '20 more results');
  await pane.more();
  assert.equal(pane.added.value, '5 more results');
  await pane.more(); // all 45 are loaded: nothing is asked
  assert.deepEqual(searches(search).map((c) => c.offset), [0, 20, 40]);
  pane.scrolled(700.4);
  await timers.advance(SCROLL);
  assert.deepEqual(device.data.search, { sort: 'canonical', query: 'love', pages: 3, scroll: 700 });
});

test('a pane open at start loads back its pages and scroll; a search address wins over it', async () => {
  const device = memoryDevice({ search: { open: true, query: 'love', pages: 3, scroll: 640, sort: 'relevance' } });
  const { pane, timers, search } = setup({ device });
  assert.equal(pane.query.value, 'love');
  await timers.advance(DEBOUNCE);
  assert.deepEqual(searches(search), [{ query: 'love', limit: 60, offset: 0, sort: 'relevance' }]);
  assert.deepEqual(pane.scrollTo.value, { top: 640 });
  // The next run starts at the top with one page.
  pane.input('grace');
  await timers.advance(DEBOUNCE);
  assert.deepEqual(searches(search)[1], { query: 'grace', limit: 20, offset: 0, sort: 'relevance' });
  assert.deepEqual(pane.scrollTo.value, { top: 0 });

  for (const [record, opened, linked, expected] of [
    [{ query: 'love', pages: 25 }, true, null, 200],
    [{ query: 'love', pages: 0 }, true, null, 20],
    [{ query: 'love', pages: 3 }, false, null, undefined],
    [{ query: 'love', pages: 3 }, true, 'grace alone', 20],
  ]) {
    const s = setup({ device: memoryDevice({ search: record }), open: opened, linked });
    await s.timers.advance(DEBOUNCE);
    assert.equal(searches(s.search)[0]?.limit, expected, JSON.stringify([record, opened, linked]));
    if (linked) assert.equal(searches(s.search)[0].query, linked);
  }
});

test('the versions not yet listed hold the restored run until they are', async () => {
  const device = memoryDevice({ search: { query: 'love', pages: 2 } });
  const { pane, timers, search, version } = setup({ device, translation: null });
  await timers.advance(DEBOUNCE);
  assert.equal(searches(search).length, 0);
  assert.equal(pane.error.value, '');
  version.value = { id: 'kjv', books: [] };
  await timers.advance(0);
  assert.equal(searches(search)[0].limit, 40);
  version.value = { id: 'kjv', missing: true, books: [] };
  await timers.advance(0);
  assert.equal(pane.error.value, MISSING);
  assert.equal(pane.result.value, null);
  assert.equal(pane.status.value, 'idle');
});

test('a late answer of an earlier run is dropped, and a failure shows its message', async () => {
  const { pane, timers } = setup();
  pane.input('love');
  await timers.advance(DEBOUNCE);
  pane.query.value = 'grace';
  const first = pane.run();
  pane.query.value = 'peace';
  await Promise.all([first, pane.run()]);
  assert.equal(pane.ran.value.query, 'peace');

  const failing = setup({ search: fakeSearch({ fail: 'The index could not be built.' }) });
  failing.pane.input('love');
  await failing.timers.advance(DEBOUNCE);
  assert.equal(failing.pane.error.value, 'The index could not be built.');
  assert.equal(failing.pane.status.value, 'idle');
});

test('picked text, reruns, the order and searching everywhere', async () => {
  const { pane, timers, search, device } = setup();
  await pane.seek('for god so loved the world');
  await timers.advance(DEBOUNCE);
  assert.equal(pane.query.value, '"for god so loved the world"');
  assert.deepEqual(searches(search).slice(-2).map((c) => [c.query, c.limit]),
    [['"for god so loved the world"', 1], ['"for god so loved the world"', 20]]);

  await pane.seek('so loved');
  await timers.advance(DEBOUNCE);
  assert.equal(searches(search).at(-1).query, 'so loved');

  pane.rerun('love', 'relevance');
  await timers.advance(0);
  assert.deepEqual(searches(search).at(-1), { query: 'love', limit: 20, offset: 0, sort: 'relevance' });
  assert.equal(device.data.search.sort, 'relevance');
  pane.rerun('grace', 'relevance');
  await timers.advance(0);
  assert.equal(searches(search).at(-1).query, 'grace');

  pane.input('love in john');
  await timers.advance(DEBOUNCE);
  assert.equal(pane.result.value.scope, 'john');
  pane.everywhere();
  assert.equal(pane.query.value, 'love');
  await timers.advance(0);
  assert.equal(searches(search).at(-1).query, 'love');

  pane.input('');
  await timers.advance(DEBOUNCE);
  assert.equal(pane.result.value, null);
  assert.equal(device.data.search.query, '');
});

test('closing writes down the scroll offset at once', async () => {
  const open = signal(true);
  const device = memoryDevice();
  const pane = createSearchPane({
    search: fakeSearch(), device, history: { recordSearch() {} }, timers: fakeTimers(), session: { historyAt: signal(0) },
    identity: signal(null), translation: signal({ id: 'kjv', books: [] }), open, linked: signal(null),
  });
  pane.scrolled(120);
  open.value = false;
  assert.equal(device.data.search.scroll, 120);
  assert.equal(pane.scrollTop(), 120);
  pane.stop();
});

test('the notes go to the search from the first run, and again only when they change', async () => {
  const revision = signal(0);
  const stories = [{ id: 's', name: 'Love' }];
  let notes = [{ id: 'n1', ref: 'john.3.16', body: 'Gift' }];
  const queries = {
    allStories: () => { revision.value; return stories; },
    notesForStory: () => { revision.value; return notes; },
  };
  const search = fakeSearch();
  const timers = fakeTimers();
  const pane = createSearchPane({
    search, queries, device: memoryDevice(), history: { recordSearch() {} }, timers, session: { historyAt: signal(0) },
    identity: signal({ id: 'me' }), translation: signal({ id: 'kjv', books: [] }), open: signal(true), linked: signal(null),
  });
  const handed = () => search.calls.filter((c) => c.notes).map((c) => c.notes.map((n) => n.body));
  revision.value += 1;
  assert.deepEqual(handed(), []);
  pane.input('gift');
  await timers.advance(DEBOUNCE);
  assert.deepEqual(handed(), [['Gift']]);
  revision.value += 1;
  assert.deepEqual(handed(), [['Gift']]);
  notes = [...notes, { id: 'n2', body: 'Plan' }];
  revision.value += 1;
  assert.deepEqual(handed(), [['Gift'], ['Gift', 'Plan']]);
  pane.stop();
});
