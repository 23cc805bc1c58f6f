// The bar's translation picker: the installed versions by name, and a way to
// Settings to add or remove them.
import { html } from './html.js';
import { Picker } from './Picker.js';

export function TranslationPicker({ translations = [], current, onPick, onManage }) {
  return html`<${Picker} label="Choose translation" text=${(current ?? '').toUpperCase()} className="version"
    short=${html`<span class="chip-text">${(current ?? '').toUpperCase()}</span>`}>
    ${(close) => html`
      ${translations.map((t) => html`<button type="button" class="row-btn"
        aria-current=${t.id === current ? 'true' : undefined}
        onClick=${() => { close(); onPick({ translation: t.id }); }}>
        <span>${t.name ?? t.id}${t.missing ? html`<br /><span class="meta">Not downloaded on this device</span>` : null}</span>
        <span class="meta">${t.abbr ?? ''}</span></button>`)}
      <button type="button" class="row-btn btn-link" aria-label="Manage versions"
        onClick=${() => { close(); onManage(); }}>Add or remove versions</button>`}
  <//>`;
}
