import { test } from 'node:test';
import assert from 'node:assert/strict';

import { clamp, neighbours, paneLayout, settlePlace } from './layout.js';

test('clamp lets max win when the bounds cross', () => {
  assert.equal(clamp(400, 300, 760), 400);
  assert.equal(clamp(400, 800, 760), 760);
  assert.equal(clamp(400, 500, 300), 300);
});

test('pane widths follow the window, the dragged widths and the open panes', () => {
  const cases = [
    // viewport, widths, searchOpen, split -> overlay, searchColumn, storyWidth
    [1000, {}, true, true, { searchOverlay: true, searchColumn: 0 }],
    [1400, {}, false, true, { searchOverlay: false, searchColumn: 0, storyWidth: 600 }],
    [1400, {}, true, true, { searchOverlay: false, searchColumn: 320, storyWidth: 520 }],
    [1200, {}, true, true, { searchOverlay: true, searchColumn: 0, storyWidth: 400 }],
    [1100, { story: 760 }, false, true, { searchOverlay: true, storyWidth: 540 }],
    [1440, { search: 100 }, true, false, { searchWidth: 280, searchColumn: 280 }],
    [1440, { search: 900 }, true, false, { searchWidth: 480, searchColumn: 480 }],
    [1099, {}, true, false, { searchOverlay: true, searchColumn: 0 }],
    [1100, {}, true, false, { searchOverlay: false, searchColumn: 320 }],
    [2000, {}, false, true, { storyWidth: 760 }],
    [1440, { story: 100 }, false, true, { storyWidth: 400 }],
  ];
  for (const [viewport, widths, searchOpen, split, expected] of cases) {
    const layout = paneLayout({ viewport, widths, searchOpen, split });
    for (const [k, v] of Object.entries(expected)) assert.equal(layout[k], v, `${viewport} ${JSON.stringify(widths)} ${k}`);
  }
});

test('divider bounds keep the Bible pane at its minimum', () => {
  const layout = paneLayout({ viewport: 1400, searchOpen: true, split: true });
  assert.deepEqual(layout.storyDivider, { value: 880, min: 880, max: 1000 });
  assert.deepEqual(layout.searchDivider, { value: 320, min: 280, max: 480 });
});

const BOOKS = [{ id: 'gen', chapters: 50 }, { id: 'exod', chapters: 40 }, { id: 'obad', chapters: 1 }, { id: 'rev', chapters: 22 }];

test('previous and next chapters cross book boundaries and stop at the ends', () => {
  const cases = [
    ['gen', 1, null, { book: 'gen', chapter: 2 }],
    ['gen', 50, { book: 'gen', chapter: 49 }, { book: 'exod', chapter: 1 }],
    ['exod', 1, { book: 'gen', chapter: 50 }, { book: 'exod', chapter: 2 }],
    ['obad', 1, { book: 'exod', chapter: 40 }, { book: 'rev', chapter: 1 }],
    ['rev', 22, { book: 'rev', chapter: 21 }, null],
    ['john', 1, null, null],
  ];
  for (const [book, chapter, prev, next] of cases) {
    assert.deepEqual(neighbours(BOOKS, book, chapter), { prev, next }, `${book} ${chapter}`);
  }
});

test('settling corrects the place to what the versions hold', () => {
  const kjv = { id: 'kjv', books: BOOKS };
  const empty = { id: 'bare', books: [] };
  const route = (translation, book, chapter) => ({ translation, book, chapter });
  const cases = [
    [route('kjv', 'exod', 3), [kjv], {}],
    [route('kjv', 'exod', 99), [kjv], { chapter: 40 }],
    [route('kjv', 'exod', 0), [kjv], { chapter: 1 }],
    [route('kjv', 'john', 3), [kjv], { book: 'gen' }],
    [route('zzz', 'exod', 3), [{ id: 'asv', missing: true, books: [] }, kjv], { translation: 'kjv' }],
    [route('zzz', 'exod', 3), [empty], { translation: 'bare' }],
    [route('kjv', 'exod', 3), [], null],
  ];
  for (const [r, versions, fix] of cases) assert.deepEqual(settlePlace(r, versions), fix, JSON.stringify(r));
});
