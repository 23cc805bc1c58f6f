// Conversion of verse references between numberings. Every conversion goes
// through the KJV's numbering: a translation's versification map says, for
// each of its verses that differs, which KJV verses it stands for. A
// numbering is null (the KJV's), a parsed map, or undefined (unknown).
import { core } from './core.js';

export const BASE = 'kjv';

// The core's numbering of each map object, built once and freed with it.
const built = new WeakMap();
const freed = new FinalizationRegistry((numbering) => numbering.delete());

function coreNumbering(map) {
  if (map == null) return null;
  let numbering = built.get(map);
  if (!numbering) {
    numbering = new core.Numbering(JSON.stringify(map));
    built.set(map, numbering);
    freed.register(map, numbering);
  }
  return numbering;
}

// { toBase, fromBase } of a map; for null, both answer [ref].
export function numbering(map) {
  const n = coreNumbering(map);
  if (!n) return { toBase: (ref) => [ref], fromBase: (ref) => [ref] };
  return { toBase: (ref) => n.toBase(ref), fromBase: (ref) => n.fromBase(ref) };
}

// The refs in `to` of the verse `ref` in `from`: possibly none or several.
export function convert(ref, from, to) {
  return core.convert(ref, coreNumbering(from), coreNumbering(to));
}

// Where chapter `chapter` of `from` begins in `to`: { book, chapter } or,
// when it begins mid-chapter, { book, chapter, verse }.
export function convertChapter(book, chapter, from, to) {
  return core.convertChapter(book, chapter, coreNumbering(from), coreNumbering(to));
}

// A place { book, chapter, verse? } in `to`.
export function convertPlace(place, from, to) {
  return core.convertPlace(place, coreNumbering(from), coreNumbering(to));
}

// The translation whose numbering a note's ref is in.
export function translationOf(note) {
  return note?.anchor?.translation ?? BASE;
}

// The place to open in `to`: unchanged when either numbering is unknown.
export function placeIn(place, from, to) {
  if (from === undefined || to === undefined) return place;
  return convertPlace(place, from, to);
}
