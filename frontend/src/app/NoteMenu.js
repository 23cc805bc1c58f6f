// A note's actions menu in the study pane. It is fixed to the window, so a
// scrolling pane never clips it, and it is walked with the keyboard: the
// arrows move with wrap-around, Home and End go to the ends, Escape closes
// and gives focus back to the button, Tab closes. Only one is open at a
// time: opening one closes any other quietly.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

import { Confirm } from './Confirm.js';
import { html } from './html.js';

const EDGE = 8;
const GAP = 4;
let closeOpen = null;
let serial = 0;

// Where a menu of `size` goes beside a button at `box` in a window of
// `view`: below the button at its left edge, moved to end at the button's
// right edge near the window's right, above the button near the bottom, and
// never closer than EDGE to any edge.
export function menuPosition(box, size, view) {
  let left = box.left;
  if (left + size.width > view.width - EDGE) left = box.right - size.width;
  let top = box.bottom + GAP;
  if (top + size.height > view.height - EDGE) top = box.top - GAP - size.height;
  return { left: Math.max(EDGE, left), top: Math.max(EDGE, top) };
}

export function NoteMenu({ index, count, writable, stories, current, onEdit, onUp, onDown, onMoveTo, onAddBelow, onDelete }) {
  const [open, setOpen] = useState(false);
  const [view, setView] = useState('main');
  const [asking, setAsking] = useState(false);
  const [id] = useState(() => `note-menu-${++serial}`);
  const button = useRef(null);
  const menu = useRef(null);

  function close(returnFocus) {
    setOpen(false);
    setView('main');
    setAsking(false);
    if (closeOpen === quietClose) closeOpen = null;
    if (returnFocus) button.current?.focus();
  }
  const quietClose = () => close(false);

  function toggle() {
    if (open) { close(true); return; }
    closeOpen?.();
    closeOpen = quietClose;
    setOpen(true);
  }

  const items = () => [...(menu.current?.querySelectorAll('[role="menuitem"], [role="menuitemradio"]') ?? [])];

  // Placed after each draw, so the delete question growing the menu moves
  // it up by just the overflow.
  useLayoutEffect(() => {
    if (!open || !menu.current) return;
    const m = menu.current;
    const pos = menuPosition(button.current.getBoundingClientRect(), { width: m.offsetWidth, height: m.offsetHeight },
      { width: window.innerWidth, height: window.innerHeight });
    m.style.left = `${pos.left}px`;
    m.style.top = `${pos.top}px`;
  });

  useLayoutEffect(() => {
    if (!open || asking) return;
    const all = items();
    (all.find((el) => el.getAttribute('aria-checked') === 'true') ?? all[0])?.focus();
  }, [open, view, asking]);

  useLayoutEffect(() => {
    if (!open) return undefined;
    const outside = (e) => {
      if (!menu.current?.contains(e.target) && !button.current?.contains(e.target)) close(false);
    };
    const scrolled = (e) => { if (e.target instanceof Node && e.target.contains(button.current)) close(false); };
    const resized = () => close(false);
    document.addEventListener('pointerdown', outside, true);
    document.addEventListener('scroll', scrolled, true);
    window.addEventListener('resize', resized);
    return () => {
      document.removeEventListener('pointerdown', outside, true);
      document.removeEventListener('scroll', scrolled, true);
      window.removeEventListener('resize', resized);
    };
  }, [open]);

  function onKeyDown(e) {
    if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); close(true); return; }
    if (e.key === 'Tab') { close(false); return; }
    if (asking) return;
    const all = items();
    const at = all.indexOf(document.activeElement);
    let next = null;
    if (e.key === 'ArrowDown') next = (at + 1) % all.length;
    else if (e.key === 'ArrowUp') next = (at - 1 + all.length) % all.length;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = all.length - 1;
    if (next === null) return;
    e.preventDefault();
    all[next]?.focus();
  }

  // Acts that keep the reader on this note give focus back to its button.
  const run = (fn, { back = false } = {}) => () => {
    close(false);
    fn();
    if (back) requestAnimationFrame(() => button.current?.focus());
  };
  const item = (label, fn) => html`<button type="button" role="menuitem" class="row-btn" onClick=${fn}>${label}</button>`;

  let content;
  if (view === 'stories') {
    content = html`
      ${item('Back', () => setView('main'))}
      ${stories.map((st) => html`<button type="button" role="menuitemradio" class="row-btn"
        aria-checked=${st.id === current ? 'true' : 'false'}
        onClick=${st.id === current ? () => close(true) : run(() => onMoveTo(st.id))}>${st.name}</button>`)}`;
  } else {
    content = html`
      ${item('Edit', run(onEdit))}
      ${index > 0 ? item('Move up', run(onUp, { back: true })) : null}
      ${index < count - 1 ? item('Move down', run(onDown, { back: true })) : null}
      ${item('Move to study', () => setView('stories'))}
      ${writable ? item('Add a note below', run(onAddBelow)) : null}
      <hr />
      <button type="button" role="menuitem" class="row-btn danger" aria-label="Delete note"
        aria-controls=${asking ? `${id}-delete` : undefined} onClick=${() => setAsking(true)}>Delete</button>
      ${asking ? html`<${Confirm} id=${`${id}-delete`} sentence="Delete this note? You cannot undo this." act="Delete"
        actLabel="Delete" onAct=${run(onDelete)} onKeep=${() => setAsking(false)} />` : null}`;
  }

  return html`<button type="button" class="icon-btn note-menu-btn" ref=${button} data-menu=${id}
      aria-label="Note actions" aria-haspopup="menu" aria-expanded=${open ? 'true' : 'false'}
      aria-controls=${open ? id : undefined} onClick=${toggle}>⋯</button>
    ${open ? html`<div class="panel note-menu" role="menu" aria-label="Note actions" id=${id} ref=${menu}
      onKeyDown=${onKeyDown}>${content}</div>` : null}`;
}
