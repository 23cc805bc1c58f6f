// The sync status line: where this device's sync stands for an identity, as
// a coloured dot and a sentence, with the time of the last sync, and below
// it the last failure unless the page already says it.
import { useEffect, useState } from 'preact/hooks';

import { html } from './html.js';

export const OFF = 'Sync is off. Your notes are only on this device.';
const WORDS = { syncing: 'Syncing...', error: 'Sync failed.', idle: 'In sync.' };
// How often the relative time is worded again while the line shows.
export const REFRESH_MS = 30000;

const relative = new Intl.RelativeTimeFormat('en', { numeric: 'auto' });

// Words the time from `last` to `now` (both in milliseconds) the way a
// reader says it: "just now" under a minute, then whole minutes, hours and
// days, rounded down ("1 minute ago", "yesterday", "3 days ago").
export function ago(last, now) {
  const seconds = Math.max(0, Math.floor((now - last) / 1000));
  if (seconds < 60) return 'just now';
  if (seconds < 3600) return relative.format(-Math.floor(seconds / 60), 'minute');
  if (seconds < 86400) return relative.format(-Math.floor(seconds / 3600), 'hour');
  return relative.format(-Math.floor(seconds / 86400), 'day');
}

// `sync` is the sync engine, `identity` the identity read (none while
// booting), `off` the sentence for a device that does not sync, `said` a
// failure the page shows already.
export function SyncStatus({ sync, identity, off = OFF, said = '' }) {
  const [, tick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => tick((n) => n + 1), REFRESH_MS);
    return () => clearInterval(timer);
  }, []);
  const status = identity && sync ? sync.status(identity) : { state: 'off', lastSyncedAt: null, error: '' };
  const settings = identity && sync ? sync.settings(identity) : null;
  let text = status.state === 'off' ? off : WORDS[status.state];
  if (settings && status.lastSyncedAt) text += ` Last synced ${ago(status.lastSyncedAt, Date.now())}.`;
  return html`<div class="sync-status">
    <p class="sync-line" role="status"><span class=${`sync-dot ${status.state}`} aria-hidden="true"></span>${text}</p>
    ${status.error && status.error !== said ? html`<p class="notice error" role="alert">${status.error}</p>` : null}
  </div>`;
}
