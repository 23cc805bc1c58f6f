import { test } from 'node:test';
import assert from 'node:assert/strict';

import { keyboardInset } from './keyboard.js';

test('the keyboard inset is what lies under the visual viewport, unless the page is zoomed', () => {
  const cases = [
    // [viewport, window inner height, inset, why]
    [{ height: 844, offsetTop: 0, scale: 1 }, 844, 0, 'no keyboard'],
    [{ height: 508, offsetTop: 0, scale: 1 }, 844, 336, 'a keyboard under the viewport'],
    [{ height: 508, offsetTop: 120, scale: 1 }, 844, 216, 'the viewport scrolled down over the layout'],
    [{ height: 508.4, offsetTop: 0, scale: 1 }, 844, 336, 'rounded to a whole pixel'],
    [{ height: 422, offsetTop: 300, scale: 2 }, 844, 0, 'zoomed in: the viewport is small because of the zoom'],
    [{ height: 844, offsetTop: 10, scale: 1 }, 844, 0, 'never below zero'],
    [{ height: 420, offsetTop: 0, scale: 1 }, 420, 0, 'a platform that shrinks the layout for the keyboard'],
  ];
  for (const [view, inner, inset, why] of cases) assert.equal(keyboardInset(view, inner), inset, why);
});
