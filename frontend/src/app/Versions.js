// Settings, Versions: the library of translations on this account and this
// device. Each row holds one control in a column of fixed size, so a row
// keeps its height while a download starts, moves and ends, and rows keep
// the order the list first showed, so none moves while it downloads or
// after it is removed. Below the list: the state of the update checks and
// adding a version from another site's address.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { useApp } from './App.js';
import { Confirm } from './Confirm.js';
import { html } from './html.js';
import { megabytes } from './megabytes.js';
import { StrongsSwitch } from './StrongsSwitch.js';
import {
  bookCount, checkStatus, CLOCK_MS, lacksRedLetters, rowControl, rowOrder, versionRows,
} from './version-rows.js';

const STOPPED = 'The download stopped. Check the connection and try again.';
const ONLY_ONE = 'You need one version to read.';
const PLACEHOLDER = 'https://example.org/bible/web/addon.json';

// Whether the device is online, following its online and offline events.
function useOnline() {
  const [online, setOnline] = useState(() => globalThis.navigator?.onLine !== false);
  useEffect(() => {
    const on = () => setOnline(true);
    const off = () => setOnline(false);
    addEventListener('online', on);
    addEventListener('offline', off);
    return () => {
      removeEventListener('online', on);
      removeEventListener('offline', off);
    };
  }, []);
  return online;
}

// A clock that ticks every CLOCK_MS, for the "Checked ..." words.
function useClock() {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), CLOCK_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

const join = (...parts) => parts.filter(Boolean).join(' · ');

// Props (the settings dialog's): `identity`; `translations`, the installed
// translations as the reader sees them; `translation`, the id of the one
// being read. The services, the update run's state (`updating`, `checks`)
// and its start come from the app.
export function Versions({ identity, translations, translation = null }) {
  const app = useApp();
  const { bible, commands, queries, strongs } = app;
  const updating = app.updating.value;
  const checks = app.checks.value;
  const onCheck = app.updateVersions;
  const onRefresh = app.refreshVersions;
  const [catalog, setCatalog] = useState(null);
  const [catalogError, setCatalogError] = useState('');
  const [order, setOrder] = useState(null);
  const [held, setHeld] = useState({});
  const [progress, setProgress] = useState({});
  const [alerts, setAlerts] = useState({});
  const [confirming, setConfirming] = useState(null);
  const [onlyOne, setOnlyOne] = useState(null);
  const [strongsRead, setStrongsRead] = useState(false);
  const online = useOnline();
  const clockNow = useClock();
  const canKeep = bible.canDownload();

  const patch = (set) => (id, value) => set((all) => {
    const next = { ...all };
    if (value === undefined) delete next[id];
    else next[id] = value;
    return next;
  });
  const setRowProgress = patch(setProgress);
  const setRowAlert = patch(setAlerts);
  const setRowHeld = patch(setHeld);
  // Whether a version is held is set by the latest act on it: an answer of
  // `isOffline` that lands after a download or removal is dropped.
  const heldTurn = useRef({});
  const nextTurn = (id) => { heldTurn.current[id] = (heldTurn.current[id] ?? 0) + 1; return heldTurn.current[id]; };
  const markHeld = (id, value) => { nextTurn(id); setRowHeld(id, value); };
  function askHeld(translation) {
    const turn = nextTurn(translation.id);
    bible.isOffline(translation).then((whole) => {
      if (heldTurn.current[translation.id] === turn) setRowHeld(translation.id, whole);
    }, () => {});
  }

  useEffect(() => {
    let live = true;
    Promise.resolve(strongs?.load()).catch(() => null).finally(() => { if (live) setStrongsRead(true); });
    bible.catalog().then((list) => {
      if (live) setCatalog(Array.isArray(list) ? list : []);
    }, () => {
      if (!live) return;
      setCatalogError('Could not load the list of versions.');
      setCatalog([]);
    });
    return () => { live = false; };
  }, []);

  // The order is fixed once the catalog has answered and the installed
  // versions are known (an identity always has one; none means the list
  // is still being read, as when the page opens on this screen).
  useEffect(() => {
    if (!order && catalog && translations.length) setOrder(rowOrder(translations, catalog));
  }, [catalog, translations]);

  // Which installed versions have every file here, asked again whenever
  // the list changes.
  const listKey = translations.map((t) => `${t.id} ${t.version} ${t.missing}`).join('\n');
  useEffect(() => { translations.forEach(askHeld); }, [listKey]);

  const rows = useMemo(() => versionRows(translations, catalog, order ?? []), [translations, catalog, order]);
  const nameOf = (id) => rows.find((r) => r.id === id)?.version.name ?? translations.find((t) => t.id === id)?.name ?? id;

  async function download(translation) {
    const { id } = translation;
    setRowAlert(id, undefined);
    setRowProgress(id, { done: 0, total: bookCount(translation) });
    // Books still in flight when one fails go on landing: their progress
    // must not hide the failure.
    let open = true;
    try {
      await bible.download(translation, (done, total) => { if (open) setRowProgress(id, { done, total }); });
      open = false;
      setRowProgress(id, undefined);
      markHeld(id, true);
      if (translation.missing) await onRefresh();
    } catch {
      open = false;
      setRowProgress(id, { failed: true });
      setRowAlert(id, STOPPED);
    }
  }

  // Installs a version from its manifest or catalog entry and its address,
  // then, where this device keeps files, downloads it. Answers the refusal's
  // message, or '' once the install is recorded.
  async function install(entry, url) {
    const { id } = entry;
    setRowAlert(id, undefined);
    if (canKeep) setRowProgress(id, { done: 0, total: bookCount(entry) });
    try {
      commands.installAddon(identity, entry, url);
    } catch (e) {
      const message = e?.message ?? String(e);
      setRowProgress(id, undefined);
      setRowAlert(id, message);
      return message;
    }
    const record = queries.findAddon(identity, id);
    if (entry.type !== 'translation') {
      setRowProgress(id, undefined);
      return '';
    }
    const [translation] = await bible.translations([record]);
    if (canKeep) await download(translation);
    else await onRefresh();
    return '';
  }

  function askRemove(id) {
    setRowAlert(id, undefined);
    if (translations.length <= 1) {
      setOnlyOne(id);
      return;
    }
    setOnlyOne(null);
    setConfirming(id);
  }

  async function remove(id) {
    setConfirming(null);
    try {
      commands.uninstallAddon(identity, id);
    } catch (e) {
      setRowAlert(id, e?.message ?? String(e));
      return;
    }
    await bible.remove(id);
    markHeld(id, undefined);
    setRowProgress(id, undefined);
    await onRefresh();
  }

  const running = !!checks?.running;
  const pending = new Set(checks?.pending ?? []);

  function control(row, state) {
    const { name } = row.version;
    const entry = row.installed ? row.version : null;
    switch (state.kind) {
      case 'downloading':
      case 'updating': {
        const label = state.kind === 'downloading' ? `Download progress for ${name}` : `Update progress for ${name}`;
        return html`<div class="progress" role="progressbar" aria-label=${label} aria-valuemin="0"
            aria-valuemax=${state.total} aria-valuenow=${state.done}>
            <span style=${{ width: `${state.total ? (100 * state.done) / state.total : 0}%` }}></span></div>
          <span class="count"><span class="visually-hidden">${state.kind === 'downloading' ? 'Downloading' : 'Updating'} </span>${state.done} of ${state.total}</span>`;
      }
      case 'retry':
        return html`<button type="button" class="btn" aria-label=${`Try again to download ${name}`} disabled=${!online}
          onClick=${() => (entry ? download(entry) : install(row.version, row.version.url))}>Try again</button>`;
      case 'download':
        return html`<button type="button" class="btn" aria-label=${`Download ${name}`} disabled=${!online}
          onClick=${() => (entry ? download(entry) : install(row.version, row.version.url))}>Download</button>`;
      case 'add':
        return html`<button type="button" class="btn" aria-label=${`Add ${name}`}
          onClick=${() => install(row.version, row.version.url)}>Add</button>`;
      case 'update':
        return html`<button type="button" class="btn" aria-label=${`Update ${name}`} disabled=${!online || running}
          onClick=${onCheck}>Update</button>`;
      case 'held':
        return html`<span class="held"><svg viewBox="0 0 24 24" aria-hidden="true" focusable="false"><path d="M5 12.5l4.5 4.5L19 7.5" /></svg>On this device</span>`;
      default:
        return null;
    }
  }

  function renderRow(row) {
    const { id, installed, version } = row;
    const state = rowControl({
      installed, progress: progress[id], updating: updating[id], pending: pending.has(id),
      held: held[id] === true, canKeep,
    });
    const confirmId = `remove-${id}`;
    const busy = state.kind === 'downloading';
    const covered = installed && strongsRead && strongs?.coversTranslation(id);
    return html`<li class="version-row" key=${id} data-id=${id}>
      <div class="version-text">
        <div class="version-name"><span class="name">${version.name}</span>
          ${version.abbr ? html`<span class="abbr">${version.abbr}</span>` : null}
          ${installed && id === translation ? html`<span class="tag">Reading</span>` : null}</div>
        <div class="meta">${join(version.license, megabytes(version.size))}${installed ? html`${version.license || version.size ? ' · ' : ''}<button
          type="button" class="btn-link remove" aria-controls=${confirming === id ? confirmId : undefined} aria-label=${`Remove ${version.name}`}
          disabled=${busy} onClick=${() => askRemove(id)}>Remove</button>` : null}</div>
        ${lacksRedLetters(version) ? html`<div class="meta">This edition has no red letters.</div>` : null}
        ${state.kind === 'update' ? html`<div class="meta">Update available. This device keeps the one it has until the update downloads.</div>` : null}
      </div>
      <div class="version-control">${control(row, state)}</div>
      ${alerts[id] ? html`<div class="version-across notice error" role="alert">${alerts[id]}</div>` : null}
      ${onlyOne === id ? html`<div class="version-across notice" role="alert">${ONLY_ONE}</div>` : null}
      ${confirming === id ? html`<div class="version-across"><${Confirm} id=${confirmId}
        sentence=${`Remove ${version.name} from this account? Its files leave this device.`}
        act="Remove" actLabel="Confirm remove" onAct=${() => remove(id)} onKeep=${() => setConfirming(null)} /></div>` : null}
      ${covered ? html`<div class="version-across strongs-box"><${StrongsSwitch} nested offline=${!online} /></div>` : null}
    </li>`;
  }

  return html`<div class="versions">
    ${online ? null : html`<p class="notice" role="status">You are offline. Downloads need a connection.</p>`}
    ${catalogError ? html`<p class="notice error" role="alert">${catalogError}</p>` : null}
    <ul class="version-list">${rows.map(renderRow)}</ul>
    <div class="checks">
      <p class="hint" role="status">${checks ? checkStatus(checks, clockNow, nameOf) : ''}</p>
      <button type="button" class="btn" aria-label="Check for updates" disabled=${!online || running}
        onClick=${onCheck}>Check now</button>
    </div>
    <${AddFromUrl} bible=${bible} onInstall=${install} />
  </div>`;
}

// "Add from a URL": fetches and checks a manifest at an address, shows what
// it found, and installs it from that address on request.
function AddFromUrl({ bible, onInstall }) {
  const [address, setAddress] = useState('');
  const [found, setFound] = useState(null);
  const [error, setError] = useState('');
  const [fetching, setFetching] = useState(false);

  async function fetchManifest(e) {
    e.preventDefault();
    const url = address.trim();
    setError('');
    setFound(null);
    setFetching(true);
    try {
      setFound({ manifest: await bible.inspect(url), url });
    } catch (err) {
      setError(err?.message ?? String(err));
    } finally {
      setFetching(false);
    }
  }

  async function install() {
    const { manifest, url } = found;
    setFound(null);
    setAddress('');
    const refused = await onInstall(manifest, url);
    if (refused) setError(refused);
  }

  const m = found?.manifest;
  const books = Array.isArray(m?.books) ? `${m.books.length} books` : '';
  return html`<div class="add-url" role="group" aria-labelledby="add-url-title">
    <h4 id="add-url-title">Add from a URL</h4>
    <p class="hint">A version you add from a URL is fetched from that site, and its files are kept on this device.</p>
    <form class="add-url-form" onSubmit=${fetchManifest}>
      <input type="url" required aria-label="Manifest URL" placeholder=${PLACEHOLDER} value=${address}
        onInput=${(e) => setAddress(e.currentTarget.value)} />
      <button type="submit" class="btn" disabled=${fetching}>Fetch</button>
    </form>
    ${error ? html`<p class="notice error" role="alert">${error}</p>` : null}
    ${m ? html`<div class="found">
      <div class="version-name"><span class="name">${m.name}</span> <span class="abbr">${m.abbr}</span></div>
      <div class="meta">${join(m.license, megabytes(m.size), books)}</div>
      <div class="actions">
        <button type="button" class="btn btn-primary" aria-label=${`Install ${m.name}`} onClick=${install}>Install</button>
        <button type="button" class="btn" onClick=${() => setFound(null)}>Cancel</button>
      </div>
    </div>` : null}
  </div>`;
}
