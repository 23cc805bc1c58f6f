// A borderless select-like button that opens a panel. The button's label is
// its own label, a comma and a space, and its text. Opening focuses the
// panel's current item (else its first button); pressing the button again,
// Escape inside the panel or choosing an item closes it and returns focus to
// the button; a press outside closes it where focus is.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

import { html } from './html.js';

let serial = 0;

// Other attributes given go on the button.
export function Picker({ label, text, short, chevron = false, className = '', onClose, children, ...attrs }) {
  const [open, setOpen] = useState(false);
  const [id] = useState(() => `picker-${++serial}`);
  const button = useRef(null);
  const panel = useRef(null);

  function close(returnFocus) {
    setOpen(false);
    if (returnFocus) button.current?.focus();
    onClose?.();
  }

  useLayoutEffect(() => {
    if (!open) return;
    const p = panel.current;
    const r = button.current.getBoundingClientRect();
    const width = p.offsetWidth;
    const left = Math.min(Math.max(16, r.left + r.width / 2 - width / 2), window.innerWidth - width - 16);
    p.style.left = `${Math.max(16, left)}px`;
    // Under the bar when the picker sits in it, not over its lower edge.
    const edge = button.current.closest('.bar')?.getBoundingClientRect().bottom ?? r.bottom;
    p.style.top = `${Math.max(r.bottom, edge) + 8}px`;
    (p.querySelector('[aria-current="true"]') ?? p.querySelector('button'))?.focus();
  }, [open]);

  useLayoutEffect(() => {
    if (!open) return undefined;
    const outside = (e) => {
      if (!panel.current?.contains(e.target) && !button.current?.contains(e.target)) close(false);
    };
    document.addEventListener('pointerdown', outside, true);
    return () => document.removeEventListener('pointerdown', outside, true);
  }, [open]);

  function onKeyDown(e) {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    close(true);
  }

  return html`<button
      ...${attrs}
      type="button"
      class=${`picker ${className}`}
      ref=${button}
      aria-label=${`${label}, ${text}`}
      aria-haspopup="dialog"
      aria-expanded=${open ? 'true' : 'false'}
      aria-controls=${open ? id : undefined}
      onClick=${() => (open ? close(true) : setOpen(true))}
    >${short ?? text}${chevron ? html`<span aria-hidden="true"> ▾</span>` : null}</button>
    ${open ? html`<div class="panel" role="dialog" aria-label=${label} id=${id} ref=${panel} onKeyDown=${onKeyDown}>
      ${children(() => close(true))}
    </div>` : null}`;
}
