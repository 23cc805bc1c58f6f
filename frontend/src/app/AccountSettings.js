// Settings, Account: whose notes these are, and where they live.
import { html } from './html.js';

export function AccountSettings({ identity }) {
  return html`
    <p class="account-name">${identity?.name ?? ''}</p>
    <p class="hint">Your notes live on this device.</p>`;
}
