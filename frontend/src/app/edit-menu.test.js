import { test } from 'node:test';
import assert from 'node:assert/strict';

import { NATIVE, placeMenu } from './edit-menu.js';

const view = { top: 0, bottom: 800, left: 0, right: 390 };
const size = { width: 240, height: 44 };
const line = (top, left = 100, right = 300) => ({ top, bottom: top + 30, left, right });

test('the toolbar keeps clear of the system edit menu', () => {
  const cases = [
    // More room below: the system menu goes under the last line, the toolbar 8 under it.
    ['room below', { first: line(100), last: line(130) }, { left: 80, top: 160 + 15 + 44 + 8 }],
    // More room above: the system menu goes over, the toolbar under the last line.
    ['room above', { first: line(600), last: line(630) }, { left: 80, top: 660 + 15 }],
    // Tie: the system menu goes above.
    ['a tie goes above', { first: line(385), last: line(385) }, { left: 80, top: 415 + 15 }],
    // Under runs past the bottom: over the first line, less the stacked menu.
    ['no room under', { first: line(300), last: line(740) }, { left: 80, top: 300 - 31 - 44 - 8 - 44 }],
    // Centred on the selection, kept 16 from the sides.
    ['left edge', { first: line(100, 0, 40), last: line(130, 0, 40) }, { left: 16, top: 227 }],
    ['right edge', { first: line(100, 350, 390), last: line(130, 350, 390) }, { left: 390 - 16 - 240, top: 227 }],
    // A view too narrow for the toolbar: the lower bound wins.
    ['narrow view', { first: line(100), last: line(130), view: { ...view, right: 200 } }, { left: 16, top: 227 }],
    // Nowhere fits: clamped into the view.
    ['short view', { first: line(10), last: line(20), view: { ...view, bottom: 60 } }, { left: 80, top: 0 }],
  ];
  for (const [name, { first, last, view: v = view }, want] of cases) {
    assert.deepEqual(placeMenu({ first, last, view: v, size, native: NATIVE }), want, name);
  }
});
