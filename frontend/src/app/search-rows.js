// What the search pane shows of a search result, worked out without a page:
// the text cut into marked runs, the rows the keyboard walks through, and
// the words of the counts.

// `text` cut into runs { text, hit } by [start, end) marks, which may come
// in any order or overlap, so that a match shows as marked text and never
// as markup.
export function runs(text, marks = []) {
  const out = [];
  let at = 0;
  for (const [start, end] of [...marks].sort((a, b) => a[0] - b[0])) {
    if (start > at) out.push({ text: text.slice(at, start), hit: false });
    if (end > start) {
      const from = Math.max(start, at);
      if (end > from) out.push({ text: text.slice(from, end), hit: true });
    }
    at = Math.max(at, end);
  }
  if (at < text.length) out.push({ text: text.slice(at), hit: false });
  return out;
}

// "John 3", "John 3:16", "John 3:16-18".
export function referenceLabel(reference) {
  const { book, chapter, verse, endVerse } = reference;
  return `${book} ${chapter}${verse ? `:${verse}` : ''}${verse && endVerse ? `-${endVerse}` : ''}`;
}

// The rows of a result in the order the keyboard walks them: the reference,
// the notes, then the verses. `placeOf` (note result) answers the place a
// note's verse has in the version being read, or null for a note on no
// verse; `hrefOf` (place) its address. In canonical order the first verse of
// each book carries the book's name as `head`.
export function rowsOf(result, { sort = 'canonical', placeOf, hrefOf }) {
  if (!result) return [];
  const rows = [];
  const ref = result.reference;
  if (ref) {
    const place = { book: ref.bookId, chapter: ref.chapter, verse: ref.verse ?? null };
    rows.push({ kind: 'reference', key: 'reference', label: referenceLabel(ref), href: hrefOf(place) });
  }
  for (const note of result.notes ?? []) {
    const place = placeOf(note);
    rows.push({ kind: 'note', key: `note ${note.id}`, note, href: place ? hrefOf(place) : null });
  }
  let book = null;
  for (const verse of result.results ?? []) {
    const head = sort === 'canonical' && verse.bookId !== book ? verse.book : null;
    book = verse.bookId;
    rows.push({
      kind: 'verse', key: verse.ref, verse, head,
      href: hrefOf({ book: verse.bookId, chapter: verse.chapter, verse: verse.verse }),
    });
  }
  return rows;
}

const counted = (n, one, many) => `${n} ${n === 1 ? one : many}`;

// "1 verse", "12 verses".
export const verseCount = (total) => counted(total, 'verse', 'verses');

// What a finished list says at its end: nothing while more exist or when
// nothing was found.
export function endLabel(loaded, total) {
  if (!loaded || loaded < total) return '';
  return total === 1 ? '1 result' : `All ${total} results`;
}

// What a page brought, for screen readers.
export const addedLabel = (n) => counted(n, 'more result', 'more results');

// What a recent search found: its scope's book name, else its total.
export function recentLabel(entry) {
  if (entry.scope) return entry.scope;
  if (typeof entry.total !== 'number') return '';
  return counted(entry.total, 'result', 'results');
}

// The row the arrow keys go to from `active` (−1 for none) among `count`
// rows, wrapping at both ends. Arrow Up with no row active goes to the last.
export function nextActive(active, count, key) {
  if (!count) return -1;
  if (key === 'ArrowDown') return active < 0 ? 0 : (active + 1) % count;
  return active < 0 ? count - 1 : (active - 1 + count) % count;
}
