// The reading history: the chapters this device looked at and the searches
// it ran, newest first, under one localStorage key of its own. Local only:
// a view per navigation means nothing on another device. The list is read
// from storage once and then held in memory, so a storage that refuses to
// write still gives the running page its own history.

import { platformStorage } from './app/device.js';

export const HISTORY_KEY = 'tovanelbooks.history';
export const LIMIT = 200;
export const TITLE = 120;
export const QUERY = 200;
export const SCOPE = 32;
export const SORTS = ['canonical', 'relevance'];
const ID = 32;
const DAY = 86400000;

const text = (v, max) => (typeof v === 'string' ? v.slice(0, max) : '');
const integer = (v) => {
  const n = typeof v === 'number' ? v : Number.parseInt(v, 10);
  return Number.isSafeInteger(n) ? n : null;
};

export const normaliseQuery = (q) => text(q, 400).trim().replace(/\s+/g, ' ').slice(0, QUERY);

function viewEntry(at, translation, book, chapter, verse, title) {
  return {
    kind: 'view',
    at,
    translation: text(translation, ID),
    book: text(book, ID),
    chapter: integer(chapter) ?? 0,
    verse: integer(verse),
    title: text(title, TITLE),
  };
}

function searchEntry(at, query, scope, sort, total) {
  return {
    kind: 'search',
    at,
    query: normaliseQuery(query),
    scope: typeof scope === 'string' ? scope.slice(0, SCOPE) : null,
    sort: SORTS.includes(sort) ? sort : 'canonical',
    total: typeof total === 'number' && Number.isFinite(total) ? total : null,
  };
}

function valid(e) {
  if (!Number.isFinite(e.at)) return false;
  if (e.kind === 'view') return e.translation !== '' && e.book !== '' && e.chapter >= 1;
  return e.kind === 'search' && e.query !== '';
}

const identity = (e) => (e.kind === 'view'
  ? `view ${e.translation}.${e.book}.${e.chapter}`
  : `search ${e.query.toLowerCase()}`);

// Rebuilds a stored entry through the same limits as a new one, so junk or
// another build's entries under the key never reach the screen.
function revive(e) {
  if (e === null || typeof e !== 'object') return null;
  if (e.kind === 'view') return viewEntry(e.at, e.translation, e.book, e.chapter, e.verse, e.title);
  if (e.kind === 'search') return searchEntry(e.at, e.query, e.scope, e.sort, e.total);
  return null;
}

const dayOf = (t) => {
  const d = new Date(t);
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
};

export function createHistory({ storage = platformStorage(), now = Date.now, limit = LIMIT } = {}) {
  let list = null;

  function entries() {
    if (list) return list;
    list = [];
    try {
      const stored = JSON.parse(storage.getItem(HISTORY_KEY) ?? '[]');
      if (Array.isArray(stored)) list = stored.map(revive).filter((e) => e && valid(e)).slice(0, limit);
    } catch {
      // unreadable storage reads as an empty history
    }
    return list;
  }

  function save() {
    try {
      storage.setItem(HISTORY_KEY, JSON.stringify(list));
    } catch {
      // the history goes on in memory
    }
  }

  function record(entry) {
    if (!valid(entry)) return null;
    const id = identity(entry);
    list = [entry, ...entries().filter((e) => identity(e) !== id)].slice(0, limit);
    save();
    return entry;
  }

  const first = (kind) => (n = limit) => entries().filter((e) => !kind || e.kind === kind).slice(0, n);

  return {
    recordView: (translation, book, chapter, verse = null, title = '') =>
      record(viewEntry(now(), translation, book, chapter, verse, title)),
    recordSearch: (query, scope = null, sort = 'canonical', total = null) =>
      record(searchEntry(now(), query, scope, sort, total)),
    views: first('view'),
    searches: first('search'),
    all: first(null),
    byDay() {
      const t = now();
      const today = dayOf(t);
      const yesterday = dayOf(t - DAY);
      const year = new Date(t).getFullYear();
      const groups = [];
      for (const e of entries()) {
        const day = dayOf(e.at);
        let group = groups[groups.length - 1];
        if (!group || group.day !== day) {
          const d = new Date(e.at);
          let label;
          if (day === today) label = 'Today';
          else if (day === yesterday) label = 'Yesterday';
          else {
            label = d.toLocaleDateString(undefined, {
              month: 'long',
              day: 'numeric',
              ...(d.getFullYear() === year ? {} : { year: 'numeric' }),
            });
          }
          group = { day, label, entries: [] };
          groups.push(group);
        }
        group.entries.push(e);
      }
      return groups;
    },
    clear() {
      list = [];
      try {
        storage.removeItem(HISTORY_KEY);
      } catch {
        // nothing stored to remove
      }
    },
  };
}
