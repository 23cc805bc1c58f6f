// Where the selection toolbar goes on a touch screen, beside the system's
// own edit menu (Copy, Look Up, Translate), which the system draws at the
// selection: the toolbar keeps clear of it. Pure arithmetic on client
// pixels, so it is tested as a table.

// The system menu's measures in points on screen: its height, how far over
// the first line or under the last it stands, and the gap the toolbar keeps
// from it.
export const NATIVE = Object.freeze({ height: 44, over: 31, under: 15, stack: 8 });

// The least gap to the view's sides.
const SIDE = 16;

// Keeps `x` in [low, high]; an empty range gives `low`.
const clamp = (x, low, high) => Math.max(low, Math.min(x, high));

// The toolbar's top-left corner. `first` and `last`: the selection's first
// and last line rectangles { left, right, top, bottom }; `view`: the visible
// area { top, bottom, left, right }; `size`: the toolbar's { width, height };
// `native`: NATIVE in client pixels.
export function placeMenu({ first, last, view, size, native = NATIVE }) {
  const systemAbove = first.top - view.top >= view.bottom - last.bottom;
  const under = last.bottom + native.under + (systemAbove ? 0 : native.height + native.stack);
  const over = first.top - native.over - (systemAbove ? native.height + native.stack : 0) - size.height;
  const top = clamp(under + size.height <= view.bottom ? under : over, view.top, view.bottom - size.height);
  const middle = (Math.min(first.left, last.left) + Math.max(first.right, last.right)) / 2;
  const left = clamp(middle - size.width / 2, view.left + SIDE, view.right - SIDE - size.width);
  return { left, top };
}
