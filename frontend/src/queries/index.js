// Every read of the folded state. Each query reads the store's revision
// first, so a view that calls it re-renders after any change, and computes
// its answer afresh from the core.
// Names compare by the reader's locale at base strength: letters that
// differ only in case or accent are equal, and equal names keep their order.
// The core answers as a view of its memory, decoded at once.
const decoder = new TextDecoder();
const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
const SORT_BY_NAME = (a, b) => collator.compare(String(a.name ?? ''), String(b.name ?? ''));

// Order keys by character codes (never by locale), then ids.
export const SORT_BY_ORDER = (a, b) => {
  const x = String(a.order ?? ''), y = String(b.order ?? '');
  if (x !== y) return x < y ? -1 : 1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
};

// An identity is given as its record or its id.
export const idOf = (identity) => (typeof identity === 'string' ? identity : identity?.id ?? '');

// The queries that answer a list; the others answer one record or null.
// The frame is drawn before the core has loaded: until the store is open,
// each query answers what it answers on a store that holds nothing.
export const LISTS = new Set(['allIdentities', 'installedAddons', 'allStories', 'notesForChapter', 'notesForStory']);

export class Queries {
  constructor(state) {
    this.state = state;
  }

  #ask(name, ...args) {
    this.state.revision.value;
    if (!this.state.isOpen()) return LISTS.has(name) ? [] : null;
    return JSON.parse(decoder.decode(this.state.core.query(name, JSON.stringify(args))));
  }

  allIdentities() { return this.#ask('allIdentities'); }
  installedAddons(identity, type) { return this.#ask('installedAddons', idOf(identity), type ?? null).sort(SORT_BY_NAME); }
  findAddon(identity, id) { return this.#ask('findAddon', idOf(identity), id); }
  isInstalled(identity, id) { return this.findAddon(identity, id) !== null; }
  allStories(identity) { return this.#ask('allStories', idOf(identity)).sort(SORT_BY_NAME); }
  findStory(identity, id) { return this.#ask('findStory', idOf(identity), id); }
  findNote(identity, id) { return this.#ask('findNote', idOf(identity), id); }
  notesForChapter(identity, chapter) { return this.#ask('notesForChapter', idOf(identity), chapter); }
  defaultStory(identity) { return this.#ask('defaultStory', idOf(identity)); }
  // Where a study's notes go when it is deleted; null when none is left.
  defaultStoryWithout(identity, storyId) { return this.#ask('defaultStoryWithout', idOf(identity), storyId); }
  notesForStory(identity, storyId) { return this.#ask('notesForStory', idOf(identity), storyId ?? ''); }
  storyToShare(identity, storyId) { return this.#ask('storyToShare', idOf(identity), storyId); }

  eventsToFile(identity) {
    this.state.revision.value;
    return decoder.decode(this.state.core.eventsToFile(idOf(identity)));
  }

  eventsToCarry(from, into) {
    this.state.revision.value;
    return this.state.core.eventsToCarry(idOf(from), idOf(into));
  }
}
