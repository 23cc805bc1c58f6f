// The study pane: one study's notes in the reader's order, each with the
// verse it is on, and every act on them: write a note anywhere in the list,
// edit, reorder by dragging or from a note's menu, move to another study,
// delete. A study that a share link carries shows read-only, with the offer
// to add it. The pane holds ids only and re-reads the folded state on every
// draw, so a pull from another device shows at once; it writes only through
// commands.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { html } from './html.js';
import { noteCount, noteListFor, refParts } from './note-list.js';
import { NoteMenu } from './NoteMenu.js';
import { format } from './router.js';
import { StorySwitcher } from './StorySwitcher.js';
import { attempt } from './attempt.js';

export function StoryPage({ shell: s }) {
  const who = s.identity.value;
  const key = s.storyKey.value;
  const r = s.route.value;
  const onShared = r.page === 'shared';
  const shared = onShared ? s.session.shared.value : null;
  const { queries, commands } = s;

  const [editingId, setEditingId] = useState(null);
  const [addAt, setAddAt] = useState(null);
  const [dragId, setDragId] = useState(null);
  const [dropAt, setDropAt] = useState(null);
  const [refused, setRefused] = useState(false);
  const [dismissed, setDismissed] = useState(false);
  const [error, setError] = useState('');
  const list = useRef(null);

  // Everything the pane holds belongs to one study.
  useLayoutEffect(() => {
    setEditingId(null);
    setAddAt(null);
    setDragId(null);
    setDropAt(null);
    setRefused(false);
    setDismissed(false);
    setError('');
    list.current?.closest('.story-pane')?.scrollTo?.(0, 0);
  }, [key]);

  const story = who && key ? queries.findStory(who, key) : null;
  const preview = !!(onShared && shared && !story);
  const decoding = onShared && shared === null;
  const notes = preview ? shared.notes : (who && story ? queries.notesForStory(who, story.id) : []);
  const lacking = onShared && shared && story ? shared.notes.filter((n) => !queries.findNote(who, n.id)).length : 0;
  const adopted = !!(onShared && shared && story && lacking === 0);
  const writable = !!story && !preview;

  // Once the link's study is all here, the ordinary route shows it.
  useEffect(() => {
    if (adopted) s.router.replace({ page: 'story', storyId: story.id, shared: null });
  }, [adopted]);

  // The version being read quotes and labels the notes.
  const translation = r.translation;
  const books = s.books.value;
  const noteList = noteListFor({ bible: s.bible, translation, books });
  noteList.loaded.value;

  // A note the reader pointed at is brought to the middle and focused.
  const focusId = s.focusNoteId.value;
  useEffect(() => {
    if (!focusId) return;
    const row = list.current?.querySelector(`[data-note="${CSS.escape(focusId)}"]`);
    if (!row) return;
    row.scrollIntoView({ block: 'center' });
    row.focus({ preventScroll: true });
    s.focusNoteId.value = null;
  }, [focusId, notes.length]);

  const act = (fn) => attempt(setError, fn);

  const move = (note, place) => act(() => commands.moveNote(who, note, { storyId: story.id, ...place }));

  function drop() {
    const dragged = notes.find((n) => n.id === dragId);
    const at = dropAt;
    setDragId(null);
    setDropAt(null);
    if (!dragged || at === null) return;
    const before = notes[at];
    const after = notes[at - 1];
    // Landing next to itself is no move.
    if (before?.id === dragged.id || after?.id === dragged.id) return;
    move(dragged, before ? { before: before.id } : { after: notes[notes.length - 1].id });
  }

  function addNote(body) {
    const before = notes[addAt];
    const done = act(() => commands.addNote(who, { body, storyId: story.id, ...(before ? { before: before.id } : {}) }));
    if (done) setAddAt(null);
  }

  function adopt() {
    act(() => commands.importSharedStory(who, shared));
    if (!queries.findStory(who, shared.id)) setRefused(true);
  }

  // A shared route shows nothing until its link has decoded.
  if (decoding) return null;

  let offer = null;
  if (onShared && shared && (preview || lacking > 0) && !dismissed) {
    offer = refused
      ? html`<p class="notice error" role="alert">You deleted this study on this device, so it cannot be added again.</p>`
      : html`<div class="notice offer" role="status">
        <span>${preview ? `Shared with you, ${noteCount(notes.length)}` : `This link has ${noteCount(lacking)} you do not have`}</span>
        <span class="actions">
          <button type="button" class="btn btn-primary" onClick=${adopt}>${preview ? 'Add to my studies' : 'Add them'}</button>
          <button type="button" class="btn" aria-label="Dismiss" onClick=${() => setDismissed(true)}>Not now</button>
        </span>
      </div>`;
  }

  let body;
  if (onShared && shared === false) {
    body = html`<p class="notice error" role="alert">This link is not a valid study. Pick a study above to go on.</p>`;
  } else if (key && !story && !preview) {
    body = onShared ? null : html`<p class="notice error" role="alert">Study not found.</p>`;
  } else {
    const rows = [];
    const stories = preview ? [] : s.queries.allStories(s.identity.value);
    notes.forEach((note, i) => {
      if (writable && addAt === i) {
        rows.push(html`<li key=${`add-${i}`} class="note-add"><${NoteEditor} label="New note" onSave=${addNote}
          onCancel=${() => { setAddAt(null); refocus(list.current, i); }} /></li>`);
      } else if (writable && i > 0) {
        rows.push(html`<li key=${`gap-${i}`} class="note-gap"><button type="button" class="gap-btn" data-gap=${i}
          aria-label="Add a note here" title="Add a note here" onClick=${() => setAddAt(i)}>+</button></li>`);
      }
      rows.push(html`<${NoteRow} key=${note.id} note=${note} index=${i} count=${notes.length} preview=${preview}
        writable=${writable} editing=${editingId === note.id} noteList=${noteList} shell=${s} story=${story} stories=${stories}
        dragging=${dragId === note.id} dropBefore=${dragId && dropAt === i} dropAfter=${dragId && dropAt === notes.length && i === notes.length - 1}
        onEdit=${() => setEditingId(note.id)} onEdited=${(text) => { if (act(() => commands.updateNote(who, note, text))) setEditingId(null); }}
        onStopEditing=${() => setEditingId(null)}
        onUp=${() => move(note, { before: notes[i - 1].id })} onDown=${() => move(note, { after: notes[i + 1].id })}
        onMoveTo=${(id) => act(() => commands.moveNote(who, note, { storyId: id }))}
        onAddBelow=${() => setAddAt(i + 1)} onDelete=${() => act(() => commands.deleteNote(who, note))}
        onDragStart=${() => setDragId(note.id)} onDragEnd=${() => { setDragId(null); setDropAt(null); }}
        onDragOver=${(below) => setDropAt(below ? i + 1 : i)} onDrop=${drop} />`);
    });
    body = html`
      ${notes.length === 0 ? html`<p class="empty">No notes here yet. Select a verse while reading to write one.</p>` : null}
      <ol class="note-list" ref=${list} onDragOver=${(e) => dragId && e.preventDefault()} onDrop=${(e) => { e.preventDefault(); drop(); }}>
        ${rows}
        ${writable && addAt === notes.length ? html`<li class="note-add"><${NoteEditor} label="New note" onSave=${addNote}
          onCancel=${() => { setAddAt(null); refocus(list.current, notes.length); }} /></li>` : null}
      </ol>
      ${writable && addAt !== notes.length ? html`<button type="button" class="btn add-note" data-add-end
        onClick=${() => setAddAt(notes.length)}>Add a note</button>` : null}`;
  }

  return html`<div class="story-page">
    <${StorySwitcher} shell=${s} story=${story} shared=${preview ? shared : null} />
    ${offer}
    ${error ? html`<p class="notice error" role="alert">${error}</p>` : null}
    ${body}
  </div>`;
}

// After a composer closes, focus goes back to what opened it: the gap
// button of its row, the menu button of the row above, or "Add a note".
function refocus(listEl, at) {
  requestAnimationFrame(() => {
    const pane = listEl?.closest('.story-page');
    const target = pane?.querySelector(`[data-gap="${at}"]`)
      ?? pane?.querySelectorAll('.note-row [data-menu]')[at - 1]
      ?? pane?.querySelector('[data-add-end]');
    target?.focus();
  });
}

function NoteRow({
  note, index, count, preview, writable, editing, noteList, shell: s, story, stories, dragging, dropBefore, dropAfter,
  onEdit, onEdited, onStopEditing, onUp, onDown, onMoveTo, onAddBelow, onDelete, onDragStart, onDragEnd, onDragOver, onDrop,
}) {
  const row = useRef(null);
  const verse = refParts(note.ref);
  const place = verse ? { ...verse, ...s.placeOf(note) } : null;
  const quote = place ? noteList.quote(note, place) : '';
  const body = String(note.body ?? '');
  // The verse keeps the study open beside the reader.
  const href = place ? format({ ...s.route.value, page: 'story', storyId: story?.id ?? null, shared: null, ...place }) : null;

  function dragStart(e) {
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData('text/plain', note.id);
    if (row.current) e.dataTransfer.setDragImage(row.current, 16, 16);
    onDragStart();
  }
  function dragOver(e) {
    e.preventDefault();
    e.stopPropagation();
    const box = row.current.getBoundingClientRect();
    onDragOver(e.clientY > box.top + box.height / 2);
  }

  const cls = `note-row card${dragging ? ' dragging' : ''}${dropBefore ? ' drop-before' : ''}${dropAfter ? ' drop-after' : ''}`;
  return html`<li class=${cls} ref=${row} data-note=${note.id} tabindex="-1"
      onDragOver=${preview ? undefined : dragOver} onDrop=${preview ? undefined : (e) => { e.preventDefault(); e.stopPropagation(); onDrop(); }}
      onPointerEnter=${() => { s.activeNoteId.value = note.id; }} onPointerLeave=${() => { s.activeNoteId.value = null; }}>
    ${preview ? null : html`<span class="handle" draggable="true" title="Drag to reorder" aria-hidden="true"
      onDragStart=${dragStart} onDragEnd=${onDragEnd}>⠿</span>`}
    <div class="note-main">
      ${place ? html`<p class="note-meta"><a href=${href}>${noteList.label(place)}</a>${body && quote
        ? html`<span class="note-quote"> · ${quote}</span>` : null}</p>` : null}
      ${editing
        ? html`<${NoteEditor} label="Edit note" initial=${body} onSave=${onEdited} onCancel=${onStopEditing} />`
        : html`<p class=${body ? 'note-body' : 'note-body clip'}>${body || quote}</p>`}
    </div>
    ${preview ? null : html`<${NoteMenu} index=${index} count=${count} writable=${writable}
      stories=${stories} current=${story?.id}
      onEdit=${onEdit} onUp=${onUp} onDown=${onDown}
      onMoveTo=${onMoveTo} onAddBelow=${onAddBelow} onDelete=${onDelete} />`}
  </li>`;
}

// The editor of a note's body: it answers the trimmed body on save and
// refuses an empty one; Escape cancels, Ctrl or Cmd with Enter saves.
export function NoteEditor({ label, initial = '', onSave, onCancel }) {
  const [text, setText] = useState(initial);
  const [refused, setRefused] = useState(false);
  const field = useRef(null);
  useLayoutEffect(() => field.current?.focus(), []);
  function save() {
    const body = text.trim();
    if (!body) { setRefused(true); return; }
    onSave(body);
  }
  function onKeyDown(e) {
    if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); onCancel(); }
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) { e.preventDefault(); save(); }
  }
  return html`<div class="note-editor" onKeyDown=${onKeyDown}>
    <textarea ref=${field} aria-label=${label} rows="3" value=${text}
      onInput=${(e) => { setText(e.currentTarget.value); setRefused(false); }}></textarea>
    ${refused ? html`<p class="error" role="alert">Write something first, or cancel.</p>` : null}
    <div class="actions">
      <button type="button" class="btn btn-primary" onClick=${save}>Save</button>
      <button type="button" class="btn" onClick=${onCancel}>Cancel</button>
    </div>
  </div>`;
}
