// The unlock dialog: asks for the passphrase of an encrypted synced log when
// the keychain needs one it does not keep. "Unlock" answers what was typed,
// "Not now" and Escape answer nothing; either way the field is emptied.
import { useLayoutEffect, useRef } from 'preact/hooks';

import { html } from './html.js';
import { showModal } from './modal.js';

export function Unlock({ passphrase }) {
  if (!passphrase?.state.value.open) return null;
  return html`<${UnlockDialog} passphrase=${passphrase} />`;
}

function UnlockDialog({ passphrase }) {
  const dialog = useRef(null);
  const field = useRef(null);
  useLayoutEffect(() => {
    showModal(dialog.current);
  }, []);
  const answer = (value) => {
    field.current.value = '';
    passphrase.answer(value);
  };
  return html`<dialog class="unlock" ref=${dialog} aria-labelledby="unlock-title"
    onCancel=${(e) => { e.preventDefault(); answer(null); }}>
    <form onSubmit=${(e) => { e.preventDefault(); answer(field.current.value); }}>
      <h2 id="unlock-title">Unlock sync</h2>
      <p>Your synced notes are encrypted. Enter the passphrase to sync on this device.</p>
      <label class="field">Passphrase
        <input ref=${field} type="password" name="passphrase" autocomplete="current-password" autofocus /></label>
      <div class="unlock-acts">
        <button type="button" class="btn" onClick=${() => answer(null)}>Not now</button>
        <button type="submit" class="btn btn-primary">Unlock</button>
      </div>
    </form>
  </dialog>`;
}
