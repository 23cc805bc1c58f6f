// The settings dialog's frame with its Reading choices: the theme and the
// red letters. The other sections fill it by name.
import { useLayoutEffect, useRef } from 'preact/hooks';

import { html } from './html.js';
import { CloseIcon } from './icons.js';
import { THEMES } from './layout.js';
import { showModal } from './modal.js';
import { SyncSettings } from './SyncSettings.js';

const THEME_NAMES = { system: 'System', light: 'Light', dark: 'Dark' };

export function Settings({ theme, onTheme, redLetters, onRedLetters, onClose, ...rest }) {
  const dialog = useRef(null);
  useLayoutEffect(() => {
    showModal(dialog.current);
  }, []);
  const cancel = (e) => {
    e.preventDefault();
    onClose();
  };
  // The backdrop is the dialog element's own box; a press there outside its
  // rectangle is on the backdrop, one on its padding is not.
  const backdrop = (e) => {
    if (e.target !== dialog.current) return;
    const r = dialog.current.getBoundingClientRect();
    if (e.clientX < r.left || e.clientX > r.right || e.clientY < r.top || e.clientY > r.bottom) onClose();
  };
  return html`<dialog class="settings" ref=${dialog} aria-labelledby="settings-title" onCancel=${cancel}
    onPointerDown=${backdrop}>
    <div class="pane-head">
      <h2 id="settings-title">Settings</h2>
      <button type="button" class="btn-close" aria-label="Close settings" autofocus onClick=${onClose}><${CloseIcon} /></button>
    </div>
    <section aria-labelledby="settings-reading">
      <h3 id="settings-reading">Reading</h3>
      <div class="setting">
        <span id="theme-label">Theme</span>
        <div class="segmented" role="group" aria-labelledby="theme-label">
          ${THEMES.map((t) => html`<button type="button" aria-pressed=${theme === t ? 'true' : 'false'}
            onClick=${() => onTheme(t)}>${THEME_NAMES[t]}</button>`)}
        </div>
      </div>
      <div class="setting">
        <span id="red-label">Words of Jesus in red</span>
        <button type="button" class="switch" role="switch" aria-labelledby="red-label"
          aria-checked=${redLetters ? 'true' : 'false'} onClick=${() => onRedLetters(!redLetters)}><span></span></button>
      </div>
    </section>
    ${rest.section === 'sync' ? html`<section><${SyncSettings} ...${rest} /></section>` : null}
  </dialog>`;
}
