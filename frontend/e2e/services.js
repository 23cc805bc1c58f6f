// Stand-ins for the services the app shell is given, for the browser tests
// only: a Bible of four short books in two versions, and a state store of
// identities, addons and studies behind a signal, as the real one is.
import { signal } from '@preact/signals-core';

const BOOKS = [
  { id: 'gen', name: 'Genesis', chapters: 3 },
  { id: 'exod', name: 'Exodus', chapters: 2 },
  { id: '1macc', name: '1 Maccabees', chapters: 16 },
  { id: 'john', name: 'John', chapters: 3 },
  { id: 'rev', name: 'Revelation', chapters: 2 },
];

const WORDS = ('In the beginning was the Word and the Word was with God and the Word was God the same was in '
  + 'the beginning with God all things were made by him and without him was not any thing made that was made').split(' ');

function verseText(book, chapter, verse) {
  const n = 18 + ((verse * 7 + chapter * 3) % 30);
  const words = Array.from({ length: n }, (_, i) => WORDS[(i + verse + chapter) % WORDS.length]);
  return `${book} ${chapter}:${verse} ${words.join(' ')}.`;
}

function bookData(translation, b) {
  return {
    id: b.id,
    name: b.name,
    chapters: Array.from({ length: b.chapters }, (_, c) => [
      { h: `${b.name.toUpperCase()} ${c + 1}`, d: true },
      ...Array.from({ length: 40 }, (_, v) => ({
        v: v + 1, html: `<i>${translation}</i> ${verseText(b.name, c + 1, v + 1)}`, ...(v % 6 === 0 ? { p: true } : {}),
      })),
    ]),
  };
}

const VERSIONS = {
  kjv: { id: 'kjv', type: 'translation', name: 'King James Version', abbr: 'KJV', books: BOOKS },
  // Numbered by a map: its John 1:2 is the KJV's John 1:3.
  web: {
    id: 'web', type: 'translation', name: 'World English Bible', abbr: 'WEB', books: BOOKS,
    versificationMap: 'versification.json', verseMap: { base: 'kjv', toBase: { 'john.1.2': ['john.1.3'], 'john.1.3': ['john.1.2'] } },
  },
};

// A Bible service over the books above. `update` waits until the test
// settles it through `finishUpdate`.
export function createStandBible() {
  const calls = { book: [], update: 0 };
  let pendingUpdate = null;
  return {
    calls,
    async translations(addons) {
      return addons.map((a) => (VERSIONS[a.id] ? { ...a, ...VERSIONS[a.id] } : { ...a, books: [], missing: true }));
    },
    async book(translation, bookId) {
      calls.book.push(`${translation}/${bookId}`);
      const b = BOOKS.find((x) => x.id === bookId);
      if (!VERSIONS[translation] || !b) throw new Error(`${translation} is not on this device`);
      return bookData(translation, b);
    },
    update(addons, onProgress) {
      calls.update++;
      return new Promise((resolve) => {
        pendingUpdate = { addons, onProgress, resolve };
      });
    },
    progress(id, done, total) { pendingUpdate.onProgress(id, done, total); },
    finishUpdate(result) { pendingUpdate.resolve({ switched: [], updated: [], failed: [], unreached: [], ...result }); },
  };
}

// Identities, addons and studies in memory; every change moves a signal
// that every query reads.
export function createStandState({ identities = [] } = {}) {
  const changed = signal(0);
  const db = { identities: [...identities], addons: {}, stories: {} };
  const log = [];
  const touch = () => { changed.value++; };
  const queries = {
    allIdentities: () => (changed.value, db.identities),
    installedAddons: (who, type) => (changed.value, (db.addons[who.id] ?? []).filter((a) => !type || a.type === type)),
    defaultStory: (who) => (changed.value, (db.stories[who.id] ?? [])[0] ?? null),
    findStory: (who, id) => (changed.value, (db.stories[who.id] ?? []).find((s) => s.id === id) ?? null),
    notesForStory: () => (changed.value, []),
  };
  const commands = {
    log,
    async restoreFromLocal() {
      if (!db.identities.length) {
        const who = { id: 'me', name: 'My Account' };
        db.identities.push(who);
        log.push('identities.create');
        commands.installAddon(who, VERSIONS.kjv, 'bible/kjv/addon.json');
        commands.ensureDefaultStory(who);
      }
      touch();
    },
    installAddon(who, manifest, url) {
      (db.addons[who.id] ??= []).push({ id: manifest.id, type: manifest.type, name: manifest.name, abbr: manifest.abbr, url });
      log.push(`addons.install ${manifest.id}`);
      touch();
    },
    ensureDefaultStory(who) {
      if ((db.stories[who.id] ?? []).length) return db.stories[who.id][0];
      const story = { id: `notes-${who.id}`, name: 'My notes' };
      (db.stories[who.id] ??= []).push(story);
      log.push('stories.create');
      touch();
      return story;
    },
  };
  return { queries, commands };
}

// A sync engine that records what the shell asks of it; its status follows
// `state`, and the hooks the shell sets are left on it.
export function createStandSync() {
  const state = signal('off');
  const calls = { syncNow: [], pulls: [], stops: 0 };
  return {
    state,
    calls,
    onAdopt: null,
    steady: null,
    settings: () => null,
    status: () => ({ state: state.value, lastSyncedAt: null, error: '', reason: '' }),
    async syncNow(who) {
      calls.syncNow.push(who.id);
      return { pulled: false, pushed: false };
    },
    pullWhileOpen(current) {
      return {
        pull: (options) => calls.pulls.push([current()?.id ?? null, options?.now === true]),
        stop: () => { calls.stops++; },
      };
    },
  };
}
