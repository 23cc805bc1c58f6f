// The router: reads and writes the address fragment, which names the place
// being read, the study beside it, a shared study, a search and the settings
// section open over the page. The route is a signal, so a view that reads it
// redraws when it changes.
import { signal } from '@preact/signals-core';

export const FALLBACK = '#/kjv/john/1';

const SETTINGS = /[?&]settings(?:=([A-Za-z0-9_]*))?$/;
const STUDY = /^#\/stories(?:\/([^/]*)(?:\/(.*))?)?$/;
const SHARED = /^#story=([^/]*)(?:\/(.*))?$/;
const SEARCH = /^#\/search\?q=(.*)$/;
const OLD_LINKS = { '#/settings': 'sync', '#/addons': 'versions' };
const DIGITS = /^\d{1,9}$/;

const number = (s) => (DIGITS.test(s ?? '') ? Number(s) : 0);

// The place in a plain reader address, or null.
export function parse(address) {
  const parts = String(address ?? '').replace(/^#/, '').replace(/^\//, '').split('/');
  if (!parts[0] || !parts[1]) return null;
  const chapter = number(parts[2]);
  const verse = number(parts[3]);
  return { translation: parts[0], book: parts[1], chapter: chapter || 1, verse: verse || null };
}

const placeOf = (r) => `${r.translation}/${r.book}/${r.chapter}${r.verse ? `/${r.verse}` : ''}`;

// The address of a route record, without its settings part.
export function format(route) {
  const place = placeOf(route);
  if (route.page === 'story') return `#/stories/${route.storyId ?? ''}/${place}`;
  if (route.page === 'shared') return `#story=${route.shared ?? ''}/${place}`;
  return `#/${place}`;
}

export function settingsPart(section, address) {
  if (section === null || section === undefined) return '';
  return `${address.includes('?') ? '&' : '?'}settings${section ? `=${section}` : ''}`;
}

function decode(q) {
  try {
    return decodeURIComponent(q);
  } catch {
    return q;
  }
}

export function createRouter({ fallback = FALLBACK, device, window: win = globalThis.window } = {}) {
  const route = signal(null);
  const { location, history } = win;

  function lastPlace() {
    return parse(device?.get('last')) ?? parse(fallback);
  }

  function remember(r) {
    const last = `#/${r.translation}/${r.book}/${r.chapter}`;
    if (device && device.get('last') !== last) device.set('last', last);
  }

  function publish(next) {
    const old = route.peek();
    if (!old || JSON.stringify(old) !== JSON.stringify(next)) route.value = next;
  }

  const replaceAddress = (address) => history.replaceState(history.state, '', address);

  // Reads the address into the route, correcting forms that name a place
  // incompletely or not at all.
  function sync() {
    let hash = location.hash;
    if (OLD_LINKS[hash]) {
      const place = route.peek() ?? lastPlace();
      hash = `#/${placeOf({ ...place, verse: null })}?settings=${OLD_LINKS[hash]}`;
      replaceAddress(hash);
    }
    const found = SETTINGS.exec(hash);
    const settings = found ? found[1] ?? '' : null;
    const rest = found ? hash.slice(0, found.index) : hash;

    const study = STUDY.exec(rest);
    const shared = study ? null : SHARED.exec(rest);
    const search = study || shared ? null : SEARCH.exec(rest);
    const held = route.peek() ?? lastPlace();
    let next;
    if (study || shared || search) {
      const named = study ? parse(study[2]) : shared ? parse(shared[2]) : null;
      next = {
        page: shared ? 'shared' : search ? 'read' : 'story',
        translation: held.translation,
        book: held.book,
        chapter: held.chapter,
        verse: null,
        storyId: (study && study[1]) || null,
        shared: shared ? shared[1] : null,
        search: search ? decode(search[1]) : null,
        settings,
        ...(named ?? {}),
      };
      if (next.page === 'read' || named) remember(next);
    } else {
      const place = parse(rest) ?? lastPlace();
      next = { page: 'read', ...place, storyId: null, shared: null, search: null, settings };
      const own = format(next);
      if (rest !== own) replaceAddress(own + settingsPart(settings, own));
      remember(next);
    }
    publish(next);
  }

  // The address of the page under the settings dialog.
  function pageAddress() {
    const found = SETTINGS.exec(location.hash);
    const rest = found ? location.hash.slice(0, found.index) : location.hash;
    return rest || format(route.peek());
  }

  win.addEventListener('hashchange', sync);
  win.addEventListener('popstate', sync);
  sync();

  return {
    route: () => route.value,
    signal: route,
    go(fields) {
      const next = { ...route.peek(), verse: null, ...fields };
      history.pushState(null, '', format(next));
      sync();
    },
    replace(fields) {
      const current = route.peek();
      const address = format({ ...current, ...fields });
      replaceAddress(address + settingsPart(current.settings, address));
      sync();
    },
    settings(section = '') {
      const page = pageAddress();
      const address = page + settingsPart(section, page);
      if (route.peek().settings === null) history.pushState({ settings: true }, '', address);
      else replaceAddress(address);
      sync();
    },
    closeSettings() {
      if (route.peek().settings === null) return;
      if (history.state?.settings) {
        history.back();
        return;
      }
      replaceAddress(pageAddress());
      sync();
    },
    stop() {
      win.removeEventListener('hashchange', sync);
      win.removeEventListener('popstate', sync);
    },
    format,
    parse,
  };
}
