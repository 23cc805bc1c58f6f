// Between the rendered chapter and note anchors. An anchor's offsets count
// UTF-16 code units of a verse's plain text, as the core's plainText counts
// them: here, the text nodes inside the verse's span in document order,
// leaving out the footnote letters (the verse number and the notes bubble
// stand outside the span). Every function reads the DOM as it is and keeps
// nothing.

// The verse's counted text nodes, in document order.
function countedNodes(verse) {
  const doc = verse.ownerDocument;
  const walker = doc.createTreeWalker(verse, NodeFilter.SHOW_TEXT, {
    acceptNode: (node) => (node.parentElement?.closest('.fn') ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
  });
  const nodes = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) nodes.push(n);
  return nodes;
}

// The verse element's plain text.
export const textOf = (verse) => countedNodes(verse).map((n) => n.data).join('');

// The offset in `verse`'s plain text of the point (container, offset). A
// point before the verse clamps to 0, after it to its length; a point
// between elements counts the characters before it.
export function offsetIn(verse, container, offset) {
  const probe = verse.ownerDocument.createRange();
  let count = 0;
  for (const node of countedNodes(verse)) {
    if (node === container) return count + Math.min(offset, node.length);
    probe.setStart(node, 0);
    if (probe.comparePoint(container, offset) <= 0) return count;
    count += node.length;
  }
  return count;
}

// The point (node, offset) of a plain-text offset in `verse`, or null past
// its end. An offset at a node's end lands there, not at the next node's
// start.
export function pointAt(verse, offset) {
  let count = 0;
  for (const node of countedNodes(verse)) {
    if (count + node.length >= offset) return { node, offset: offset - count };
    count += node.length;
  }
  return offset === 0 && count === 0 ? { node: verse, offset: 0 } : null;
}

const verseEl = (ref, root) => root.querySelector(`.verse[data-ref="${CSS.escape(ref)}"]`);

// The anchor of a selected `range` inside the chapter's text `root`, or null
// when the range holds no verse text.
export function rangeToAnchor(range, root, translation) {
  let verses = [...root.querySelectorAll('.verse[data-ref]')].filter((v) => range.intersectsNode(v));
  if (!verses.length) return null;
  let from = offsetIn(verses[0], range.startContainer, range.startOffset);
  const lastOf = () => verses[verses.length - 1];
  let to = offsetIn(lastOf(), range.endContainer, range.endOffset);
  // A drag that starts at the very end of a verse only touches it.
  if (verses.length > 1 && from === textOf(verses[0]).length) {
    verses = verses.slice(1);
    from = 0;
  }
  // One that ends at the very start of a verse only touches that one.
  if (verses.length > 1 && to === 0) {
    verses = verses.slice(0, -1);
    to = textOf(lastOf()).length;
  }
  const texts = verses.map(textOf);
  const quote = (texts.length === 1
    ? texts[0].slice(from, to)
    : [texts[0].slice(from), ...texts.slice(1, -1), texts[texts.length - 1].slice(0, to)].join(' ')).trim();
  if (!quote) return null;
  return {
    translation,
    start: { ref: verses[0].dataset.ref, offset: from },
    end: { ref: lastOf().dataset.ref, offset: to },
    quote,
  };
}

// The text range of `anchor` in `root`, or null when either end's verse is
// not there or an offset does not fit its verse.
export function anchorToRange(anchor, root) {
  const first = verseEl(anchor.start.ref, root);
  const last = verseEl(anchor.end.ref, root);
  if (!first || !last) return null;
  const start = pointAt(first, anchor.start.offset);
  const end = pointAt(last, anchor.end.offset);
  if (!start || !end) return null;
  const range = root.ownerDocument.createRange();
  range.setStart(start.node, start.offset);
  range.setEnd(end.node, end.offset);
  return range.collapsed && anchor.start.ref !== anchor.end.ref ? null : range;
}

// The range of one verse's whole contents, or null.
export function verseRange(ref, root) {
  const verse = verseEl(ref, root);
  if (!verse) return null;
  const range = root.ownerDocument.createRange();
  range.selectNodeContents(verse);
  return range;
}

// A quote made searchable: no double quotation marks, white space runs as
// one space, at most about 100 characters cut at a word, and no character
// but letters and digits at either end.
export function searchable(quote) {
  let text = String(quote).replace(/["\u201C\u201D]/g, '').replace(/\s+/g, ' ');
  if (text.length > 100) {
    text = text.slice(0, 101);
    const space = text.lastIndexOf(' ');
    if (space > 0) text = text.slice(0, space);
  }
  return text.replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, '');
}
