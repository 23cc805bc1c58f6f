// Scripture references typed into the search box, against a translation's
// book list [{ id, name, aliases, chapters }].
import { core } from '../core.js';

// The lookup table is built once per book list and kept while the list is
// the one in use.
let cached = { books: null, table: null };

function tableOf(books) {
  if (cached.books !== books) {
    cached.table?.delete();
    cached = { books, table: new core.SearchBooks(JSON.stringify(books.map(row))) };
  }
  return cached.table;
}

const row = (b) => ({ id: b.id, name: b.name, aliases: b.aliases ?? [], chapters: chapterCount(b.chapters) });
const chapterCount = (c) => (Array.isArray(c) ? c.length : Number(c) || 0);

// The book that `text` names exactly (ignoring case, spaces and dots), or undefined.
export function findBook(text, books) {
  const i = tableOf(books).findBook(String(text));
  return i < 0 ? undefined : books[i];
}

// { bookId, book, chapter, verse?, endVerse? } for a query that is one reference, or null.
export const parseReference = (query, books) => JSON.parse(tableOf(books).parseReference(String(query)));

// { reference, rest }: a leading reference and the words after it.
export const splitReference = (query, books) => JSON.parse(tableOf(books).splitReference(String(query)));
