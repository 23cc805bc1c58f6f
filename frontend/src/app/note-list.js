// What a list of notes shows beside each note: its verse's label, a link to
// the verse and the words it is on. Books are loaded lazily, once each, from
// the version being read, and kept as their verses' plain texts; a book that
// cannot be loaded (offline) leaves its notes unquoted. `loaded` changes
// when books arrive (at most once per `batchMs`, so a long list is not drawn
// again for every book), and a view that read it redraws.
import { signal } from '@preact/signals-core';

import { verseTexts } from '../bible.js';

// "1 note", "2 notes".
export const noteCount = (n) => `${n} ${n === 1 ? 'note' : 'notes'}`;

// Splits "john.3.16" into { book, chapter, verse }; null for no verse.
export function refParts(ref) {
  const m = /^([a-z0-9]+)\.(\d+)\.(\d+)$/.exec(String(ref ?? ''));
  return m ? { book: m[1], chapter: Number(m[2]), verse: Number(m[3]) } : null;
}

// `bible`: the loader (book(translation, id)); `translation`: the id of the
// version being read; `books`: its book list ({ id, name }).
export function createNoteList({ bible, translation, books = [], batchMs = 50 }) {
  const loaded = signal(0);
  const texts = new Map(); // book id -> chapters of { verse -> plain text }, or null when it failed
  const names = new Map(books.map((b) => [b.id, b.name]));
  let flush = null;

  function arrived(bookId, chapters) {
    texts.set(bookId, chapters);
    flush ??= setTimeout(() => {
      flush = null;
      loaded.value += 1;
    }, batchMs);
  }

  function need(bookId) {
    if (texts.has(bookId) || !bible || !names.has(bookId)) return;
    texts.set(bookId, undefined);
    Promise.resolve().then(() => bible.book(translation, bookId))
      .then((data) => arrived(bookId, verseTexts(data)), () => texts.set(bookId, null));
  }

  return {
    loaded,
    // "<book name> <chapter>:<verse>"; the book id when the list lacks it.
    label(place) {
      return place ? `${names.get(place.book) ?? place.book} ${place.chapter}:${place.verse}` : '';
    },
    // The verse's address in the version being read.
    href(place) {
      return place ? `#/${translation}/${place.book}/${place.chapter}/${place.verse}` : '';
    },
    // The anchor's quote, else the verse's text once its book has loaded.
    quote(note, place) {
      if (note?.anchor?.quote) return note.anchor.quote;
      if (!place) return '';
      loaded.value;
      need(place.book);
      return texts.get(place.book)?.[place.chapter - 1]?.get(place.verse) ?? '';
    },
  };
}

// The note list for these arguments: the one made last while they are the
// same, so a list opened again finds its books already read.
let kept = null;
export function noteListFor({ bible, translation, books }) {
  if (kept?.bible !== bible || kept.translation !== translation || kept.books !== books) {
    kept = { bible, translation, books, list: createNoteList({ bible, translation, books }) };
  }
  return kept.list;
}
