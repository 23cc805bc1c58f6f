// Which notes a chapter shows and on which of its verses. A note is filed
// by its own ref, in the numbering of the translation it was written in
// (the anchor's, else the KJV's); a chapter read in another numbering finds
// it by converting. Numberings are as versification.js takes them: null for
// the KJV's, a map, or undefined when unknown here.
import { BASE, convert, convertChapter, translationOf } from './../versification.js';

const verseOf = (ref) => Number(String(ref).split('.')[2]);
const chapterOf = (ref) => String(ref).split('.').slice(0, 2).join('.');
const unique = (list) => [...new Set(list)];

// The chapters whose notes could be drawn on `book`.`chapter` of a version
// numbered `here`: itself, and where known, the same verses in every other
// known numbering (`numberings`: the KJV's and every installed version's).
export function candidateChapters({ book, chapter, verses, here, numberings }) {
  const chapters = [`${book}.${chapter}`];
  if (here === undefined) return chapters;
  for (const other of unique([null, ...numberings])) {
    if (other === undefined || other === here) continue;
    for (const v of verses) {
      for (const ref of convert(`${book}.${chapter}.${v}`, here, other)) chapters.push(chapterOf(ref));
    }
  }
  return unique(chapters);
}

// The note's own refs: from its ref's verse to its anchor's end verse.
function ownRefs(note) {
  const [book, chapter] = String(note.ref).split('.');
  const first = verseOf(note.ref);
  const last = note.anchor?.end?.ref && chapterOf(note.anchor.end.ref) === `${book}.${chapter}`
    ? Math.max(first, verseOf(note.anchor.end.ref)) : first;
  const refs = [];
  for (let v = first; v <= last; v += 1) refs.push(`${book}.${chapter}.${v}`);
  return refs;
}

// Where `note` is drawn in this chapter: the refs of this chapter (converted
// into its numbering) it lies on; [] when it belongs here but has no verse
// to be drawn on (the strip); null when it belongs elsewhere.
// `mapOf(translation)` gives a version's numbering.
export function drawnRefs(note, { translation, book, chapter, verses, mapOf }) {
  const written = translationOf(note);
  const from = written === translation ? mapOf(translation) : mapOf(written);
  const here = mapOf(translation);
  const own = ownRefs(note);
  const known = written === translation || (from !== undefined && here !== undefined);
  const refs = known && written !== translation && from !== here
    ? unique(own.flatMap((ref) => convert(ref, from, here)))
    : own;
  const prefix = `${book}.${chapter}.`;
  const inside = refs.filter((ref) => ref.startsWith(prefix));
  if (inside.length) return known ? inside.filter((ref) => verses.has(verseOf(ref))) : [];
  if (refs.length) return null;
  const [ownBook, ownChapter] = String(note.ref).split('.');
  const lands = convertChapter(ownBook, Number(ownChapter), from, here);
  return lands.book === book && lands.chapter === chapter ? [] : null;
}

// The notes of a chapter: { drawn: [{ note, refs }] in the order of their
// first drawn verse, strip: [notes with no verse here] }.
export function notesHere({ notesOf, translation, book, chapter, verses, mapOf, installed }) {
  const here = mapOf(translation);
  const numberings = installed.map((id) => mapOf(id));
  if (!installed.includes(BASE)) numberings.push(null);
  const seen = new Map();
  for (const c of candidateChapters({ book, chapter, verses, here, numberings })) {
    for (const note of notesOf(c)) if (!seen.has(note.id)) seen.set(note.id, note);
  }
  const drawn = [];
  const strip = [];
  for (const note of seen.values()) {
    const refs = drawnRefs(note, { translation, book, chapter, verses, mapOf });
    if (refs === null) continue;
    if (refs.length) drawn.push({ note, refs });
    else strip.push(note);
  }
  drawn.sort((a, b) => verseOf(a.refs[0]) - verseOf(b.refs[0]));
  return { drawn, strip };
}
