// The reader: one chapter of one translation with its verse numbers,
// paragraphs, poetry lines, headings and footnotes, the reader's notes drawn
// over the text as highlights and beside it as cards, the selection toolbar
// and the composer in which a new note is written.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import { lexicalFirst } from '../strongs.js';
import { anchorToRange, pointAt, rangeToAnchor, searchable, verseRange } from './anchor.js';
import { useApp } from './App.js';
import { placeMenu, NATIVE } from './edit-menu.js';
import { html } from './html.js';
import { BalloonIcon, BookmarkIcon, NoteAddIcon, SearchIcon } from './icons.js';
import { keyboardInset } from './keyboard.js';
import { MARGINS } from './layout.js';
import { NoteCard } from './NoteCard.js';
import { NoteEditor } from './NoteEditor.js';
import { WordCard } from './WordCard.js';
import { notesHere } from './notes-here.js';
import { StudyChooser } from './StudyChooser.js';
import { drawMarkup, footnoteLetter, isPoem, parseMarkup, plainOf } from './verse-markup.js';

// How long a selection must rest before it is offered.
const REST = 120;
// The desktop toolbar's width.
const TOOLS = 116;
// From this window width the composer is a popover; below, a bottom sheet.
const POPOVER = 700;
const GAP = 12;
// How long the "Added to" notice stays.
const TOAST = 6000;
const EDGE = 12;
// Where a popover is first drawn, to be measured.
const PROVISIONAL = { left: 0, top: 0, above: false, arrow: 24 };

// The chapter's items grouped for display: a heading, title or colophon is
// a block of its own; a verse opens a paragraph when it has `p` or none is
// open, else joins the open one.
export function blocksOf(items, book, chapter) {
  const blocks = [];
  let para = null;
  for (const item of items) {
    if (item.v === undefined) {
      para = null;
      if (item.c !== undefined) blocks.push({ kind: 'colophon', text: item.c });
      else blocks.push({ kind: item.book ? 'book' : item.d ? 'described' : 'heading', text: item.h });
      continue;
    }
    if (item.p || !para) blocks.push((para = { kind: 'para', verses: [] }));
    const nodes = parseMarkup(item.html);
    para.verses.push({ v: item.v, ref: `${book}.${chapter}.${item.v}`, nodes, poem: isPoem(nodes), fn: item.fn ?? [] });
  }
  return blocks;
}

const refVerse = (ref) => Number(String(ref).split('.')[2]);

// The range a drawn note covers: its anchor's words when it was picked in
// this translation and fits, else its drawn verses whole.
function rangeOf({ note, refs }, root, translation) {
  if (note.anchor && note.anchor.translation === translation) {
    const exact = anchorToRange(note.anchor, root);
    if (exact) return exact;
  }
  const first = verseRange(refs[0], root);
  const last = verseRange(refs[refs.length - 1], root);
  if (!first || !last) return null;
  first.setEnd(last.endContainer, last.endOffset);
  return first;
}

// Sets a named highlight layer of the platform (nothing where there is none).
function paint(name, ranges, priority) {
  if (!globalThis.CSS?.highlights || typeof Highlight === 'undefined') return;
  if (!ranges.length) { CSS.highlights.delete(name); return; }
  const layer = new Highlight(...ranges);
  layer.priority = priority;
  CSS.highlights.set(name, layer);
}

// The range of a tagged word of `verse` (its element).
function spanRange(verse, span) {
  const a = pointAt(verse, span.start);
  const b = pointAt(verse, span.end);
  if (!a || !b) return null;
  const range = verse.ownerDocument.createRange();
  range.setStart(a.node, a.offset);
  range.setEnd(b.node, b.offset);
  return range;
}

const contains = (range, x, y) => [...range.getClientRects()]
  .some((r) => x >= r.left && x <= r.right && y >= r.top && y <= r.bottom);

// Whether two ranges overlap by at least one character.
const overlaps = (a, b) => a.compareBoundaryPoints(Range.START_TO_END, b) > 0
  && a.compareBoundaryPoints(Range.END_TO_START, b) < 0;

const coarse = () => window.matchMedia?.('(pointer: coarse)').matches;

// The touch toolbar's place beside the system's edit menu for the words of
// `range`, in the coordinates of `chapter`; `tools` is the toolbar, drawn
// unplaced so that its words have set its size. Its scroll margins carry the
// screen's safe-area insets.
function touchPlace(range, tools, chapter) {
  const rects = [...range.getClientRects()].filter((x) => x.width || x.height);
  if (!rects.length) return { left: 0, top: 0 };
  const vv = window.visualViewport ?? { offsetTop: 0, offsetLeft: 0, width: window.innerWidth, height: window.innerHeight, scale: 1 };
  const scale = vv.scale || 1;
  const style = getComputedStyle(tools);
  const inset = (side) => (Number.parseFloat(style[`scrollMargin${side}`]) || 0) / scale;
  // A keyboard covers the home indicator, so its inset does not count then.
  const keyboard = keyboardInset(vv, window.innerHeight) > 0;
  const view = {
    top: vv.offsetTop + inset('Top'),
    bottom: vv.offsetTop + vv.height - (keyboard ? 0 : inset('Bottom')),
    left: vv.offsetLeft + inset('Left'),
    right: vv.offsetLeft + vv.width - inset('Right'),
  };
  const native = Object.fromEntries(Object.entries(NATIVE).map(([k, x]) => [k, x / scale]));
  const { width, height } = tools.getBoundingClientRect();
  const at = placeMenu({ first: rects[0], last: rects[rects.length - 1], view, size: { width, height }, native });
  const origin = chapter.getBoundingClientRect();
  return { left: Math.round(at.left - origin.left), top: Math.round(at.top - origin.top) };
}

// The popover's place by the text it is about (`rects`, client rectangles),
// in the coordinates of `chapter`; null for a bottom sheet.
function placePopover(rects, card, chapter, pane) {
  if (window.innerWidth < POPOVER) return null;
  if (!rects.length || !card) return PROVISIONAL;
  const { width, height } = card.getBoundingClientRect();
  const box = pane?.getBoundingClientRect() ?? { top: 0, left: 0, right: window.innerWidth, bottom: window.innerHeight };
  const bar = document.querySelector('.bar')?.getBoundingClientRect().height ?? 0;
  const first = rects[0];
  const last = rects[rects.length - 1];
  const usableTop = Math.max(box.top, bar);
  const above = last.bottom + EDGE + height > Math.min(box.bottom, window.innerHeight)
    && first.top - EDGE - height >= usableTop;
  const line = above ? first : last;
  const aim = (line.left + line.right) / 2;
  const low = Math.max(box.left, 0) + EDGE;
  const high = Math.min(box.right, window.innerWidth) - EDGE - width;
  const left = Math.min(Math.max(aim - width / 2, low), high);
  const top = above ? first.top - EDGE - height : last.bottom + EDGE;
  const arrow = Math.min(Math.max(aim - left, 24), width - 24);
  const origin = chapter.getBoundingClientRect();
  return { left: Math.round(left - origin.left), top: Math.round(top - origin.top), above, arrow: Math.round(arrow) };
}

// The chapter's text, block by block: `footnote` the open footnote
// ({ ref, i }) or null, `counts` verse number -> the carded notes ending on
// it, `current` the verse the route names.
function ChapterText({ blocks, footnote, counts, current }) {
  const verseView = (verse) => {
    const open = footnote?.ref === verse.ref ? footnote.i : -1;
    const count = counts.get(verse.v) ?? 0;
    const parts = html`<span role="button" tabindex="0" class="num" data-v=${verse.v} aria-label=${`Select verse ${verse.v}`}>${verse.v}</span><span
      class=${`verse${verse.v === current ? ' current' : ''}`} data-ref=${verse.ref}
      aria-current=${verse.v === current ? 'location' : undefined}>${drawMarkup(verse.nodes, { open })}</span>${count
      ? html`<button type="button" class="bubble" data-v=${verse.v} aria-label=${`Notes on verse ${verse.v}`}><${BalloonIcon} />${count}</button>`
      : null}`;
    const note = open >= 0 ? html`<span class="fn-note" role="note"><b>${footnoteLetter(open)}</b> ${verse.fn[open]}</span>` : null;
    return verse.poem
      ? html`<span class="poem-verse" key=${verse.ref}>${parts}</span>${note}`
      : html`${parts}${note} `;
  };
  return blocks.map((b) => {
    if (b.kind === 'described') return html`<p class="psalm-title">${b.text}</p>`;
    if (b.kind === 'colophon') return html`<p class="colophon">${b.text}</p>`;
    if (b.kind !== 'para') return html`<h3 class=${b.kind === 'book' ? 'title' : 'heading'}>${b.text}</h3>`;
    return html`<div class=${`para${b.verses.some((v) => v.poem) ? ' poetry' : ''}`}>${b.verses.map(verseView)}</div>`;
  });
}

export function Reader({ items }) {
  const s = useApp();
  const r = s.route.value;
  const who = s.identity.value;
  const translation = r.translation;
  const books = s.books.value;
  const bookName = books.find((b) => b.id === r.book)?.name ?? r.book;
  const text = useRef(null);
  const chapterEl = useRef(null);
  const gridEl = useRef(null);
  const toolsEl = useRef(null);
  const composerEl = useRef(null);
  const [footnote, setFootnote] = useState(null);
  const [offer, setOffer] = useState(null);
  const [composer, setComposer] = useState(null);
  const [composerAt, setComposerAt] = useState(null);
  const [active, setActive] = useState(null);
  const [sheet, setSheet] = useState([]);
  const [chooser, setChooser] = useState(null);
  const [clip, setClip] = useState(null);
  const [words, setWords] = useState({});
  const [word, setWord] = useState(null);
  const wordEl = useRef(null);
  const wordStudy = s.wordStudy.value;

  const blocks = useMemo(() => blocksOf(items, r.book, r.chapter), [items, r.book, r.chapter]);
  const verses = useMemo(() => new Set(items.filter((i) => i.v !== undefined).map((i) => i.v)), [items]);
  const plainOfVerse = useMemo(() => {
    const map = new Map();
    for (const b of blocks) for (const v of b.verses ?? []) map.set(v.ref, plainOf(v.nodes));
    return map;
  }, [blocks]);

  // The notes of this chapter, read afresh on every change of the state.
  const installed = s.translations.value.map((t) => t.id);
  const { drawn, strip } = who && s.queries
    ? notesHere({
      notesOf: (c) => s.queries.notesForChapter(who, c), translation, book: r.book, chapter: r.chapter,
      verses, mapOf: s.mapOf, installed,
    })
    : { drawn: [], strip: [] };
  const studies = who && s.queries ? s.queries.allStories(who) : [];
  const carded = drawn.filter(({ note }) => String(note.body ?? '').trim());
  const bubbles = new Map();
  for (const d of carded) {
    const v = refVerse(d.refs[d.refs.length - 1]);
    bubbles.set(v, [...(bubbles.get(v) ?? []), d.note.id]);
  }
  // Cards stand beside the text unless a study pane shows the notes; the
  // style sheet decides by the Bible pane's width whether that is in the
  // margins or in a bottom sheet.
  const cards = !s.split.value;
  // The Bible pane's width decides whether the margins show (the style
  // sheet's container queries draw them at the same widths).
  const paneWidth = s.paneWidth.value;
  const margins = cards && paneWidth >= MARGINS.one;
  const quoteOf = (d) => d.note.anchor?.quote || plainOfVerse.get(d.refs[0]) || '';

  // Highlights, after every draw. The ranges are kept for the margin
  // layout and hit tests of the same draw.
  const ranges = useRef(new Map());
  useLayoutEffect(() => {
    const root = text.current;
    ranges.current = new Map(drawn.map((d) => [d.note.id, rangeOf(d, root, translation)]));
    paint('note', [...ranges.current.values()].filter(Boolean), 0);
    const inHand = composer?.anchor ? anchorToRange(composer.anchor, root)
      : composer ? verseRange(composer.ref, root)
        : active ? (() => { const d = drawn.find((x) => x.note.id === active); return d && rangeOf(d, root, translation); })()
          : null;
    paint('note-active', inHand ? [inHand] : [], 1);
    const open = word && spanRange(root.querySelector(`.verse[data-ref="${word.ref}"]`), word.span);
    paint('word', open ? [open] : [], 2);
  });
  useEffect(() => () => { paint('note', [], 0); paint('note-active', [], 1); paint('word', [], 2); }, []);

  // The tagged words of the chapter, asked again whenever word study turns
  // on or off.
  useEffect(() => {
    setWord(null);
    setWords({});
    if (!wordStudy || !s.strongs) return undefined;
    let live = true;
    s.strongs.spansForChapter(translation, r.book, r.chapter).then((found) => { if (live) setWords(found); }, () => {});
    return () => { live = false; };
  }, [wordStudy, translation, r.book, r.chapter]);

  // The word card is placed once drawn, as the composer is.
  useLayoutEffect(() => {
    if (!word || word.placed) return;
    const verse = text.current.querySelector(`.verse[data-ref="${word.ref}"]`);
    const range = verse && spanRange(verse, word.span);
    const at = placePopover(range ? [...range.getClientRects()] : [], wordEl.current, chapterEl.current, text.current.closest('.bible-pane'));
    setWord((w) => (w === word ? { ...w, at, placed: true } : w));
  }, [word]);

  // A press outside the open card closes it, leaving focus where it is.
  useLayoutEffect(() => {
    if (!word) return undefined;
    const away = (e) => { if (!wordEl.current?.contains(e.target)) setWord(null); };
    document.addEventListener('pointerdown', away, true);
    return () => document.removeEventListener('pointerdown', away, true);
  }, [!!word]);

  // Keys of word study: W on a verse number opens its first tagged word;
  // with a card open, Escape closes it and the arrows move among the words
  // of its verse (the chapter arrows do not fire).
  useEffect(() => {
    const onKey = (e) => {
      if (word && e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        closeWord();
        return;
      }
      if (word && (e.key === 'ArrowRight' || e.key === 'ArrowLeft')) {
        e.preventDefault();
        e.stopPropagation();
        const list = words[String(refVerse(word.ref))] ?? [];
        const i = list.findIndex((x) => x.start === word.span.start && x.end === word.span.end);
        const next = list[i + (e.key === 'ArrowRight' ? 1 : -1)];
        if (next) openWord(word.ref, next);
        return;
      }
      const num = e.target.closest?.('.chapter .num');
      if (wordStudy && num && (e.key === 'w' || e.key === 'W') && !e.metaKey && !e.ctrlKey && !e.altKey) {
        const first = (words[num.dataset.v] ?? [])[0];
        if (first) {
          e.preventDefault();
          openWord(`${r.book}.${r.chapter}.${num.dataset.v}`, first);
        }
      }
    };
    document.addEventListener('keydown', onKey, true);
    return () => document.removeEventListener('keydown', onKey, true);
  });

  // Margin layout: each card level with its highlight, on the side where it
  // is pushed down least, under the card above it. Every card lives in the
  // right margin; one on the left side is moved there by a transform and
  // owned by the left margin for assistive technology. So placing the cards
  // reads the page's layout once, with the text drawn, and then writes
  // nothing that lays the page out again: the chapter is laid out once.
  function layOut() {
    const grid = gridEl.current;
    const right = grid?.querySelector('.margin.right');
    const left = grid?.querySelector('.margin.left');
    if (!right) return;
    if (!margins) {
      // Without margins a card stands in the sheet's flow, not at a place.
      for (const el of right.querySelectorAll('[data-note]')) if (el.style.transform) el.style.transform = '';
      return;
    }
    const sides = paneWidth >= MARGINS.both ? ['right', 'left'] : ['right'];
    // Read: the margins, every card's height and every highlight's top.
    const box = right.getBoundingClientRect();
    const shift = Math.round(left.getBoundingClientRect().left - box.left);
    const cardEls = new Map([...right.querySelectorAll('[data-note]')].map((el) => [el.dataset.note, el]));
    const measured = carded.map((d) => ({
      el: cardEls.get(d.note.id),
      want: Math.max(0, (ranges.current.get(d.note.id)?.getClientRects()[0]?.top ?? box.top) - box.top),
    })).filter((c) => c.el).map((c) => ({ ...c, height: c.el.offsetHeight }));
    // Place.
    const floor = { right: 0, left: 0 };
    const owned = [];
    for (const c of measured) {
      const at = (side) => Math.max(c.want, floor[side]);
      const side = sides.length === 2 && at('left') < at('right') ? 'left' : 'right';
      c.place = `translate(${side === 'left' ? shift : 0}px, ${Math.round(at(side))}px)`;
      if (side === 'left') owned.push(c.el.id);
      floor[side] = Math.round(at(side)) + c.height + GAP;
    }
    // Write, only what changed.
    for (const { el, place } of measured) if (el.style.transform !== place) el.style.transform = place;
    const owns = owned.join(' ');
    if ((left.getAttribute('aria-owns') ?? '') !== owns) {
      if (owns) left.setAttribute('aria-owns', owns);
      else left.removeAttribute('aria-owns');
    }
    // Cards running past the end of the text make the page longer: its
    // foot stands under the deepest.
    const foot = right.querySelector('.page-foot');
    const deepest = `translateY(${Math.max(floor.right, floor.left)}px)`;
    if (foot.style.transform !== deepest) foot.style.transform = deepest;
  }
  const latestLayOut = useRef(layOut);
  latestLayOut.current = layOut;
  // Before the paint, so the text and its cards show together; a change of
  // the pane's width draws the reader again, and so lays the cards out.
  useLayoutEffect(layOut);
  useEffect(() => { document.fonts?.ready.then(() => latestLayOut.current()); }, []);

  // Selections: offered once they rest.
  useEffect(() => {
    let timer = null;
    let held = false;
    function capture() {
      timer = null;
      if (held) return;
      const selection = document.getSelection();
      const range = selection.rangeCount ? selection.getRangeAt(0) : null;
      const root = text.current;
      if (!range || range.collapsed || !root || !range.intersectsNode(root)) { setOffer(null); return; }
      const anchor = rangeToAnchor(range, root, translation);
      if (!anchor) { setOffer(null); return; }
      // On touch the toolbar shows unplaced first, and is placed once drawn.
      if (coarse()) { setOffer({ anchor, touch: true, range }); return; }
      const rects = [...range.getClientRects()].filter((x) => x.width || x.height);
      const origin = chapterEl.current.getBoundingClientRect();
      const last = rects[rects.length - 1];
      const left = last ? Math.max(0, Math.min(last.right + 6 - origin.left, origin.width - TOOLS)) : 0;
      const top = last ? last.bottom + 4 - origin.top : 0;
      setOffer({ anchor, touch: false, left: Math.round(left), top: Math.round(top) });
    }
    const restart = () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(capture, REST);
    };
    const down = (e) => { if (!toolsEl.current?.contains(e.target)) held = true; };
    const up = () => { held = false; restart(); };
    // A scroll or a change of the visual viewport moves the words under a
    // touch toolbar: it is placed again once the page rests.
    const moved = () => { if (toolsEl.current?.classList.contains('touch')) restart(); };
    const view = window.visualViewport;
    document.addEventListener('selectionchange', restart);
    document.addEventListener('pointerdown', down);
    document.addEventListener('pointerup', up);
    document.addEventListener('pointercancel', up);
    document.addEventListener('scroll', moved, true);
    view?.addEventListener('resize', moved);
    view?.addEventListener('scroll', moved);
    return () => {
      if (timer !== null) clearTimeout(timer);
      document.removeEventListener('selectionchange', restart);
      document.removeEventListener('pointerdown', down);
      document.removeEventListener('pointerup', up);
      document.removeEventListener('pointercancel', up);
      document.removeEventListener('scroll', moved, true);
      view?.removeEventListener('resize', moved);
      view?.removeEventListener('scroll', moved);
    };
  }, [translation, r.book, r.chapter]);

  // A touch toolbar is placed once its words have set its size; a newer
  // offer wins over this one.
  useLayoutEffect(() => {
    if (!offer?.touch || offer.left !== undefined) return;
    const at = touchPlace(offer.range, toolsEl.current, chapterEl.current);
    setOffer((o) => (o === offer ? { ...o, ...at } : o));
  }, [offer]);

  // Keys while a selection is offered: Escape hides the toolbar; Tab moves
  // into it.
  useEffect(() => {
    if (!offer) return undefined;
    const onKey = (e) => {
      if (e.key === 'Escape') { setOffer(null); e.stopPropagation(); }
      else if (e.key === 'Tab' && !e.shiftKey && !toolsEl.current?.contains(document.activeElement)) {
        e.preventDefault();
        toolsEl.current?.querySelector('button')?.focus();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [offer]);

  // The composer is placed once drawn, and again on every resize.
  useLayoutEffect(() => {
    if (!composer) return undefined;
    const place = () => {
      const root = text.current;
      const range = composer.anchor ? anchorToRange(composer.anchor, root) : verseRange(composer.ref, root);
      const at = placePopover(range ? [...range.getClientRects()].filter((x) => x.width) : [], composerEl.current,
        chapterEl.current, root.closest('.bible-pane'));
      setComposerAt((old) => (JSON.stringify(old) === JSON.stringify(at) ? old : at));
    };
    place();
    // A resize may turn a sheet into a popover, which is drawn first to be
    // measured.
    const again = () => {
      setComposerAt(window.innerWidth < POPOVER ? null : PROVISIONAL);
      requestAnimationFrame(place);
    };
    window.addEventListener('resize', again);
    return () => window.removeEventListener('resize', again);
  }, [composer]);

  // The notice of the passage just clipped stays for TOAST; a new clip
  // starts the time again.
  useEffect(() => {
    if (!clip) return undefined;
    const timer = setTimeout(() => setClip(null), TOAST);
    return () => clearTimeout(timer);
  }, [clip]);

  function clipInto(anchor, study) {
    const made = s.commands.addNote(who, { ref: anchor.start.ref, anchor, body: '', storyId: study.id });
    setClip({ id: made?.objectId, name: study.name, at: Date.now() });
  }

  function undoClip() {
    if (clip?.id && s.queries.findNote(who, clip.id)) s.commands.deleteNote(who, { id: clip.id });
    setClip(null);
  }

  // Add to study: straight into the current study when there is one, else
  // the chooser asks where the toolbar was.
  function addToStudy() {
    const { anchor, left, top } = offer;
    setOffer(null);
    document.getSelection()?.removeAllRanges();
    const current = studies.find((x) => x.id === s.session.storyId.peek());
    if (current) clipInto(anchor, current);
    else setChooser({ anchor, left, top });
  }

  function openComposer(pending) {
    setOffer(null);
    setSheet([]);
    document.getSelection()?.removeAllRanges();
    setComposerAt(window.innerWidth < POPOVER ? null : PROVISIONAL);
    setComposer(pending);
  }

  // A new note on a whole verse: no anchor where the version numbers as the
  // KJV; else one on the verse's whole text, so the note keeps its version.
  function noteOnVerse(v) {
    const ref = `${r.book}.${r.chapter}.${v}`;
    const quote = plainOfVerse.get(ref) ?? '';
    if (s.mapOf(translation) === null) { openComposer({ ref, quote }); return; }
    openComposer({ ref, quote, anchor: { translation, start: { ref, offset: 0 }, end: { ref, offset: quote.length }, quote } });
  }

  function focusVerse(ref) {
    text.current?.querySelector(`.num[data-v="${refVerse(ref)}"]`)?.focus({ preventScroll: true });
  }

  function saveComposer({ body, storyId, newStory }) {
    let study = storyId;
    if (newStory) study = s.commands.addStory(who, { name: newStory })?.objectId ?? '';
    s.commands.addNote(who, { ref: composer.ref, ...(composer.anchor ? { anchor: composer.anchor } : {}), body, ...(study ? { storyId: study } : {}) });
    setComposer(null);
    if (newStory && study) s.openStory(study);
  }

  function cancelComposer() {
    const ref = composer?.ref;
    setComposer(null);
    if (ref) focusVerse(ref);
  }

  function openNotes(ids) {
    const withCards = ids.filter((id) => carded.some((d) => d.note.id === id));
    const first = withCards[0] ?? ids[0];
    if (!first) return;
    setActive(first);
    const note = drawn.find((d) => d.note.id === first)?.note;
    if (note) s.pointAt(note);
    if (withCards.length && cards) {
      if (!margins) setSheet(withCards);
      requestAnimationFrame(() => document.querySelector(`.margin [data-note="${CSS.escape(withCards[0])}"]`)?.focus({ preventScroll: true }));
    }
  }

  function openWord(ref, span) {
    const root = text.current;
    const verse = root.querySelector(`.verse[data-ref="${ref}"]`);
    const range = spanRange(verse, span);
    const notes = range ? drawn.filter((d) => { const n = rangeOf(d, root, translation); return n && overlaps(n, range); }) : [];
    const wordText = (plainOfVerse.get(ref) ?? '').slice(span.start, span.end);
    const opened = { ref, span, text: wordText, notes: notes.map((d) => d.note.id), entries: null, at: PROVISIONAL, placed: false };
    setSheet([]);
    setWord(opened);
    Promise.all(span.codes.map(async (code) => ({ code, entry: await s.strongs.entry(code).catch(() => null) })))
      .then((entries) => setWord((w) => (w && w.ref === ref && w.span === span ? { ...w, entries: lexicalFirst(entries), placed: false } : w)));
  }

  function closeWord() {
    const ref = word?.ref;
    setWord(null);
    if (ref) focusVerse(ref);
  }

  // A verse number is an inline element acting as a button (a button's box
  // would let a line end between the number and its verse), so it takes
  // Enter and Space itself.
  const pressNumber = (e) => {
    if ((e.key === 'Enter' || e.key === ' ') && e.target.matches?.('.num') && !e.metaKey && !e.ctrlKey && !e.altKey) {
      e.preventDefault();
      e.target.click();
    }
  };

  const clickRef = useRef(null);
  clickRef.current = onClick;
  function onClick(e) {
    const fn = e.target.closest('.fn');
    const num = e.target.closest('.num');
    const bubble = e.target.closest('.bubble');
    if (fn) {
      const ref = fn.closest('[data-ref]').dataset.ref;
      const i = Number(fn.dataset.i);
      setFootnote((open) => (open && open.ref === ref && open.i === i ? null : { ref, i }));
      return;
    }
    if (num) { noteOnVerse(Number(num.dataset.v)); return; }
    if (bubble) { openNotes(bubbles.get(Number(bubble.dataset.v)) ?? []); return; }
    if (!document.getSelection()?.isCollapsed) return;
    const root = text.current;
    const verse = e.target.closest('.verse');
    if (wordStudy && verse) {
      const span = (words[String(refVerse(verse.dataset.ref))] ?? []).find((x) => {
        const range = spanRange(verse, x);
        return range && contains(range, e.clientX, e.clientY);
      });
      if (span) { openWord(verse.dataset.ref, span); return; }
    }
    const hit = drawn.filter((d) => {
      const range = rangeOf(d, root, translation);
      return range && [...range.getClientRects()].some((x) => e.clientX >= x.left && e.clientX <= x.right
        && e.clientY >= x.top && e.clientY <= x.bottom);
    });
    if (hit.length) openNotes(hit.map((d) => d.note.id));
  }

  // The cards, all in the right margin (the layout moves those on the left
  // side); in a sheet only those in the sheet show (the style sheet hides
  // the rest).
  const cardViews = cards ? carded.map((d) => html`<${NoteCard} key=${d.note.id} note=${d.note} quote=${quoteOf(d)}
      study=${studies.find((x) => x.id === d.note.storyId) ?? null} active=${active === d.note.id}
      inSheet=${sheet.includes(d.note.id)} onActive=${setActive} onGrow=${layOut}
      onUpdate=${(body) => s.commands.updateNote(who, d.note, body)}
      onDelete=${() => { s.commands.deleteNote(who, d.note); setSheet((ids) => ids.filter((id) => id !== d.note.id)); }} />`) : null;

  const target = r.verse && !verses.has(r.verse) ? r.verse : null;
  const bubbleKey = JSON.stringify([...bubbles].map(([v, ids]) => [v, ids.length]));
  // The same view while what the text shows stays the same: drawing the
  // reader again (a card hovered, the toolbar shown) leaves the verses be.
  const chapterText = useMemo(() => html`<${ChapterText} blocks=${blocks} footnote=${footnote}
    counts=${new Map([...bubbles].map(([v, ids]) => [v, ids.length]))} current=${r.verse} />`, [blocks, footnote, bubbleKey, r.verse]);

  const stripName = (() => {
    const from = new Set(strip.map((n) => n.anchor?.translation ?? 'kjv'));
    const only = from.size === 1 ? s.translations.value.find((t) => t.id === [...from][0]) : null;
    return only?.name ?? 'another version';
  })();

  return html`<div class="reader-grid" ref=${gridEl}>
    <aside class="margin left" aria-label="Margin notes, left"></aside>
    <article class="chapter" aria-labelledby="chapter-title" ref=${chapterEl}>
      <h1 id="chapter-title">${bookName} ${r.chapter}</h1>
      ${target ? html`<p class="notice" role="alert">Verse ${target} is not in this translation.</p>` : null}
      <div class="text" ref=${text} onClick=${(e) => clickRef.current(e)} onKeyDown=${pressNumber}>
        ${chapterText}
      </div>
      ${strip.length ? html`<details class="strip">
        <summary>${strip.length === 1 ? `1 note from ${stripName} has no matching verse here`
          : `${strip.length} notes from ${stripName} have no matching verse here`}</summary>
        ${strip.map((n) => {
          const [bk, ch, vs] = String(n.ref).split('.');
          const name = books.find((b) => b.id === bk)?.name ?? bk;
          return html`<div class="strip-row"><a href=${`#/stories/${n.storyId}`} aria-label=${`Open note ${n.body || n.anchor?.quote || ''}`}
            >${name} ${ch}:${vs}</a>${n.anchor?.quote ? html`<p class="quote">${n.anchor.quote}</p>` : null}${n.body ? html`<p>${n.body}</p>` : null}</div>`;
        })}
      </details>` : null}
      ${offer ? html`<div class=${`selection-tools${offer.touch ? ' touch' : ''}`} role="group" aria-label="Selected text"
          ref=${toolsEl} style=${offer.left === undefined ? null : { left: `${offer.left}px`, top: `${offer.top}px` }}
          onPointerDown=${(e) => e.preventDefault()} onMouseDown=${(e) => e.preventDefault()}>
        <button type="button" aria-label="Add note" title="Add note"
          onClick=${() => openComposer({ ref: offer.anchor.start.ref, anchor: offer.anchor, quote: offer.anchor.quote })}
          >${offer.touch ? 'Add Note' : html`<${NoteAddIcon} />`}</button>
        <button type="button" aria-label="Add to study" title="Add to study" onClick=${addToStudy}
          >${offer.touch ? 'Add to Study' : html`<${BookmarkIcon} />`}</button>
        ${s.search ? html`<button type="button" aria-label="Search for this" title="Search for this"
          onClick=${() => { setOffer(null); s.searchFor(searchable(offer.anchor.quote)); }}
          >${offer.touch ? 'Search' : html`<${SearchIcon} />`}</button>` : null}
      </div>` : null}
      ${composer ? html`<div class=${`composer${composerAt ? ' popover' : ' sheet'}${composerAt?.above ? ' above' : ''}`}
          role="dialog" aria-label="New note" ref=${composerEl} key=${composer.quote}
          style=${composerAt ? { left: `${composerAt.left}px`, top: `${composerAt.top}px`, '--arrow': `${composerAt.arrow}px` } : null}>
        <${NoteEditor} quote=${composer.quote} studies=${studies} current=${s.session.storyId.value}
          onSave=${saveComposer} onCancel=${cancelComposer} />
      </div>` : null}
      ${chooser ? html`<${StudyChooser} studies=${studies} left=${chooser.left} top=${chooser.top}
        onClose=${() => setChooser(null)}
        onPick=${(study) => { setChooser(null); clipInto(chooser.anchor, study); }}
        onCreate=${(name) => {
          const id = s.commands.addStory(who, { name })?.objectId;
          setChooser(null);
          if (!id) return;
          clipInto(chooser.anchor, { id, name });
          s.openStory(id);
        }} />` : null}
      ${clip ? html`<div class="toast" role="status">Added to ${clip.name} · <button type="button" class="btn-link"
        aria-label="Undo" onClick=${undoClip}>Undo</button></div>` : null}
      ${word && word.entries ? html`<${WordCard} key=${`${word.ref} ${word.span.start}`} word=${word.text} entries=${word.entries}
        at=${window.innerWidth < POPOVER ? null : word.at} credit=${s.strongs.credit} notes=${word.notes.length} cardRef=${wordEl}
        onClose=${closeWord}
        onSearch=${() => { const q = searchable(word.text); setWord(null); s.searchFor(q); }}
        onNotes=${() => { const ids = word.notes; setWord(null); openNotes(ids); }} />` : null}
    </article>
    <aside class=${`margin right${sheet.length ? ' sheet' : ''}`} aria-label="Margin notes">
      ${sheet.length ? html`<button type="button" class="sheet-close" aria-label="Close notes" title="Close notes"
        onClick=${() => { setSheet([]); setComposer(null); }}>Close</button>` : null}
      ${cardViews}
      <span class="page-foot" aria-hidden="true"></span>
    </aside>
  </div>`;
}
