// The quiet offer of a new version, shown while the reload that would bring
// it in waits for the reader to finish typing.
import { html } from './html.js';

export function UpdateOffer({ offered, onReload }) {
  return html`<div role="status">${offered.value ? html`<div class="notice quiet update-offer">
    <span>A new version is ready.</span>
    <button type="button" class="btn-link" onClick=${onReload}>Reload to update</button>
  </div>` : null}</div>`;
}
