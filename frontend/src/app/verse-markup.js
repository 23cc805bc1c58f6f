// A verse's markup as the reader shows it. The book files hold a closed
// vocabulary (supplied words, words of Jesus, the divine name, inscriptions,
// poetry markers and footnote markers); this reads it into a tree and draws
// the tree as view nodes: poetry markers become hanging lines, footnote
// markers become buttons with their letter. Anything outside the vocabulary
// (an add-on from another site) is not drawn as markup: the element goes and
// its text stays, so the plain text and every offset into it stay as the
// core counts them. The markup never reaches the page as HTML.
import { html } from './html.js';

const SPANS = new Set(['wj', 'dn', 'ins']);
const TAG = /<(\/?)([a-z]+)((?:\s+[a-z-]+="[^"]*")*)\s*>/g;
const ATTR = /([a-z-]+)="([^"]*)"/g;

function attributes(text) {
  const out = {};
  for (const [, key, value] of text.matchAll(ATTR)) out[key] = value;
  return out;
}

// What an opening tag is in the vocabulary: { el } for an element that holds
// text, { marker } for an empty marker, or null for anything else.
function classify(name, attrs) {
  const keys = Object.keys(attrs).join(' ');
  if (name === 'i' && keys === '') return { el: 'i' };
  if (name === 'span' && keys === 'class' && SPANS.has(attrs.class)) return { el: attrs.class };
  if (name === 'span' && keys === 'class data-l' && attrs.class === 'q' && /^[12]$/.test(attrs['data-l'])) {
    return { marker: 'q', level: Number(attrs['data-l']) };
  }
  if (name === 'sup' && keys === 'class data-i' && attrs.class === 'fn' && /^\d+$/.test(attrs['data-i'])) {
    return { marker: 'fn', index: Number(attrs['data-i']) };
  }
  return null;
}

// The tree of `markup`: a list of nodes, each a text, { el, children } or a
// marker { marker: 'q', level } / { marker: 'fn', index }. Elements that
// are not known are dropped with their text kept; a stray closing tag is
// dropped. A '<' that starts no tag is text, as the core's plain text
// drops only what lies between '<' and '>'.
export function parseMarkup(markup) {
  const root = { children: [] };
  // Open elements; an unknown one is pushed as null so its closing tag
  // matches it and not a known element around it.
  const stack = [];
  const top = () => stack.findLast((n) => n) ?? root;
  let at = 0;
  const text = (s) => {
    if (!s) return;
    const kids = top().children;
    if (typeof kids[kids.length - 1] === 'string') kids[kids.length - 1] += s;
    else kids.push(s);
  };
  const source = String(markup ?? '');
  for (const m of source.matchAll(TAG)) {
    text(source.slice(at, m.index));
    at = m.index + m[0].length;
    const [, closing, name, rest] = m;
    if (closing) {
      if (stack.length) stack.pop();
      continue;
    }
    const kind = classify(name, attributes(rest));
    if (kind?.marker) {
      top().children.push(kind);
      // A marker is empty: its own closing tag follows at once.
      const close = `</${name}>`;
      if (source.startsWith(close, at)) at += close.length;
    } else if (kind) {
      const node = { el: kind.el, children: [] };
      top().children.push(node);
      stack.push(node);
    } else {
      stack.push(null);
    }
  }
  text(source.slice(at).replace(/<[^>]*>/g, ''));
  return root.children;
}

// The plain text of a tree: what the core's plainText gives for the markup
// of the closed vocabulary.
export function plainOf(nodes) {
  return nodes.map((n) => (typeof n === 'string' ? n : n.children ? plainOf(n.children) : '')).join('');
}

// Whether the verse begins with a poetry marker (it is a poem verse).
export const isPoem = (nodes) => nodes[0]?.marker === 'q';

// The letter of the footnote at `index`: a to z, then a again.
export const footnoteLetter = (index) => String.fromCharCode(97 + (index % 26));

// Draws `nodes`. `open` is the index of the open footnote of this verse (or
// -1); the footnote buttons carry data-i and are handled by the reader.
export function drawMarkup(nodes, { open = -1 } = {}) {
  const draw = (list) => list.map((n) => {
    if (typeof n === 'string') return n;
    if (n.marker === 'fn') {
      return html`<button type="button" class="fn" data-i=${n.index} aria-label="Study note"
        aria-expanded=${open === n.index ? 'true' : 'false'}>${footnoteLetter(n.index)}</button>`;
    }
    if (n.marker) return null;
    if (n.el === 'i') return html`<i>${draw(n.children)}</i>`;
    return html`<span class=${n.el}>${draw(n.children)}</span>`;
  });
  // Poetry lines: each marker closes the line before it and opens its own;
  // text before the first marker stays outside any line.
  const out = [];
  let line = null;
  for (const n of nodes) {
    if (n.marker === 'q') {
      line = { level: n.level, children: [] };
      out.push(line);
    } else if (line) {
      line.children.push(n);
    } else {
      out.push(n);
    }
  }
  return out.map((n) => (n.level
    ? html`<span class=${`line l${n.level}`}>${draw(n.children)}</span>`
    : draw([n])[0]));
}
