import { test } from 'node:test';
import assert from 'node:assert/strict';

import { screenOf } from './settings-screen.js';

// A table with a page under a section, as the dialog will hold one.
const table = {
  sections: [{ key: 'reading', title: 'Reading' }, { key: 'sync', title: 'Sync' }, { key: 'about', title: 'About' }],
  pages: [{ key: 'storage', title: 'Your own storage', under: 'sync' }],
};

test("the route's section decides the screen, the row shown, the current menu item and the way back", () => {
  const cases = [
    // key, last opened, screen, shown, current, back
    ['', 'reading', 'menu', 'reading', 'reading', null],
    ['', 'about', 'menu', 'about', 'about', null],
    ['sync', 'reading', 'section', 'sync', 'sync', null],
    ['storage', 'reading', 'section', 'storage', 'sync', 'sync'],
    ['', 'storage', 'menu', 'storage', 'sync', 'sync'],
    ['nothing', 'about', 'menu', 'about', 'about', null],
    ['', 'gone', 'menu', 'reading', 'reading', null],
  ];
  for (const [key, last, screen, shown, current, back] of cases) {
    const s = screenOf(key, last, table);
    assert.deepEqual([s.screen, s.shown.key, s.current, s.back?.key ?? null], [screen, shown, current, back], `${key} after ${last}`);
  }
});
