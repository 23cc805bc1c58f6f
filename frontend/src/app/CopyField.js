// A read-only field holding a link, with a button that copies it and room
// for further buttons after it. Copying selects the field's text first, so
// that where the platform offers no clipboard, or the write fails or never
// answers, the reader can copy it by hand.
import { useEffect, useRef, useState } from 'preact/hooks';

import { html } from './html.js';

// `clipboard` stands in for the platform's where given.
export function CopyField({ value, label, clipboard = null, children }) {
  const field = useRef(null);
  const [copied, setCopied] = useState(false);
  // A new value has not been copied yet.
  useEffect(() => setCopied(false), [value]);
  async function copy() {
    field.current.focus();
    field.current.select();
    try {
      await (clipboard ?? globalThis.navigator.clipboard).writeText(value);
      setCopied(true);
    } catch {
      // No clipboard, or a refused write: the text stays selected.
    }
  }
  return html`<div class="copy-field">
    <input ref=${field} type="text" readonly aria-label=${label} value=${value} onFocus=${(e) => e.currentTarget.select()} />
    <button type="button" class="btn" onClick=${copy}>${copied ? 'Copied' : 'Copy link'}</button>
    ${children}
  </div>`;
}
