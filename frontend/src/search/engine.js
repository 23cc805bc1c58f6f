// The search engine over a translation's verses and the reader's notes,
// running in the WebAssembly core. Results are plain data.
import { loadCore } from '../core.js';

const core = await loadCore();
const utf8 = new TextEncoder();

// An engine with index, indexNotes, snapshot, stats and search.
export function createEngine() {
  const engine = new core.SearchEngine();
  return {
    // Replaces the Bible index; answers true when `saved` (an earlier
    // snapshot text) was used, false when the index was built.
    // Large texts cross as UTF-8 bytes.
    index: (translationId, books, saved) =>
      engine.index(
        String(translationId),
        utf8.encode(JSON.stringify(books)),
        typeof saved === 'string' ? utf8.encode(saved) : null,
      ),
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
