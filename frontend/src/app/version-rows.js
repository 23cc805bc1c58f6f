// The decisions behind the Versions screen, as plain functions: which rows
// it lists and in what order, which one control a row shows, and the words
// of the update checks.

// This site's editions whose text carries no words-of-Jesus markup.
export const UNMARKED = new Set(['asv', 'darby', 'dra', 'ylt']);
// How often the "Checked ..." words are brought up to date.
export const CLOCK_MS = 30000;

const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:/i;

// A book count from a catalog entry (a number) or a manifest (a list).
export function bookCount(entry) {
  const books = entry?.books;
  if (Array.isArray(books)) return books.length;
  return Number.isInteger(books) ? books : 0;
}

// Whether a version's text leaves the words of Jesus unmarked: its manifest
// says so, or it is one of this site's unmarked editions (an address
// without a scheme is this site's).
export function lacksRedLetters(version) {
  if (version?.redLetters === false) return true;
  return UNMARKED.has(version?.id) && !HAS_SCHEME.test(version?.url ?? '');
}

// The fixed row order: the installed ids in their order, then the
// catalog's. It is taken once, so no row moves while the screen is open.
export function rowOrder(installed, catalog) {
  return [...new Set([...installed.map((t) => t.id), ...(catalog ?? []).map((c) => c.id)])];
}

// The rows: every installed translation ({ installed: true, version }),
// then the catalog's translations not installed ({ installed: false,
// version: the entry }), sorted by their place in `order` (ids not in it
// last), ties in list order.
export function versionRows(installed, catalog, order = []) {
  const ids = new Set(installed.map((t) => t.id));
  const rows = [
    ...installed.map((version) => ({ id: version.id, installed: true, version })),
    ...(catalog ?? []).filter((c) => c.type === 'translation' && !ids.has(c.id))
      .map((version) => ({ id: version.id, installed: false, version })),
  ];
  const place = (id) => (order.includes(id) ? order.indexOf(id) : order.length);
  return rows.map((row, i) => [row, i])
    .sort(([a, i], [b, j]) => place(a.id) - place(b.id) || i - j)
    .map(([row]) => row);
}

// The one control of a row, the first that applies:
//   { kind: 'downloading', done, total }  a download of this row runs
//   { kind: 'updating', done, total }     the update run downloads it
//   { kind: 'retry' }                     its last download failed
//   { kind: 'download' } / { kind: 'add' } not installed (add: no files kept)
//   { kind: 'update' }                    a new version waits to be fetched
//   { kind: 'none' }                      this device keeps no files
//   { kind: 'held' }                      every file is on this device
//   { kind: 'download' }                  otherwise
// `progress`: this row's download state, { done, total } or { failed };
// `updating`: the update run's { done, total } for it; `pending`: whether
// the last check found a version not yet on this device.
export function rowControl({ installed, progress = null, updating = null, pending = false, held = false, canKeep = true }) {
  if (progress && !progress.failed) return { kind: 'downloading', done: progress.done, total: progress.total };
  if (updating) return { kind: 'updating', done: updating.done, total: updating.total };
  if (progress?.failed) return { kind: 'retry' };
  if (!installed) return { kind: canKeep ? 'download' : 'add' };
  if (pending) return { kind: 'update' };
  if (!canKeep) return { kind: 'none' };
  if (held) return { kind: 'held' };
  return { kind: 'download' };
}

const RELATIVE = new Intl.RelativeTimeFormat('en', { numeric: 'auto' });
const MINUTE = 60000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

// When a check ran, in words: "just now" under a minute, else whole
// minutes, hours or days ago ("5 minutes ago", "yesterday").
export function whenText(at, now) {
  const ago = Math.max(0, now - at);
  if (ago < MINUTE) return 'just now';
  if (ago < HOUR) return RELATIVE.format(-Math.floor(ago / MINUTE), 'minute');
  if (ago < DAY) return RELATIVE.format(-Math.floor(ago / HOUR), 'hour');
  return RELATIVE.format(-Math.floor(ago / DAY), 'day');
}

// The status of the update checks, the first that applies. `checks` is the
// update run's record { running, at, updated, unreached, pending } (ids);
// `nameOf` turns an id into the name the reader knows.
export function checkStatus(checks, now, nameOf = (id) => id) {
  if (checks.running) return 'Checking for updates...';
  if (!checks.at) return 'This device has not checked for updates yet.';
  const names = (ids) => ids.map(nameOf).join(', ');
  const when = whenText(checks.at, now);
  if (checks.unreached.length) return `Could not check ${names(checks.unreached)}. Try again when you are online.`;
  if (checks.updated.length) return `Updated ${names(checks.updated)}. Checked ${when}.`;
  if (checks.pending.length) return `Checked ${when}.`;
  return `Up to date. Checked ${when}.`;
}
