import { test } from 'node:test';
import assert from 'node:assert/strict';

import { hasMore, memoryOf, pagesOf, restorePages, sortOf } from './search-paging.js';

test('a restored pane loads back between 1 and 10 pages', () => {
  const cases = [[3, 3], [25, 10], [0, 1], [undefined, 1], [null, 1], ['4', 1], [2.7, 2], [-3, 1], [Infinity, 1]];
  for (const [pages, expected] of cases) assert.equal(restorePages(pages), expected, String(pages));
});

test('the device remembers pages loaded, rounded up, and the scroll offset rounded', () => {
  assert.deepEqual(memoryOf({ query: 'love', sort: 'canonical', loaded: 41, scroll: 812.6 }),
    { sort: 'canonical', query: 'love', pages: 3, scroll: 813 });
  assert.equal(pagesOf(0), 1);
  assert.equal(pagesOf(20), 1);
  assert.equal(pagesOf(21), 2);
});

test('more exist while fewer are loaded than found; the stored order is kept only when known', () => {
  assert.equal(hasMore({ results: new Array(20), total: 21 }), true);
  assert.equal(hasMore({ results: new Array(3), total: 3 }), false);
  assert.equal(hasMore(null), false);
  assert.equal(sortOf('relevance'), 'relevance');
  assert.equal(sortOf('anything'), 'canonical');
});
