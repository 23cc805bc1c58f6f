// The search pane's state and acts, apart from its view: the box's query,
// the result with the pages loaded so far, paging, the order, the search of
// text picked in the reader, and what the pane remembers on the device and
// in the reading history. It is made once by the app shell and lives as
// long as the page, so closing the pane loses nothing; the view only shows
// it and reports the pane's scrolling.
import { batch, computed, effect, signal } from '@preact/signals-core';

import { hasMore, memoryOf, PAGE, restorePages, sortOf } from './search-paging.js';
import { noteItems, seekPhrase, withoutScope } from './search-query.js';
import { addedLabel } from './search-rows.js';

// The pause after typing before a search runs.
export const DEBOUNCE = 150;
// The pause after the last scroll before the scroll offset is written down.
export const SCROLL = 300;
// The pause after the last search before it enters the reading history.
export const SETTLE = 1200;
// How many recent searches the empty pane offers.
export const RECENT = 8;
export const MISSING = 'This version is not on this device.';

const messageOf = (e) => e?.message ?? String(e);

// `search`: the search service; `queries`: the state's queries (the notes
// handed to the search), or null; `device`, `history`, `timers`, `session`:
// the shell's. Signals: `identity` (whose notes are searched), `translation`
// (the manifest of the version being read, with `missing` when it is not on
// this device; null until the versions are listed), `open`, and `linked`
// (the query of a search address, or null).
export function createSearchPane({
  search, queries = null, device, history, timers, session, identity, translation, open, linked,
}) {
  const stored = device.get('search', {});
  const query = signal('');
  // Whether the box holds nothing to search: views that only care about
  // that do not redraw on every keystroke.
  const blank = computed(() => !query.value.trim());
  // The result shown, with every page loaded so far; `ran` is the query and
  // order that produced it.
  const result = signal(null);
  const ran = signal(null);
  const status = signal('idle'); // idle, preparing, searching or done
  const progress = signal({ done: 0, total: 0 });
  const active = signal(-1);
  const error = signal('');
  const sort = signal(sortOf(stored.sort));
  const loading = signal(false);
  const added = signal('');
  // Asks the view to scroll the pane to `top` once the result it came with
  // is drawn.
  const scrollTo = signal({ top: 0 });
  // Moves on whenever the end of the list is to be watched afresh.
  const watch = signal(0);
  const searched = signal(false);

  let runs = 0; // counts runs; a late answer of an earlier run is dropped
  let restoring = 0; // pages the next run loads back
  let restoreScroll = 0; // where the next run scrolls back to
  let scroll = 0; // the pane's last scroll offset
  let paging = null; // the page on its way, for a second request to wait on
  const waits = { typing: null, scrolling: null, settling: null };
  const wait = (name, fn, ms) => {
    if (waits[name] !== null) timers.clear(waits[name]);
    waits[name] = fn ? timers.set(() => { waits[name] = null; fn(); }, ms) : null;
  };

  function remember() {
    const r = ran.peek();
    device.merge('search', memoryOf({
      query: r?.query ?? '', sort: sort.peek(), loaded: result.peek()?.results.length ?? 0, scroll,
    }));
  }

  const bookName = (id) => translation.peek()?.books?.find((b) => b.id === id)?.name ?? id;

  // The history entry waits until the searches settle; a newer run replaces
  // the pending one.
  function settle(r, answer) {
    const scope = answer.scope ? bookName(answer.scope) : null;
    wait('settling', () => {
      history.recordSearch(r.query, scope, r.sort, answer.total);
      session.historyAt.value += 1;
    }, SETTLE);
  }

  async function run() {
    wait('typing', null);
    const mine = ++runs;
    const text = query.peek().trim();
    const version = translation.peek();
    // The versions are not listed yet: the run comes again when they are.
    if (text && !version) return;
    const pages = restoring || 1;
    const top = restoreScroll;
    restoring = 0;
    restoreScroll = 0;
    paging = null;
    batch(() => {
      loading.value = false;
      added.value = '';
      error.value = '';
    });
    if (!text) {
      batch(() => {
        result.value = null;
        ran.value = null;
        status.value = 'idle';
      });
      remember();
      return;
    }
    if (version.missing) {
      batch(() => {
        result.value = null;
        ran.value = null;
        status.value = 'idle';
        error.value = MISSING;
      });
      return;
    }
    const order = sort.peek();
    searched.value = true;
    try {
      status.value = 'preparing';
      await search.ready(version, (done, total) => {
        if (mine === runs) progress.value = { done, total };
      });
      if (mine !== runs) return;
      status.value = 'searching';
      const answer = await search.search(text, { limit: PAGE * pages, offset: 0, sort: order });
      if (!answer || mine !== runs) return;
      const r = { query: text, sort: order };
      scroll = top;
      batch(() => {
        ran.value = r;
        result.value = answer;
        status.value = 'done';
        active.value = -1;
        scrollTo.value = { top };
        watch.value += 1;
      });
      remember();
      settle(r, answer);
    } catch (e) {
      if (mine !== runs) return;
      batch(() => {
        error.value = messageOf(e);
        status.value = 'idle';
      });
    }
  }

  // Loads the next page of the result shown; one at a time.
  function more() {
    if (paging) return paging;
    const shown = result.peek();
    if (status.peek() !== 'done' || !hasMore(shown)) return Promise.resolve();
    const mine = runs;
    const r = ran.peek();
    loading.value = true;
    const job = (async () => {
      try {
        const answer = await search.search(r.query, { limit: PAGE, offset: shown.results.length, sort: r.sort });
        if (!answer || mine !== runs) return;
        batch(() => {
          result.value = { ...shown, results: [...shown.results, ...answer.results], total: answer.total };
          added.value = addedLabel(answer.results.length);
        });
        remember();
      } catch (e) {
        if (mine === runs) error.value = messageOf(e);
      } finally {
        if (paging === job) paging = null;
        if (mine === runs) {
          batch(() => {
            loading.value = false;
            watch.value += 1;
          });
        }
      }
    })();
    paging = job;
    return job;
  }

  // A change of the box: the search runs once typing pauses.
  function input(text) {
    batch(() => {
      query.value = text;
      active.value = -1;
    });
    wait('typing', run, DEBOUNCE);
  }

  function setSort(next) {
    if (next === sort.peek()) return;
    batch(() => {
      sort.value = next;
      active.value = -1;
    });
    device.merge('search', { sort: next });
    if (query.peek().trim()) run();
  }

  // Searches text picked in the reader: as a phrase when it has more than
  // three words and the phrase is found, else as words.
  async function seek(text) {
    let next = text;
    const phrase = seekPhrase(text);
    const version = translation.peek();
    if (phrase && version && !version.missing) {
      try {
        await search.ready(version);
        const found = await search.search(phrase, { limit: 1 });
        if (found?.total) next = phrase;
      } catch {
        // the plain text is searched instead
      }
    }
    if (next === query.peek()) run();
    else input(next);
  }

  // Runs a search out of a list (recent searches, the history) as it ran.
  function rerun(text, order) {
    wait('typing', null);
    query.value = text;
    if (order && order !== sort.peek()) setSort(order);
    else run();
  }

  // "Search everywhere": the query without the book it was limited to.
  function everywhere() {
    const scope = result.peek()?.scope;
    const book = translation.peek()?.books?.find((b) => b.id === scope);
    if (!book) return;
    query.value = withoutScope(query.peek(), book);
    run();
  }

  // The view reports every scroll of the pane; the offset is written down
  // once scrolling pauses.
  function scrolled(top) {
    scroll = top;
    wait('scrolling', remember, SCROLL);
  }

  const watches = [];
  let versionKey;
  watches.push(effect(() => {
    const v = translation.value;
    const key = v ? `${v.id} ${!!v.missing}` : '';
    const changed = versionKey !== undefined && key !== versionKey;
    versionKey = key;
    if (changed && query.peek().trim()) run();
  }));
  let lastLinked = null;
  watches.push(effect(() => {
    const q = linked.value;
    if (q !== null && q !== lastLinked) input(q);
    lastLinked = q;
  }));
  // The notes go to the search from the first run on, and again whenever
  // they change; a page that never searches spares the work.
  let lastNotes = null;
  watches.push(effect(() => {
    const who = identity.value;
    if (!searched.value || !who || !queries) return;
    const items = noteItems(queries.allStories(who), (story) => queries.notesForStory(who, story.id));
    const key = JSON.stringify(items);
    if (key === lastNotes) return;
    lastNotes = key;
    try {
      search.indexNotes(items).catch(() => {});
    } catch {
      // a failure to hand the notes over leaves the notes unsearched
    }
  }));
  let wasOpen = open.peek();
  watches.push(effect(() => {
    const now = open.value;
    if (wasOpen && !now) {
      wait('scrolling', null);
      remember();
    }
    wasOpen = now;
  }));

  // A pane open at start with no search address comes back to the query,
  // pages and place it was left at.
  if (open.peek() && linked.peek() === null && typeof stored.query === 'string' && stored.query.trim()) {
    restoring = restorePages(stored.pages);
    restoreScroll = Number.isFinite(stored.scroll) ? stored.scroll : 0;
    input(stored.query);
  }

  return {
    query, blank, result, ran, status, progress, active, error, sort, loading, added, scrollTo, watch,
    input, run, more, setSort, seek, rerun, everywhere, scrolled,
    // The pane's last scroll offset, for the view to return to on opening.
    scrollTop: () => scroll,
    // The book a result was limited to, by name.
    scopeName: computed(() => (result.value?.scope ? bookName(result.value.scope) : null)),
    // The recent searches; a view that reads them redraws when the history
    // changes.
    recent: () => {
      session.historyAt.value;
      return history.searches(RECENT);
    },
    stop() {
      watches.splice(0).forEach((dispose) => dispose());
      for (const name of Object.keys(waits)) wait(name, null);
    },
  };
}
