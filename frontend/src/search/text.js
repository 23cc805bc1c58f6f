// Words for search: the normalisation, tokens, the stemmer, modern-word
// expansion and the bounded edit distance, as the WebAssembly core computes
// them for the index.
import { core } from '../core.js';

// The normalised form of one word ("Lord's" → "lord").
export const normalize = (word) => core.searchNormalize(String(word));

// The words of `text`: [{ w, s, e }], offsets in UTF-16 code units.
export const tokenize = (text) => JSON.parse(core.searchTokenize(String(text)));

// A stem function over `vocabulary` (iterable of normalised words), its memo
// seeded with `known` [word, stem] pairs.
export function createStemmer(vocabulary, known = []) {
  const stemmer = new core.SearchStemmer(JSON.stringify([...vocabulary]), JSON.stringify([...known]));
  return (word) => stemmer.stem(String(word));
}

// The older forms a modern query word also stands for ("you" → thou, thee, ye).
export const expand = (word) => JSON.parse(core.searchExpand(String(word)));

// Optimal string alignment distance, or Infinity beyond `max`.
export const distance = (a, b, max) => core.searchDistance(String(a), String(b), max);

// Typos allowed in a word: 0 under 4 characters, 1 under 8, else 2.
export const editBudget = (word) => core.searchEditBudget(String(word));
