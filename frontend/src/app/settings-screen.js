// Which screen of the settings dialog a route's section shows, apart from
// the view: the dialog's rows are given as `sections` (the menu) and `pages`
// (under a section, not in the menu), so every case reads without a page.

// What the dialog shows for the route's section `key`: `screen` is 'menu'
// (the empty key, or one with no row) or 'section'; `shown` is the row in
// the body, which on the menu screen stays the last one opened (`last`, else
// the first section); `current` is the menu key marked current (the section
// above a page); `back` is the section a page goes back to, or null.
export function screenOf(key, last, { sections, pages }) {
  const find = (k) => sections.find((s) => s.key === k) ?? pages.find((p) => p.key === k) ?? null;
  const row = find(key);
  const shown = row ?? find(last) ?? sections[0];
  const above = shown.under ? sections.find((s) => s.key === shown.under) ?? null : null;
  return {
    screen: row ? 'section' : 'menu',
    shown,
    current: above ? above.key : shown.key,
    back: above,
  };
}
