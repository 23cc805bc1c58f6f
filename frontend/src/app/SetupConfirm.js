// Asks before a setup link switches this device to the identity and the
// bucket it names, saying which bucket. Keep, Escape and a closed dialog
// change nothing.
import { useLayoutEffect, useRef } from 'preact/hooks';

import { html } from './html.js';
import { showModal } from './modal.js';

export function SetupConfirm({ question }) {
  const asked = question?.state.value;
  if (!asked) return null;
  return html`<${SetupDialog} asked=${asked} answer=${question.answer} />`;
}

function SetupDialog({ asked, answer }) {
  const dialog = useRef(null);
  useLayoutEffect(() => {
    showModal(dialog.current);
  }, []);
  return html`<dialog class="unlock" ref=${dialog} aria-labelledby="setup-title"
    onCancel=${(e) => { e.preventDefault(); answer(false); }}>
    <h2 id="setup-title">Set up sync</h2>
    <p>This link syncs this device with the bucket ${asked.bucket} at ${asked.endpoint}.
      Only open links from your own devices.</p>
    <p>Notes already on this device stay here.</p>
    <div class="unlock-acts">
      <button type="button" class="btn" autofocus onClick=${() => answer(false)}>Keep</button>
      <button type="button" class="btn btn-primary" onClick=${() => answer(true)}>Set up sync</button>
    </div>
  </dialog>`;
}
