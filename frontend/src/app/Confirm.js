// The one way the application asks before an act that erases or ends
// something: a sentence that says the consequence, the act named for what it
// does, and Keep. Focus starts on Keep, so Enter keeps; Escape keeps and goes
// no further. When it closes with focus inside, focus goes back to the
// control whose aria-controls names it.
import { useLayoutEffect, useRef } from 'preact/hooks';

import { html } from './html.js';

export function Confirm({ id, sentence, act, actLabel, onAct, onKeep, busy = false, children }) {
  const group = useRef(null);
  const keep = useRef(null);

  useLayoutEffect(() => {
    keep.current?.focus();
    const node = group.current;
    return () => {
      if (!node.contains(node.ownerDocument.activeElement)) return;
      const opener = [...node.ownerDocument.querySelectorAll('[aria-controls]')]
        .find((el) => el.getAttribute('aria-controls').split(/\s+/).includes(id));
      opener?.focus();
    };
  }, []);

  function onKeyDown(e) {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    onKeep();
  }

  return html`<div class="confirm" role="group" id=${id} aria-labelledby=${`${id}-sentence`} ref=${group} onKeyDown=${onKeyDown}>
    <p id=${`${id}-sentence`}>${sentence}</p>
    <div class="actions">
      <button type="button" class="btn btn-danger" aria-label=${actLabel} disabled=${busy} onClick=${onAct}>${act}</button>
      ${children}
      <button type="button" class="btn" ref=${keep} onClick=${onKeep}>Keep</button>
    </div>
  </div>`;
}
