// The menu that asks which study a passage goes into: one item per study,
// then "New study", which turns into a field for its name. Up and Down move
// among the items, wrapping; Escape or a press outside closes it.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

import { html } from './html.js';
import { PlusIcon } from './icons.js';

export function StudyChooser({ studies, left, top, onPick, onCreate, onClose }) {
  const [naming, setNaming] = useState(false);
  const [name, setName] = useState('');
  const root = useRef(null);

  useLayoutEffect(() => { root.current.querySelector('[role="menuitem"], input')?.focus(); }, [naming]);
  useLayoutEffect(() => {
    const away = (e) => { if (!root.current?.contains(e.target)) onClose(); };
    document.addEventListener('pointerdown', away, true);
    return () => document.removeEventListener('pointerdown', away, true);
  }, []);

  function onKeyDown(e) {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onClose();
      return;
    }
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    const items = [...root.current.querySelectorAll('[role="menuitem"]')];
    if (!items.length) return;
    e.preventDefault();
    const i = items.indexOf(document.activeElement);
    const step = e.key === 'ArrowDown' ? 1 : -1;
    items[(i + step + items.length) % items.length].focus();
  }

  function create(e) {
    e.preventDefault();
    if (name.trim()) onCreate(name.trim());
  }

  return html`<div class="menu chooser" role="menu" aria-label="Choose a study" ref=${root} onKeyDown=${onKeyDown}
      style=${{ left: `${left}px`, top: `${top}px` }}>
    <p class="menu-label">Add to study</p>
    ${studies.map((s) => html`<button type="button" role="menuitem" class="row-btn" key=${s.id} onClick=${() => onPick(s)}>${s.name}</button>`)}
    ${studies.length ? html`<hr />` : null}
    ${naming
      ? html`<form onSubmit=${create}><input type="text" aria-label="Study name" placeholder="Study name" value=${name}
          onInput=${(e) => setName(e.currentTarget.value)} /></form>`
      : html`<button type="button" role="menuitem" class="row-btn" onClick=${() => setNaming(true)}><${PlusIcon} />New study</button>`}
  </div>`;
}
