// The settings dialog: a modal over the page with the menu of sections
// beside the section shown. The route names the section (the empty key is
// the menu); under 640 px the dialog fills the screen and shows either the
// menu or one section. The dialog passes its own props on to every section's
// view, so a section takes what it needs from them:
//   section, identity, sync (the sync engine), translations, syncState, redLetters, theme,
//   translation (the version being read), linkOf (place -> address),
//   onPick (key), onClose, onRedLetters (on), onTheme (theme),
//   onSearch ({ query, sort }), onForget, session
//   (the shell's session, with a sign-in link held), onIdentity (identity).
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

import { html } from './html.js';
import { CloseIcon, PrevIcon } from './icons.js';
import { showModal } from './modal.js';
import { screenOf } from './settings-screen.js';
import { FIRST, PAGES, SECTIONS } from './settings-sections.js';
import { SettingsMenu } from './SettingsMenu.js';

export function Settings(props) {
  const { section, syncState, onPick, onClose } = props;
  const dialog = useRef(null);
  const heading = useRef(null);
  const [last, setLast] = useState(FIRST);
  const { screen, shown, current, back } = screenOf(section, last, { sections: SECTIONS, pages: PAGES });

  useLayoutEffect(() => {
    showModal(dialog.current);
  }, []);

  // A section opened stays beside the menu when the reader goes back to it;
  // focus follows the screen: the menu's current item, or the heading.
  useLayoutEffect(() => {
    if (screen === 'section') {
      setLast(shown.key);
      heading.current?.focus();
    } else {
      dialog.current.querySelector('.settings-menu [aria-current="page"]')?.focus();
    }
  }, [section]);

  const cancel = (e) => {
    e.preventDefault();
    onClose();
  };
  const escape = (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    onClose();
  };
  // The backdrop is the dialog element's own box; a press there outside its
  // rectangle is on the backdrop, one on its padding is not.
  const backdrop = (e) => {
    if (e.target !== dialog.current) return;
    const r = dialog.current.getBoundingClientRect();
    if (e.clientX < r.left || e.clientX > r.right || e.clientY < r.top || e.clientY > r.bottom) onClose();
  };

  const View = shown.view;
  return html`<dialog class="settings" ref=${dialog} aria-labelledby="settings-title" data-screen=${screen}
    onCancel=${cancel} onKeyDown=${escape} onPointerDown=${backdrop}>
    <${SettingsMenu} rows=${SECTIONS} current=${current} syncState=${syncState} onPick=${onPick} />
    <div class="settings-body">
      ${back
        ? html`<button type="button" class="settings-back" onClick=${() => onPick(back.key)}>
            <${PrevIcon} />Back to ${back.title}</button>`
        : html`<button type="button" class="settings-back phone" aria-label="All settings"
            onClick=${() => onPick('')}><${PrevIcon} />Settings</button>`}
      <h3 class="settings-heading" id="settings-heading" tabindex="-1" ref=${heading}>${shown.title}</h3>
      <section class="settings-section" aria-labelledby="settings-heading">
        <${View} key=${shown.key} ...${props} />
      </section>
    </div>
    <button type="button" class="btn-close settings-close" aria-label="Close settings" onClick=${onClose}>
      <${CloseIcon} /></button>
  </dialog>`;
}
