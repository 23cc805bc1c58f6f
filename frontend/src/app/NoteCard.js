// One note beside the text: its quote, its body and its study, and in place
// the editor that changes or deletes it.
import { useState } from 'preact/hooks';

import { Confirm } from './Confirm.js';
import { html } from './html.js';
import { NoteEditor } from './NoteEditor.js';

// Its place in the margins is the reader's: written straight onto the
// element, which keeps it while the card is drawn again.
export function NoteCard({ note, study, quote, active, inSheet = false, onActive, onUpdate, onDelete, onGrow }) {
  const [editing, setEditing] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const confirmId = `delete-${note.id}`;
  const id = `card-${note.id}`;

  if (editing) {
    return html`<div class="note-card editing" id=${id} data-note=${note.id} data-sheet=${inSheet ? '' : undefined}>
      <${NoteEditor} body=${note.body} quote=${quote} onGrow=${onGrow}
        onSave=${({ body }) => { onUpdate(body); setEditing(false); }}
        onCancel=${() => { setEditing(false); setConfirming(false); }}
        extra=${html`<button type="button" class="btn btn-outline-danger" aria-label="Delete note"
          aria-controls=${confirmId} onClick=${() => setConfirming(true)}>Delete</button>`}
        below=${confirming ? html`<${Confirm} id=${confirmId} sentence="Delete this note? You cannot undo this."
          act="Delete" actLabel="Confirm delete" onAct=${onDelete} onKeep=${() => setConfirming(false)} />` : null} />
    </div>`;
  }

  const open = (e) => {
    if (e.target.closest('a')) return;
    setEditing(true);
  };
  return html`<div class=${`note-card${active ? ' active' : ''}`} id=${id} data-note=${note.id} tabindex="0"
      data-sheet=${inSheet ? '' : undefined}
      onClick=${open} onKeyDown=${(e) => { if (e.key === 'Enter' && e.target === e.currentTarget) open(e); }}
      onMouseEnter=${() => onActive(note.id)} onMouseLeave=${() => onActive(null)}
      onFocus=${() => onActive(note.id)} onBlur=${() => onActive(null)}>
    ${quote ? html`<p class="quote">${quote}</p>` : null}
    <p class="body">${note.body}</p>
    <div class="card-foot">
      ${study ? html`<a class="chip" href=${`#/stories/${study.id}`} aria-label=${`Study: ${study.name}`}>${study.name}</a>` : null}
      <button type="button" class="visually-hidden" aria-label="Edit note" onClick=${open}>Edit</button>
    </div>
  </div>`;
}
