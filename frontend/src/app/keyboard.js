// The on-screen keyboard's inset: how much of the page's bottom it covers.
// Some platforms lay the page out at its full height and only shrink the
// visual viewport while a keyboard is up, so a sheet pinned to the page's
// bottom would stand behind the keyboard; the sheets stand on this inset
// (the page-wide length --keyboard) instead.

// The inset in CSS pixels for a visual viewport { height, offsetTop, scale }
// over a window `innerHeight` tall: 0 while the page is zoomed (the viewport
// is smaller because of the zoom, not a keyboard), else what lies under the
// viewport's bottom, rounded, never negative.
export function keyboardInset({ height, offsetTop, scale }, innerHeight) {
  if (scale > 1) return 0;
  return Math.max(0, Math.round(innerHeight - height - offsetTop));
}

// Keeps --keyboard on `win`'s root in step with its visual viewport, from
// now until the answer is called; nothing where there is no visual
// viewport.
export function followKeyboard(win) {
  const view = win.visualViewport;
  if (!view) return () => {};
  const root = win.document.documentElement;
  const apply = () => root.style.setProperty('--keyboard', `${keyboardInset(view, win.innerHeight)}px`);
  apply();
  view.addEventListener('resize', apply);
  view.addEventListener('scroll', apply);
  return () => {
    view.removeEventListener('resize', apply);
    view.removeEventListener('scroll', apply);
  };
}
