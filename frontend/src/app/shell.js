// The state behind the top-level view and the boot sequence that fills it:
// the router, the chosen identity, the chapter being read, the reading
// history and the pane layout, with the acts the views call. Everything the
// view draws is a signal here, so it redraws when what it read changes. The
// address's one-time links, the steady reading place, the theme and the
// app's keys are modules of their own beside it.
import { batch, computed, effect, signal } from '@preact/signals-core';

import { createHistory } from '../history.js';
import { adopt as adoptIdentity, chooseIdentity, restoreLocal } from '../state/boot.js';
import { placeIn, translationOf } from '../versification.js';
import { takeBucketLink, takeSetup, takeSignin } from './address.js';
import { createDevice } from './device.js';
import { appKeys } from './keys.js';
import { followKeyboard } from './keyboard.js';
import { LEGACY_STORY, neighbours, paneLayout, RECENT, settlePlace, SETTLE, THEMES } from './layout.js';
import { createRouter } from './router.js';
import { createSearchPane } from './search-pane.js';
import { followSharedLink } from './shared-link.js';
import { createSteadyPlace } from './steady-place.js';
import { applyTheme } from './theme.js';
import { createUpdates } from './updates.js';

export const platformTimers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (id) => clearTimeout(id),
};

const SYNC_WORDS = { off: 'sync off', idle: 'in sync', syncing: 'syncing', error: 'sync error' };
export const syncWord = (state) => SYNC_WORDS[state] ?? SYNC_WORDS.off;

export function createShell({
  bible = null, commands = null, queries = null, sync = null, strongs = null, passphrase = null, search = null,
  timers = platformTimers, window: win = globalThis.window, onReady = null, onFirstChapter = null,
  // The id of the identity read; the entry may hold it to know who that is.
  reading: identityId = signal(null),
} = {}) {
  const doc = win.document;
  const device = createDevice();
  const history = createHistory();
  const stops = [];
  const listen = (target, type, fn, options) => {
    target.addEventListener(type, fn, options);
    stops.push(() => target.removeEventListener(type, fn, options));
  };

  const session = {
    storyId: signal(null),
    shared: signal(null),
    importing: signal(false),
    historyAt: signal(0),
    signin: signal(null),
  };
  const ready = signal(false);
  const translations = signal([]);
  const book = signal(null);
  const error = signal('');
  const searchOpen = signal(false);
  const focusNoteId = signal(null);
  const activeNoteId = signal(null);
  const panes = device.get('panes', {});
  const widths = signal({
    ...(Number.isFinite(panes.search) ? { search: panes.search } : {}),
    ...(Number.isFinite(panes.story) ? { story: panes.story } : {}),
  });
  const viewport = signal(win.innerWidth);
  // The Bible pane's content width, as its container queries see it; 0
  // until it is first laid out.
  const paneWidth = signal(0);
  const notesHidden = signal(device.get('notesHidden', false) === true);
  const redLetters = signal(device.get('red', true) !== false);
  const storedTheme = device.get('theme');
  const theme = signal(THEMES.includes(storedTheme) ? storedTheme : 'system');
  const strongsReady = signal(false);
  const handoffError = signal('');

  // Boot steps 1 to 3: one-time links leave the address before the router
  // reads it; the setup fragment carries storage credentials.
  const setup = takeSetup(win);
  session.signin.value = takeSignin(win);
  // A fragment navigation fires popstate before hashchange; both are heard
  // here before the router hears them.
  const laterSignin = () => {
    const signin = takeSignin(win);
    if (signin) session.signin.value = signin;
  };
  listen(win, 'popstate', laterSignin);
  listen(win, 'hashchange', laterSignin);
  const bucketLink = takeBucketLink(win);

  // The router, from the address; a bucket link opens the storage page.
  const router = createRouter({ device, window: win });
  stops.push(() => router.stop());
  const route = router.signal;
  if (bucketLink) router.settings('storage');
  // The book read first is read from the device while the core loads.
  bible?.warm(route.peek().translation, route.peek().book);

  const identity = computed(() => {
    const id = identityId.value;
    return (id && queries?.allIdentities().find((i) => i.id === id)) || null;
  });
  const reading = computed(() => ['read', 'story', 'shared'].includes(route.value.page));
  const split = computed(() => ['story', 'shared'].includes(route.value.page) && !notesHidden.value);
  const layout = computed(() => paneLayout({
    viewport: viewport.value, widths: widths.value, searchOpen: searchOpen.value, split: split.value,
  }));
  const version = computed(() => translations.value.find((t) => t.id === route.value.translation) ?? null);
  const books = computed(() => version.value?.books ?? []);
  const place = computed(() => neighbours(books.value, route.value.book, route.value.chapter));
  const chapterItems = computed(() => {
    const b = book.value;
    const r = route.value;
    if (!b || b.translation !== r.translation || b.book !== r.book) return null;
    return b.data?.chapters?.[r.chapter - 1] ?? null;
  });
  const defaultStory = computed(() => (identity.value && queries ? queries.defaultStory(identity.value) : null));
  const storyKey = computed(() => {
    const r = route.value;
    if (r.page === 'shared') return session.shared.value ? session.shared.value.id : null;
    if (r.storyId && r.storyId !== LEGACY_STORY) return r.storyId;
    return defaultStory.value?.id ?? null;
  });
  const story = computed(() => (identity.value && storyKey.value && queries
    ? queries.findStory(identity.value, storyKey.value) : null));
  const syncState = computed(() => (identity.value && sync?.status ? sync.status(identity.value).state : 'off'));
  const wordStudy = computed(() => strongsReady.value && !!identity.value && !!strongs
    && strongs.isInstalled(identity.value) && strongs.coversTranslation(route.value.translation));
  const recentViews = computed(() => {
    session.historyAt.value;
    const installed = new Map(translations.value.filter((t) => !t.missing).map((t) => [t.id, t]));
    return history.views()
      .filter((v) => installed.has(v.translation))
      .slice(0, RECENT)
      .map((v) => ({ ...v, abbr: installed.get(v.translation).abbr ?? installed.get(v.translation).name }));
  });

  const steadyPlace = createSteadyPlace({ window: win });
  stops.push(() => steadyPlace.stop());
  const { hold: holdPlace, steady, afterRedraw } = steadyPlace;

  // The identity's translation addons, as a key: the versions are listed
  // again when it changes, and a list that answers late for an older key is
  // dropped.
  let translationKey = null;
  function addonKey(who) {
    if (!who || !queries) return '';
    return JSON.stringify(queries.installedAddons(who, 'translation').map((a) => [a.id, a.url, a.version]));
  }
  function refreshTranslations(addons) {
    const key = translationKey;
    return bible.translations(addons).then((list) => {
      if (key === translationKey) translations.value = list;
    }, () => { error.value = 'Could not load the Bible.'; });
  }

  // Lists the identity's versions again (after a download brought a
  // missing one onto the device, or an update switched one).
  const refreshVersions = () => identity.peek() && queries
    && refreshTranslations(queries.installedAddons(identity.peek(), 'translation'));

  const updates = createUpdates({
    bible,
    strongs,
    addons: () => (identity.peek() && queries ? queries.installedAddons(identity.peek()) : []),
    identity: () => identity.peek(),
    refresh: refreshVersions,
    timers,
  });
  stops.push(() => updates.stop());
  const updateVersions = () => updates.run().catch(() => null);

  // The search pane's first state, and the watches.
  const storedSearch = device.get('search', {});
  searchOpen.value = !!search && (route.peek().search !== null
    || (storedSearch.open === true && !layout.peek().searchOverlay && route.peek().page !== 'shared' && !setup));

  const searchPane = search ? createSearchPane({
    search, queries, device, history, timers, session, identity, translation: version, open: searchOpen,
    linked: computed(() => route.value.search),
  }) : null;
  if (searchPane) stops.push(() => searchPane.stop());

  let recordTimer = null;
  let lastViewport = null;
  let lastLayout = null;
  let lastNotices = false;
  const noticesShown = computed(() => !!handoffError.value
    || Object.values(updates.updating.value).some((p) => p.total > 0));
  const intoChapter = () => (doc.querySelector('.bible-pane')?.scrollTop ?? 0) > 0 || win.scrollY > 0;
  const viewKey = computed(() => {
    const r = route.value;
    return `${reading.value} ${r.translation} ${r.book} ${r.chapter} ${r.verse}`;
  });
  const chapterKey = computed(() => `${route.value.book} ${route.value.chapter}`);
  const page = computed(() => route.value.page);
  const watches = [
    // The versions of the identity's translation addons.
    effect(() => {
      const who = identity.value;
      const key = addonKey(who);
      if (key === translationKey) return;
      translationKey = key;
      if (!who || !bible) { translations.value = []; return; }
      refreshTranslations(queries.installedAddons(who, 'translation'));
    }),
    // Settling the place in what the versions hold.
    effect(() => {
      if (!reading.value) return;
      const fix = settlePlace(route.value, translations.value);
      if (fix && Object.keys(fix).length) router.replace(fix);
    }),
    // Loading the book being read.
    effect(() => {
      const { translation, book: bookId } = route.value;
      const v = version.value;
      error.value = '';
      if (!v || v.missing) {
        book.value = null;
        if (v) error.value = 'missing';
        return;
      }
      if (book.peek()?.translation === translation && book.peek()?.book === bookId) return;
      bible.book(translation, bookId).then((data) => {
        const now = route.peek();
        if (now.translation === translation && now.book === bookId) book.value = { translation, book: bookId, data };
      }, () => {
        const now = route.peek();
        if (now.translation !== translation || now.book !== bookId) return;
        book.value = null;
        error.value = win.navigator.onLine === false ? 'This book is not available offline.' : 'Chapter not found.';
      });
    }),
    // A chapter that is not in the loaded book.
    effect(() => {
      const b = book.value;
      const r = route.value;
      if (b && b.translation === r.translation && b.book === r.book && !chapterItems.value) error.value = 'Chapter not found.';
    }),
    // Recording a view once the place has held still.
    effect(() => {
      viewKey.value;
      const r = route.peek();
      const items = chapterItems.value;
      const title = `${books.value.find((b) => b.id === r.book)?.name ?? r.book} ${r.chapter}`;
      if (recordTimer !== null) timers.clear(recordTimer);
      recordTimer = null;
      if (!reading.value || !items) return;
      recordTimer = timers.set(() => {
        recordTimer = null;
        history.recordView(r.translation, r.book, r.chapter, r.verse, title);
        session.historyAt.value += 1;
      }, SETTLE);
    }),
    // Settling the study: a study route naming none opens the default one.
    effect(() => {
      const r = route.value;
      const d = defaultStory.value;
      if (r.page === 'story' && d && (!r.storyId || r.storyId === LEGACY_STORY)) router.replace({ storyId: d.id });
    }),
    effect(() => { session.storyId.value = storyKey.value; }),
    followSharedLink({ route, shared: session.shared, unfold: () => { notesHidden.value = false; } }),
    // A search in the route always opens the pane.
    effect(() => { if (route.value.search !== null && search) searchOpen.value = true; }),
    // Every change of page closes the import dialog.
    effect(() => { page.value; session.importing.value = false; }),
    // Device preferences follow the state.
    effect(() => device.set('panes', widths.value)),
    effect(() => device.set('notesHidden', notesHidden.value)),
    effect(() => device.set('red', redLetters.value)),
    effect(() => device.set('theme', theme.value)),
    effect(() => { if (search) device.merge('search', { open: searchOpen.value }); }),
    // The layout changed: keep the verse at the top where it was. A window
    // resize has already rewrapped the text when it is heard, so it puts back
    // the place held before it; a pane that opens or moves is measured now,
    // before the redraw.
    effect(() => {
      const { searchColumn, storyWidth } = layout.value;
      const key = `${searchColumn} ${storyWidth} ${split.value}`;
      const resized = viewport.value !== lastViewport;
      lastViewport = viewport.value;
      if (key === lastLayout && !resized) return;
      lastLayout = key;
      holdPlace(!resized);
    }),
    // A notice that comes or goes above the text does not move it either,
    // once the reader is into the chapter; at its top the notice is meant
    // to be seen.
    effect(() => {
      const shown = noticesShown.value;
      if (shown === lastNotices) return;
      lastNotices = shown;
      if (intoChapter()) holdPlace();
    }),
  ];
  stops.push(() => watches.forEach((dispose) => dispose()));
  stops.push(() => { if (recordTimer !== null) timers.clear(recordTimer); });

  stops.push(applyTheme(theme, win));
  stops.push(followKeyboard(win));

  // Acts the views call.
  function go(fields) { router.go(fields); }
  function goPrev() { if (place.peek().prev) go(place.peek().prev); }
  function goNext() { if (place.peek().next) go(place.peek().next); }

  function openStory(id, { show = false } = {}) {
    if (show) notesHidden.value = false;
    if (id) {
      const r = route.peek();
      go({ page: 'story', storyId: id, shared: null, verse: r.verse });
    }
  }

  function focusAfterRedraw(selector, fallback, options) {
    afterRedraw().then(() => (doc.querySelector(selector) ?? doc.querySelector(fallback))?.focus(options));
  }

  function toggleNotes() {
    if (split.peek()) {
      notesHidden.value = true;
      focusAfterRedraw('.bar [data-notes]');
      return;
    }
    notesHidden.value = false;
    if (route.peek().page === 'read') openStory(defaultStory.peek()?.id);
    focusAfterRedraw('.story-pane [data-autofocus]', '.bar [data-notes]');
  }

  function openSearch() {
    if (!search) return;
    searchOpen.value = true;
    // The pane keeps the place it was left at.
    focusAfterRedraw('.search-pane [data-autofocus]', null, { preventScroll: true });
  }

  // Searches text picked in the reader: the pane opens beside it, so a
  // study pane stays open.
  function searchFor(text) {
    if (!searchPane || !text) return;
    searchOpen.value = true;
    searchPane.seek(text);
  }

  // Opens the pane and runs `query` in its order (`sort`, when given), as a
  // list of past searches asks: the settings dialog closes first.
  function runSearch(query, sort) {
    if (!searchPane) return;
    router.closeSettings();
    searchOpen.value = true;
    searchPane.rerun(query, sort);
    const focus = () => focusAfterRedraw('.search-pane [data-autofocus]', null, { preventScroll: true });
    if (route.peek().settings === null) {
      focus();
      return;
    }
    // Closing by going back lands later, and the dialog gives focus back to
    // what opened it a frame after it goes: the box takes it after that.
    const dispose = effect(() => {
      if (route.value.settings !== null) return;
      dispose();
      afterRedraw().then(focus);
    });
  }

  // Forgets this device's history and redraws every list of recents.
  function forgetHistory() {
    history.clear();
    session.historyAt.value += 1;
  }

  function closeSearch() {
    if (doc.querySelector('.search-pane')?.contains(doc.activeElement)) doc.querySelector('.bar [data-search]')?.focus();
    searchOpen.value = false;
  }

  // A version's numbering: its map, null for the KJV's, undefined when it
  // cannot be known here (a map named but not read, another versification
  // without its map, a version whose manifest is not on this device).
  function mapOf(id) {
    const t = translations.peek().find((v) => v.id === id);
    if (!t) return null;
    if (t.verseMap) return t.verseMap;
    if (t.missing || t.versificationMap) return undefined;
    return !t.versification || t.versification === 'standard' ? null : undefined;
  }

  // Opens another version on the same passage, in its numbering.
  function pickTranslation({ translation }) {
    const r = route.peek();
    const here = { book: r.book, chapter: r.chapter, ...(r.verse ? { verse: r.verse } : {}) };
    const there = placeIn(here, mapOf(r.translation), mapOf(translation));
    go({ translation, book: there.book, chapter: there.chapter, verse: there.verse ?? null });
  }

  function setWidth(name, value) {
    const next = { ...widths.peek() };
    if (value === null) delete next[name];
    else next[name] = value;
    widths.value = next;
  }

  function storyOf(note) {
    const who = identity.peek();
    return (note?.storyId && who && queries?.findStory(who, note.storyId)) || defaultStory.peek();
  }

  // A note's place in the numbering of the version being read.
  function placeOf(note) {
    const [book, chapter, verse] = String(note?.ref ?? '').split('.');
    const place = { book, chapter: Number(chapter), ...(Number(verse) ? { verse: Number(verse) } : {}) };
    const there = placeIn(place, mapOf(translationOf(note)), mapOf(route.peek().translation));
    return { book: there.book, chapter: there.chapter, verse: there.verse ?? null };
  }

  const pull = sync?.pullWhileOpen ? sync.pullWhileOpen(() => identity.peek()) : null;
  if (pull) {
    stops.push(() => pull.stop());
    watches.push(effect(() => { chapterKey.value; pull.pull(); }));
  }
  const pullNow = () => pull?.pull({ now: true });

  function pointAt(note) {
    pullNow();
    if (!String(note.body ?? '').trim()) openStory(storyOf(note)?.id, { show: true });
    if (split.peek()) focusNoteId.value = note.id;
  }

  listen(win, 'keydown', appKeys({
    active: () => route.peek().settings === null,
    reading: () => reading.peek(),
    openSearch,
    toggleNotes: queries ? toggleNotes : null,
    goPrev,
    goNext,
  }));
  listen(win, 'online', () => updateVersions());
  listen(win, 'resize', () => { viewport.value = win.innerWidth; });

  // `adopt`: the identity this device reads from here on.
  function adopt(who) {
    if (commands && queries) adoptIdentity(who, { queries, commands, reading: identityId });
    else identityId.value = who?.id ?? null;
  }

  // Sync adopts the identity it sets up, and knows the steady reading place.
  if (sync) {
    sync.onAdopt = adopt;
    sync.steady = steady;
  }

  // Settles once the first chapter, or what stands in its place (a notice,
  // or no identity to read), has been painted: work that the first chapter
  // does not need waits for it, so that it never delays that chapter.
  const firstChapter = new Promise((resolve) => {
    let seen = false;
    watches.push(effect(() => {
      if (seen || !ready.value || !(chapterItems.value || error.value || !identity.value)) return;
      seen = true;
      win.requestAnimationFrame(() => timers.set(resolve, 0));
    }));
  });
  if (onFirstChapter) firstChapter.then(onFirstChapter);

  // The boot: the local logs restored, the identity chosen (or taken over
  // from a setup link) and adopted.
  async function boot() {
    if (commands) await restoreLocal(commands);
    let chosen = queries ? chooseIdentity(queries, (who) => !!sync?.settings?.(who)) : null;
    if (setup && sync?.acceptHandoff) {
      try {
        chosen = (await sync.acceptHandoff(setup)) ?? chosen;
      } catch (e) {
        handoffError.value = e?.message ?? String(e);
      }
    } else if (chosen && sync?.syncNow) {
      sync.syncNow(chosen).catch(() => {});
    }
    adopt(chosen);
    // Only word study's manifest is looked up here: its tags and lexicons
    // are read when a chapter or a word card asks for them.
    if (strongs) Promise.resolve().then(() => strongs.load()).catch(() => null).finally(() => { strongsReady.value = true; });
    else strongsReady.value = true;
    ready.value = true;
    onReady?.();
    firstChapter.then(() => { if (win.navigator.onLine !== false) updateVersions(); });
  }
  const booted = boot();

  // A sign-in link opens Settings on Sync once the view is ready, and keeps
  // it open until the Sync section takes the link: a link that arrives
  // later changes the address, which the router hears after this does.
  watches.push(effect(() => {
    if (ready.value && session.signin.value && route.value.settings !== 'sync') router.settings('sync');
  }));

  function closeSettings() {
    router.closeSettings();
  }

  function stop() {
    for (const s of stops.splice(0).reverse()) s();
  }

  return {
    // services and shared values provided to every view
    bible, commands, queries, sync, search, searchPane, strongs, passphrase, device, timers, history, session,
    openStory, placeOf, storyOf, updateVersions, refreshVersions, pullNow,
    updating: updates.updating, checks: updates.checks, updated: updates.updated, dismissUpdated: updates.dismiss,
    // state
    router, route, identity, identityId, ready, translations, version, books, book, chapterItems, error,
    searchOpen, focusNoteId, activeNoteId, widths, viewport, paneWidth, notesHidden, redLetters, theme, strongsReady,
    handoffError, split, reading, layout, place, story, storyKey, defaultStory, syncState, wordStudy, recentViews,
    // acts
    go, goPrev, goNext, toggleNotes, openSearch, closeSearch, searchFor, runSearch, forgetHistory, mapOf, pickTranslation, setWidth, pointAt, adopt, steady,
    closeSettings, booted, stop,
  };
}
