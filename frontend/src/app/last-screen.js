// The last screen: a copy of the reading screen this device last showed,
// kept so that the next start can show its chapter before any module has
// run. The start page's scripts (scripts/webapp/page.html, which read the
// same key and record) paint the copy as #last-screen, after #app, when it
// was saved by the running build at the address being opened, and mark
// the root with `data-last-screen`; only once it is painted do they start
// the app. On a device that has never run the app they paint, the same way,
// the first screen: the screen the app opens with there, which the build
// saves as the app does here (scripts/webapp/first-screen.mjs). The live
// view is laid out unseen under the copy, and takes its place as it draws
// its own chapter (or what stands in for one).
//
// A saved screen is a record under SCREEN_KEY:
//   build    the start page's build stamp: another build's markup may not
//            match this build's style sheet
//   address  the address fragment it was saved at, never one with the
//            settings open
//   theme    the root's data-theme, or null
//   style    the root's style attribute (the bar's and the panes' measures)
//   html     the view's markup, without dialogs, menus and notices
// The copy is the view's own serialised markup, which holds no event
// handlers: painting it runs nothing.

import { platformStorage } from './device.js';

const SCREEN_KEY = 'tovanelbooks.screen';
const SCREEN_ID = 'last-screen';

// What a saved screen leaves out: what is open only for a moment, and what
// a start does not open again.
const PASSING = 'dialog, [role="dialog"], [role="menu"], [role="alert"], [role="status"], .selection-tools, .composer';

// The start page's build stamp, or null on a page without one.
const buildOf = (doc) => doc.querySelector('meta[name="build"]')?.content ?? null;

// The highlight layers a saved screen keeps: the notes' passages and the
// tagged words of word study (the active note's is only for the moment).
const KEPT_HIGHLIGHTS = ['note', 'word'];

// Where text node `node` of `range` begins and ends being covered by it:
// [start, end] offsets, empty when it is not covered.
function coveredPart(range, node) {
  const length = node.length;
  let start = length;
  if (range.comparePoint(node, 0) >= 0) start = 0;
  else if (node === range.startContainer) start = range.startOffset;
  let end = 0;
  if (range.comparePoint(node, length) <= 0) end = length;
  else if (node === range.endContainer) end = range.endOffset;
  return [start, end];
}

// Marks in `copy`, a deep copy of `app`, the text that `app`'s highlight
// layers cover: a highlight is not markup, so the copy wraps each covered
// stretch of text in <span data-highlight="NAMES">, which the style sheet
// draws as the layers are drawn.
function markHighlights(app, copy) {
  const layers = app.ownerDocument.defaultView.CSS?.highlights;
  if (!layers) return;
  // The copy's node where `node` is in `app`.
  const twin = (node) => {
    const path = [];
    for (let n = node; n !== app; n = n.parentNode) path.push(Array.prototype.indexOf.call(n.parentNode.childNodes, n));
    return path.reduceRight((n, i) => n.childNodes[i], copy);
  };
  const marks = new Map(); // text node of the copy -> [start, end, name][]
  for (const name of KEPT_HIGHLIGHTS) {
    for (const range of layers.get(name) ?? []) {
      const within = range.commonAncestorContainer;
      if (!app.contains(within)) continue;
      const texts = within.nodeType === 3 ? [within] : [];
      const walker = app.ownerDocument.createTreeWalker(within, 4 /* NodeFilter.SHOW_TEXT */);
      while (walker.nextNode()) texts.push(walker.currentNode);
      for (const text of texts) {
        const [start, end] = coveredPart(range, text);
        if (start >= end) continue;
        const node = twin(text);
        if (!marks.has(node)) marks.set(node, []);
        marks.get(node).push([start, end, name]);
      }
    }
  }
  for (const [node, spans] of marks) {
    const cuts = [...new Set([0, node.length, ...spans.flatMap(([a, b]) => [a, b])])].sort((a, b) => a - b);
    const pieces = [];
    for (let i = 0; i + 1 < cuts.length; i++) {
      const [a, b] = [cuts[i], cuts[i + 1]];
      const text = node.ownerDocument.createTextNode(node.data.slice(a, b));
      const names = [...new Set(spans.filter(([s, e]) => s <= a && b <= e).map(([, , name]) => name))];
      if (!names.length) {
        pieces.push(text);
        continue;
      }
      const span = node.ownerDocument.createElement('span');
      span.dataset.highlight = names.join(' ');
      span.append(text);
      pieces.push(span);
    }
    node.replaceWith(...pieces);
  }
}

// Saves the reading screen `app` shows. Under the settings, the screen saved
// before them stays; a view with no chapter drawn (a version not on this
// device, a chapter not found) forgets it, since it no longer shows what the
// reader left. Nothing is saved while the last screen is still up. Answers
// whether a screen was saved.
function saveScreen(win, app) {
  const storage = platformStorage();
  const doc = win.document;
  const build = buildOf(doc);
  const address = win.location.hash;
  if (!storage || !build || doc.getElementById(SCREEN_ID) || address.includes('settings')) return false;
  try {
    if (!app.querySelector('.chapter')) {
      storage.removeItem(SCREEN_KEY);
      return false;
    }
    const copy = app.cloneNode(true);
    markHighlights(app, copy);
    for (const passing of copy.querySelectorAll(PASSING)) passing.remove();
    const root = doc.documentElement;
    storage.setItem(SCREEN_KEY, JSON.stringify({
      build, address, theme: root.dataset.theme ?? null, style: root.getAttribute('style'), html: copy.innerHTML,
    }));
    return true;
  } catch {
    // A full storage keeps no stale copy either.
    try { storage.removeItem(SCREEN_KEY); } catch { /* nothing stored */ }
    return false;
  }
}

// Keeps the saved screen up to date while `app` is live, for as long as the
// page lives: after its markup has held still for `settle` ms, and at once
// when the page is hidden, left or loses the focus.
export function keepScreen(win, app, { settle = 1000 } = {}) {
  let timer = null;
  const save = () => {
    win.clearTimeout(timer);
    timer = null;
    saveScreen(win, app);
  };
  new win.MutationObserver(() => {
    win.clearTimeout(timer);
    timer = win.setTimeout(save, settle);
  }).observe(app, { childList: true, subtree: true, attributes: true, characterData: true });
  win.document.addEventListener('visibilitychange', () => { if (win.document.visibilityState === 'hidden') save(); });
  win.addEventListener('pagehide', save);
  win.addEventListener('blur', save);
  save();
}

// Takes the last screen down, if it is up, and shows the live view in its
// place. Answers where the reader had scrolled the copy, when they had, for
// the live view to keep: { address } it was saved at, `y` of the window and
// `pane` of the Bible pane; otherwise null.
export function endLastScreen(doc) {
  const screen = doc.getElementById(SCREEN_ID);
  if (!screen) return null;
  const moved = screen.dataset.moved !== undefined
    ? { address: screen.dataset.address, y: doc.defaultView.scrollY, pane: screen.querySelector('.bible-pane')?.scrollTop ?? 0 }
    : null;
  screen.remove();
  delete doc.documentElement.dataset.lastScreen;
  return moved;
}

// Takes the last screen down if the page has left the address it shows (a
// link in it followed, another address opened over it) since it was
// painted: the app shows the page as it now is.
export function endLeftScreen(doc) {
  const screen = doc.getElementById(SCREEN_ID);
  if (screen && screen.dataset.address !== doc.defaultView.location.hash) endLastScreen(doc);
}
