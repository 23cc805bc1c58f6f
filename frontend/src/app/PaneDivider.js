// A vertical separator between panes. Its value is its x in the window; the
// arrows move it 16 px, Home and End to its bounds, a drag with the primary
// button follows the pointer, and a double-click asks for the reset.
import { useRef } from 'preact/hooks';

import { html } from './html.js';
import { clamp } from './layout.js';

export const STEP = 16;

export function PaneDivider({ label, value, min, max, onChange, onReset }) {
  const dragging = useRef(false);
  const move = (x) => onChange(Math.round(clamp(min, x, max)));

  function onKeyDown(e) {
    const to = { ArrowLeft: value - STEP, ArrowRight: value + STEP, Home: min, End: max }[e.key];
    if (to === undefined) return;
    e.preventDefault();
    e.stopPropagation();
    move(to);
  }

  function onPointerDown(e) {
    if (e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    dragging.current = true;
  }

  function onPointerMove(e) {
    if (dragging.current) move(e.clientX);
  }

  function onPointerEnd(e) {
    dragging.current = false;
    if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
  }

  return html`<div
    class="divider"
    role="separator"
    tabindex="0"
    aria-orientation="vertical"
    aria-label=${label}
    aria-valuenow=${Math.round(value)}
    aria-valuemin=${Math.round(min)}
    aria-valuemax=${Math.round(max)}
    onKeyDown=${onKeyDown}
    onPointerDown=${onPointerDown}
    onPointerMove=${onPointerMove}
    onPointerUp=${onPointerEnd}
    onPointerCancel=${onPointerEnd}
    onDblClick=${onReset}
  ></div>`;
}
