// The search engine over a translation's verses and the reader's notes,
// running in the WebAssembly core. Results are plain data.
import { core } from '../core.js';
const utf8 = new TextEncoder();

// An engine with index, indexNotes, snapshot, stats and search.
export function createEngine() {
  const engine = new core.SearchEngine();
  return {
    // Replaces the Bible index; answers true when `saved` (an earlier
    // snapshot text) was used, false when the index was built.
    // Large texts cross as UTF-8 bytes.
    index: (translationId, books, saved) => {
      const { table, shape, text } = pack(books);
      return engine.index(String(translationId), table, shape, text, typeof saved === 'string' ? utf8.encode(saved) : null);
    },
    // Replaces the notes index: [{ id, ref, body, quote, storyName }].
    indexNotes: (items) => engine.indexNotes(JSON.stringify(items ?? [])),
    // The saved-index text, or null before the first index.
    snapshot: () => engine.snapshot(),
    // { docs, terms, words }.
    stats: () => JSON.parse(engine.stats()),
    // { reference, scope, total, results, notes }; options { limit, offset, sort }.
    search: (query, options = {}) => JSON.parse(engine.search(String(query ?? ''), JSON.stringify(options ?? {}))),
  };
}

const isObject = (x) => x !== null && typeof x === 'object' && !Array.isArray(x);

// The books [{ id, name, aliases, chapters: [[item, ...], ...] }] in the
// three parts the engine reads without a large JSON text: the table
// [{ id, name, aliases }] as JSON; the shape (per book its number of
// chapters, per chapter its number of verses, per verse its number and the
// UTF-16 length of its markup); and the markup of every verse, one after
// another, encoded once. Verses are the items with an integer `v`; a lone
// surrogate in markup becomes U+FFFD, as encoding it alone would make it,
// so that no pair forms across two verses. A chapter list that is not a
// list is counted -1, and a book that is not an object stays as it is in
// the table, so that the engine refuses both.
function pack(books) {
  const empty = { shape: new Int32Array(0), text: new Uint8Array(0) };
  if (!Array.isArray(books)) return { table: JSON.stringify(books ?? null), ...empty };
  const table = [];
  const shape = [];
  const markup = [];
  for (const book of books) {
    if (!isObject(book)) {
      table.push(null);
      continue;
    }
    table.push({ id: book.id, name: book.name, aliases: book.aliases });
    if (!Array.isArray(book.chapters)) {
      shape.push(-1);
      continue;
    }
    shape.push(book.chapters.length);
    for (const chapter of book.chapters) {
      if (!Array.isArray(chapter)) {
        shape.push(-1);
        continue;
      }
      const at = shape.push(0) - 1;
      for (const item of chapter) {
        if (!isObject(item) || !Number.isInteger(item.v)) continue;
        const html = typeof item.html === 'string' ? item.html.toWellFormed() : '';
        shape[at] += 1;
        shape.push(item.v, html.length);
        markup.push(html);
      }
    }
  }
  return { table: JSON.stringify(table), shape: Int32Array.from(shape), text: utf8.encode(markup.join('')) };
}
