// The study dropdown at the head of the study pane: the studies by name,
// then the acts on the current study (rename, share, make the default,
// export, delete), then "New study" and "Import a study". Closing it resets
// its fields, the share link and the delete question.
import { useState } from 'preact/hooks';

import { Confirm } from './Confirm.js';
import { CopyField } from './CopyField.js';
import { exportStudy } from './export-study.js';
import { html } from './html.js';
import { noteCount } from './note-list.js';
import { Picker } from './Picker.js';
import { APP_URL } from './public-url.js';
import { encodeStory, shareUrl } from '../queries/share.js';
import { attempt } from './attempt.js';

// The name the bar and the dropdown show for the pane's study.
export function storyName(story, shared) {
  if (story) return story.name;
  return shared ? `Shared: ${shared.name}` : '';
}

export function StorySwitcher({ shell: s, story, shared }) {
  const who = s.identity.value;
  const { queries, commands } = s;
  const [field, setField] = useState(null); // 'rename' | 'new' | null
  const [link, setLink] = useState('');
  const [asking, setAsking] = useState(false);
  const [error, setError] = useState('');
  if (!who) return null;
  const stories = queries.allStories(who);
  const chosen = queries.defaultStory(who);
  const reset = () => { setField(null); setLink(''); setAsking(false); setError(''); };

  const act = (fn) => attempt(setError, fn);

  async function share() {
    const payload = await encodeStory(queries.storyToShare(who, story.id));
    setLink(shareUrl(APP_URL, payload));
  }

  const name = storyName(story, shared);
  return html`<div class="story-head">
    <${Picker} label="Study" text=${name || 'Studies'} chevron className="story-picker" data-autofocus
      onClose=${reset}>${(close) => html`
      <div class="study-list" role="group" aria-label="Studies">
        ${stories.map((st) => {
          const n = queries.notesForStory(who, st.id).length;
          const isDefault = st.id === chosen?.id;
          return html`<button type="button" class="row-btn" aria-current=${st.id === story?.id ? 'true' : undefined}
            aria-label=${`${st.name}${isDefault ? ', default' : ''}, ${noteCount(n)}`}
            onClick=${() => { close(); s.openStory(st.id); }}>
            <span class="item-name">${st.name}</span>
            <span class="meta">${isDefault ? html`<span class="tag">Default</span> ` : null}${n}</span>
          </button>`;
        })}
      </div>
      ${story ? html`<hr />
        ${field === 'rename'
          ? html`<${NameField} label="Study name" initial=${story.name} onDone=${(text) => {
            if (text && act(() => commands.renameStory(who, story, text)) === null) return;
            setField(null);
          }} onEscape=${() => setField(null)} />`
          : html`<button type="button" class="row-btn" aria-label="Rename study" data-row="rename"
            onClick=${() => setField('rename')}>Rename</button>`}
        <button type="button" class="row-btn" onClick=${share}>${link ? 'Rebuild link' : 'Share'}</button>
        ${link ? html`<div class="share-box">
          <p class="hint">Anyone with the link can read this study. The link holds the notes themselves.</p>
          <${CopyField} label="Share link" value=${link}>
            ${navigator.share ? html`<button type="button" class="btn" aria-label="Send link"
              onClick=${() => navigator.share({ title: story.name, url: link }).catch(() => null)}>Send</button>` : null}
          <//>
        </div>` : null}
        ${story.id !== chosen?.id ? html`<button type="button" class="row-btn"
          onClick=${() => act(() => commands.setDefaultStory(who, story))}>Make this the default</button>` : null}
        <button type="button" class="row-btn" onClick=${() => exportStudy(s, story).catch((e) => setError(e.message))}>Export as Markdown</button>
        <button type="button" class="row-btn danger" aria-label="Delete study" aria-controls=${asking ? 'delete-study' : undefined}
          onClick=${() => setAsking(true)}>Delete</button>
        ${asking ? html`<${Confirm} id="delete-study"
          sentence=${`Delete this study? Its notes move to ${queries.defaultStoryWithout(who, story.id)?.name ?? 'My notes'}.`}
          act="Delete" actLabel="Delete study" onKeep=${() => setAsking(false)}
          onAct=${() => {
            if (act(() => commands.deleteStory(who, story)) === null) return;
            close();
            s.openStory(queries.defaultStory(who)?.id);
          }} />` : null}` : null}
      <hr />
      ${field === 'new'
        ? html`<${NameField} label="New study name" placeholder="Study name" onDone=${(text) => {
          if (!text) { setField(null); return; }
          const event = act(() => commands.addStory(who, { name: text }));
          if (!event) return;
          close();
          s.openStory(event.objectId);
        }} onEscape=${() => setField(null)} />`
        : html`<button type="button" class="row-btn" data-row="new" onClick=${() => setField('new')}>New study</button>`}
      <button type="button" class="row-btn" onClick=${() => { close(); s.session.importing.value = true; }}>Import a study</button>
      ${error ? html`<p class="error" role="alert">${error}</p>` : null}
    `}<//>
  </div>`;
}

// A one-line field that answers its trimmed text on Enter and gives focus
// back to its row on Escape, keeping the dropdown open.
function NameField({ label, initial = '', placeholder, onDone, onEscape }) {
  function onKeyDown(e) {
    if (e.key === 'Enter') { e.preventDefault(); onDone(e.currentTarget.value.trim()); }
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      const panel = e.currentTarget.closest('.panel');
      onEscape();
      requestAnimationFrame(() => panel?.querySelector(label === 'Study name' ? '[data-row="rename"]' : '[data-row="new"]')?.focus());
    }
  }
  return html`<input class="name-field" type="text" aria-label=${label} placeholder=${placeholder} value=${initial}
    ref=${(el) => el && !el.dataset.shown && (el.dataset.shown = '1', el.focus(), el.select())} onKeyDown=${onKeyDown} />`;
}
