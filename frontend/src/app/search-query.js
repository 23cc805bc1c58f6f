// What the search pane asks the search service for: the query without its
// book, the phrase picked in the reader, and the reader's notes as the
// search indexes them.

const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// `query` without the book it was limited to: the first whole-word
// occurrence, ignoring case, of the book's name or an alias, with an
// optional "in " before it and an optional "." after it, followed by white
// space or the end. White space is then tidied.
export function withoutScope(query, book) {
  const names = [book.name, ...(book.aliases ?? [])].filter(Boolean)
    .sort((a, b) => b.length - a.length).map(escape);
  if (!names.length) return query;
  const pattern = new RegExp(`(?<![\\p{L}\\p{N}])(?:in\\s+)?(?:${names.join('|')})\\.?(?=\\s|$)`, 'iu');
  return query.replace(pattern, ' ').replace(/\s+/g, ' ').trim();
}

// The text picked in the reader, and when it has more than three words the
// same text as a phrase, to search first.
export function seekPhrase(text) {
  const words = text.split(' ').filter(Boolean);
  return words.length > 3 ? `"${text}"` : null;
}

// Every note of every study, as the search indexes them.
export function noteItems(stories, notesOf) {
  const items = [];
  for (const story of stories) {
    for (const note of notesOf(story)) {
      items.push({
        id: note.id,
        ref: note.ref ?? '',
        body: note.body ?? '',
        quote: note.anchor?.quote ?? '',
        storyName: story.name ?? '',
      });
    }
  }
  return items;
}
