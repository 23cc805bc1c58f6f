// The settings menu: the heading "Settings" and one button per section, the
// section shown (or the one above the page shown) marked current. A section
// with a `dot` shows that status as a coloured dot and in its name.
import { html } from './html.js';

// How a sync state reads after the section's name: "Sync, in sync".
const STATE_WORDS = { off: 'off', idle: 'in sync', syncing: 'syncing', error: 'error' };

export function SettingsMenu({ rows, current, onPick, ...status }) {
  return html`<nav class="settings-menu" aria-labelledby="settings-title">
    <h2 id="settings-title">Settings</h2>
    <ul>
      ${rows.map((row) => {
        const state = row.dot ? status[row.dot] ?? 'off' : null;
        return html`<li key=${row.key}><button type="button" data-key=${row.key}
          aria-current=${row.key === current ? 'page' : undefined}
          aria-label=${state ? `${row.title}, ${STATE_WORDS[state] ?? state}` : undefined}
          onClick=${() => onPick(row.key)}>${row.title}${state
            ? html`<span class="dot" data-state=${state} aria-hidden="true"></span>` : null}</button></li>`;
      })}
    </ul>
  </nav>`;
}
