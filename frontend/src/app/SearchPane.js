// The search pane's frame: a heading, the box and a way to close. The search
// itself fills it.
import { html } from './html.js';
import { CloseIcon } from './icons.js';

export function SearchPane({ open, query, onClose }) {
  return html`<aside class="search-pane" aria-label="Search" hidden=${!open} inert=${!open}>
    <div class="pane-head">
      <h2>Search</h2>
      <button type="button" class="btn-close" aria-label="Close search" onClick=${onClose}><${CloseIcon} /></button>
    </div>
    <input type="search" aria-label="Search words or a reference" data-autofocus value=${query ?? ''} />
  </aside>`;
}
