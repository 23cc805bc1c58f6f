// A read-only field holding a link, with a button that copies it and room
// for further buttons after it. Where the platform offers no clipboard, or
// the write fails, the field's text is selected for the reader to copy.
import { useEffect, useRef, useState } from 'preact/hooks';

import { html } from './html.js';

export function CopyField({ value, label, clipboard = globalThis.navigator?.clipboard, children }) {
  const field = useRef(null);
  const [copied, setCopied] = useState(false);
  // A new value has not been copied yet.
  useEffect(() => setCopied(false), [value]);
  const selectAll = () => {
    field.current.focus();
    field.current.select();
  };
  async function copy() {
    try {
      if (!clipboard?.writeText) throw new Error('no clipboard');
      await clipboard.writeText(value);
      setCopied(true);
    } catch {
      selectAll();
    }
  }
  return html`<div class="copy-field">
    <input ref=${field} type="text" readonly aria-label=${label} value=${value} onFocus=${(e) => e.currentTarget.select()} />
    <button type="button" class="btn" onClick=${copy}>${copied ? 'Copied' : 'Copy link'}</button>
    ${children}
  </div>`;
}
