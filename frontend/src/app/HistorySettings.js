// Settings, History: what this device opened and searched, by day, newest
// first, with a way to forget it all. A chapter opens in its own version; a
// search runs again in the order it was run in.
import { useLayoutEffect, useState } from 'preact/hooks';

import { useApp } from './App.js';
import { Confirm } from './Confirm.js';
import { html } from './html.js';

const CONFIRM_ID = 'confirm-clear-history';

// The local hour and two-digit minute: "9:05".
const clock = (at) => {
  const d = new Date(at);
  return `${d.getHours()}:${String(d.getMinutes()).padStart(2, '0')}`;
};

// A version as the reader knows it: the installed manifest's abbreviation,
// else its name, else the id in capitals.
const versionName = (translations, id) => {
  const t = translations.find((v) => v.id === id);
  return t?.abbr || t?.name || id.toUpperCase();
};

const found = (total) => (total === null ? '' : `${total} ${total === 1 ? 'result' : 'results'}`);

export function HistorySettings({ translations = [], translation, linkOf, onSearch, onForget }) {
  const s = useApp();
  s.session.historyAt.value;
  const groups = s.history.byDay();
  const [confirming, setConfirming] = useState(false);

  // Clearing leaves its button disabled, so focus goes to the heading.
  useLayoutEffect(() => {
    const at = document.activeElement;
    if (!confirming && !groups.length && (!at || at === document.body || at.disabled)) {
      document.getElementById('settings-heading')?.focus();
    }
  }, [confirming]);

  const books = translations.find((t) => t.id === translation)?.books ?? [];
  const scopeName = (scope) => books.find((b) => b.id === scope)?.name ?? scope;

  const entry = (e) => {
    if (e.kind === 'view') {
      const version = versionName(translations, e.translation);
      return html`<li key=${`v ${e.translation} ${e.book} ${e.chapter}`}>
        <a class="history-entry" href=${linkOf({ translation: e.translation, book: e.book, chapter: e.chapter, verse: e.verse })}
          aria-label=${`Open ${e.title}, ${version}`}>
          <span class="title">${e.title}</span><span class="meta">${version} · ${clock(e.at)}</span></a></li>`;
    }
    const about = e.scope ? scopeName(e.scope) : found(e.total);
    return html`<li key=${`s ${e.query}`}>
      <button type="button" class="history-entry" aria-label=${`Search again, ${e.query}`}
        onClick=${() => onSearch({ query: e.query, sort: e.sort })}>
        <span class="title">${e.query}</span><span class="meta">${about ? `${about} · ` : ''}${clock(e.at)}</span></button></li>`;
  };

  return html`
    <p class="hint">What you opened and searched on this device. It stays here: history is never synced.</p>
    <div class="history-clear">
      <button type="button" class="btn btn-danger" aria-controls=${CONFIRM_ID} disabled=${!groups.length}
        onClick=${() => setConfirming(true)}>Clear history</button>
      ${confirming ? html`<${Confirm} id=${CONFIRM_ID}
        sentence="Clear everything this device remembers looking at? This cannot be undone."
        act="Clear history" actLabel="Confirm clear history"
        onAct=${() => { setConfirming(false); onForget(); }} onKeep=${() => setConfirming(false)} />` : null}
    </div>
    ${groups.length
      ? groups.map((g) => html`<section class="history-day" key=${g.day} aria-label=${g.label}>
          <h4>${g.label}</h4>
          <ul>${g.entries.map(entry)}</ul>
        </section>`)
      : html`<p class="empty">Nothing yet. The chapters you read and the searches you run show up here.</p>`}`;
}
