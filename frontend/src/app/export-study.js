// "Export as Markdown": a study saved as a .md file named after it, each
// note under its reference with the words it is on (or its verse's text, in
// the translation the note was written in) and its body. The core writes
// the file, as it does for the command-line reader.
import { core } from '../core.js';
import { verseText } from '../bible.js';
import { translationOf } from '../versification.js';
import { refParts } from './note-list.js';

// The Markdown text of a study and the file name for it. `versions`: the
// installed translations ({ id, abbr, name, books }); `bible`: the loader.
export async function studyMarkdown({ queries, bible, versions }, who, story) {
  const books = new Map();
  const bookOf = (translation, id) => {
    const key = `${translation} ${id}`;
    if (!books.has(key)) books.set(key, Promise.resolve().then(() => bible.book(translation, id)).catch(() => null));
    return books.get(key);
  };
  const notes = await Promise.all(queries.notesForStory(who, story.id).map(async (note) => {
    const place = refParts(note.ref);
    if (!place) return { heading: '', quote: '', body: note.body ?? '' };
    const translation = translationOf(note);
    const version = versions.find((v) => v.id === translation);
    const bookName = version?.books?.find((b) => b.id === place.book)?.name ?? place.book;
    const heading = core.noteHeading(bookName, note.ref, note.anchor?.end?.ref ?? '',
      version?.abbr ?? translation.toUpperCase());
    let quote = note.anchor?.quote ?? '';
    if (!quote) {
      quote = verseText(await bookOf(translation, place.book), place.chapter, place.verse);
    }
    return { heading, quote, body: note.body ?? '' };
  }));
  return { name: core.exportFileName(story.name), text: core.studyMarkdown(JSON.stringify({ name: story.name, notes })) };
}

// Saves the study's file through the browser's download.
export async function exportStudy(shell, story) {
  const { name, text } = await studyMarkdown({ queries: shell.queries, bible: shell.bible, versions: shell.translations.peek() },
    shell.identity.peek(), story);
  const url = URL.createObjectURL(new Blob([text], { type: 'text/markdown;charset=utf-8' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
