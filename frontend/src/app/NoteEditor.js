// The editor in which a note is written or changed: the quote, a text field
// that grows with its text, and a foot with the study (for a new note), any
// extra act, Cancel and Save. Escape cancels; Command or Control Enter
// saves; a press outside while the text is blank drops it.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { html } from './html.js';
import { NoteAddIcon } from './icons.js';

const NEW = 'new';

// `studies` (optional): offer a study for the note, starting on `current`
// when it is one of them. Emits onSave({ body, storyId, newStory }),
// onCancel(), onGrow().
export function NoteEditor({ body = '', quote = '', studies = null, current = null, extra = null, below = null,
  onSave, onCancel, onGrow = () => {} }) {
  const [text, setText] = useState(body);
  const [typed, setTyped] = useState(false);
  const [study, setStudy] = useState(studies?.some((s) => s.id === current) ? current : '');
  const [name, setName] = useState('');
  const root = useRef(null);
  const field = useRef(null);

  // Another device's change shows while the reader has not typed.
  useEffect(() => { if (!typed) setText(body); }, [body]);

  useLayoutEffect(() => {
    const el = field.current;
    el.style.height = 'auto';
    el.style.height = `${el.scrollHeight}px`;
    onGrow();
  }, [text]);
  useLayoutEffect(() => { field.current.focus({ preventScroll: true }); }, []);

  const blank = !text.trim();
  useLayoutEffect(() => {
    if (!blank) return undefined;
    const away = (e) => { if (!root.current?.contains(e.target)) onCancel(); };
    document.addEventListener('pointerdown', away, true);
    return () => document.removeEventListener('pointerdown', away, true);
  }, [blank]);

  function save() {
    const trimmed = text.trim();
    const newStory = study === NEW ? name.trim() : '';
    if (!trimmed || (study === NEW && !newStory)) return;
    onSave({ body: trimmed, storyId: study === NEW ? '' : study, newStory });
  }

  function onKeyDown(e) {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onCancel();
    } else if (e.key === 'Enter' && (e.metaKey || e.ctrlKey)) {
      e.preventDefault();
      save();
    }
  }

  return html`<div class="editor" ref=${root} onKeyDown=${onKeyDown} onClick=${(e) => e.stopPropagation()}>
    ${quote ? html`<p class="quote">${quote}</p>` : null}
    <textarea ref=${field} rows="1" aria-label="Note" placeholder="Add a note" value=${text}
      onInput=${(e) => { setText(e.currentTarget.value); setTyped(true); }}></textarea>
    <div class="editor-foot">
      ${studies ? html`<select aria-label="Study for this note" value=${study} onChange=${(e) => setStudy(e.currentTarget.value)}>
        <option value="">No study</option>
        ${studies.map((s) => html`<option value=${s.id}>${s.name}</option>`)}
        <option value=${NEW}>New study...</option>
      </select>` : null}
      ${study === NEW ? html`<input type="text" aria-label="New study name" placeholder="Study name" value=${name}
        onInput=${(e) => setName(e.currentTarget.value)} />` : null}
      <span class="grow"></span>
      ${extra}
      <button type="button" class="btn" aria-label="Cancel" onClick=${onCancel}>Cancel</button>
      <button type="button" class="save" aria-label="Save" title="Save (Ctrl+Enter)" disabled=${blank}
        onClick=${save}><${NoteAddIcon} /></button>
    </div>
    ${below}
  </div>`;
}
