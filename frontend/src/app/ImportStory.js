// The import dialog: a study link (or the code from one) pasted or typed,
// checked on every change; a valid study opens where the link itself would
// open it, and the dialog closes.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

import { html } from './html.js';
import { CloseIcon } from './icons.js';
import { showModal } from './modal.js';
import { decodeStory, shareFromHash } from '../queries/share.js';

// The payload in a pasted text: white space removed, the wrapping a mail
// client puts round a link stripped, then what follows "story=", or the
// text itself when it holds none.
export function payloadOf(text) {
  const bare = String(text ?? '').replace(/\s+/g, '').replace(/^[<"'([]+/, '').replace(/[>"')\]]+$/, '');
  return shareFromHash(bare) ?? bare;
}

export function ImportStory({ onOpen, onClose, clipboard = globalThis.navigator?.clipboard }) {
  const dialog = useRef(null);
  const [text, setText] = useState('');
  const [invalid, setInvalid] = useState(false);
  const latest = useRef('');
  useLayoutEffect(() => {
    showModal(dialog.current);
    dialog.current.querySelector('textarea')?.focus();
  }, []);

  async function check(value) {
    setText(value);
    latest.current = value;
    const payload = payloadOf(value);
    const study = payload ? await decodeStory(payload) : null;
    // A later change is being checked.
    if (latest.current !== value) return;
    setInvalid(!!payload && !study);
    if (study) {
      onOpen(payload);
      onClose();
    }
  }

  async function paste() {
    try {
      await check(await clipboard.readText());
    } catch {
      // a refused read does nothing
    }
  }

  return html`<dialog class="import-story" ref=${dialog} aria-label="Import a study"
      onCancel=${(e) => { e.preventDefault(); onClose(); }}>
    <div class="pane-head">
      <h2>Import a study</h2>
      <button type="button" class="btn-close" aria-label="Close import" title="Close" onClick=${onClose}><${CloseIcon} /></button>
    </div>
    <p>Paste a study link someone shared with you, or the code from it.</p>
    <textarea rows="3" aria-label="Shared study link" placeholder="https://.../#story=s1..." value=${text}
      onInput=${(e) => check(e.currentTarget.value)}></textarea>
    ${clipboard?.readText ? html`<button type="button" class="btn" onClick=${paste}>Paste from clipboard</button>` : null}
    ${invalid ? html`<p class="error" role="alert">This link is not a valid study.</p>` : null}
  </dialog>`;
}
