// The top-level view: the bar, the panes under it and the dialogs over them.
// It builds the shell state once, provides it to every view under it, and
// stops it when it goes.
import { createContext } from 'preact';
// Loading the signals binding makes every view redraw when a signal it read changes.
import '@preact/signals';
import { useContext, useEffect, useLayoutEffect, useMemo, useRef } from 'preact/hooks';

import { BookPicker } from './BookPicker.js';
import { html } from './html.js';
import { ImportStory } from './ImportStory.js';
import { endLastScreen } from './last-screen.js';
import { GearIcon, NextIcon, NotesIcon, PrevIcon, SearchIcon } from './icons.js';
import { PaneDivider } from './PaneDivider.js';
import { PHONE } from './layout.js';
import { Reader } from './Reader.js';
import { format } from './router.js';
import { SearchPane } from './SearchPane.js';
import { Settings } from './Settings.js';
import { StoryPage } from './StoryPage.js';
import { createShell, syncWord } from './shell.js';
import { SetupConfirm } from './SetupConfirm.js';
import { Unlock } from './Unlock.js';
import { TranslationPicker } from './TranslationPicker.js';

export const AppContext = createContext(null);
export const useApp = () => useContext(AppContext);

export function App(props) {
  const shell = useMemo(() => createShell(props), []);
  useEffect(() => () => shell.stop(), []);
  return html`<${AppContext.Provider} value=${shell}><${Frame} /><${SetupConfirm} question=${props.setupQuestion} /><//>`;
}

function Frame() {
  const s = useApp();
  const l = s.layout.value;
  const r = s.route.value;
  const split = s.split.value;
  const style = { '--search-w': `${l.searchWidth}px`, '--story-w': `${l.storyWidth}px` };
  return html`<div class="shell" data-search=${l.searchOverlay ? 'overlay' : 'column'}
      data-red=${s.redLetters.value ? 'on' : 'off'} data-split=${split ? '' : undefined} style=${style}>
    <${Bar} />
    <div class="row">
      ${s.searchPane ? html`<${Search} overlay=${l.searchOverlay} />` : null}
      ${l.searchColumn ? html`<${PaneDivider} label="Resize search" ...${l.searchDivider}
        onChange=${(x) => s.setWidth('search', x)} onReset=${() => s.setWidth('search', null)} />` : null}
      <div class="main">
        <${Notices} />
        <div class="content">
          <${BiblePane} />
          ${split && l.columns ? html`<${PaneDivider} label="Resize study" ...${l.storyDivider}
            onChange=${(x) => s.setWidth('story', s.viewport.peek() - x)} onReset=${() => s.setWidth('story', null)} />` : null}
          ${split ? html`<${StoryPane} />` : null}
        </div>
      </div>
    </div>
    ${r.settings !== null ? html`<${SettingsHost} />` : null}
    ${s.session.importing.value ? html`<${ImportStory} onClose=${() => { s.session.importing.value = false; }}
      onOpen=${(payload) => { window.location.hash = `story=${payload}`; }} />` : null}
    ${s.updated.value ? html`<div role="status"><button type="button" class="notice quiet"
      onClick=${s.dismissUpdated}>${s.updated.value}</button></div>` : null}
  </div>`;
}

function Bar() {
  const s = useApp();
  const bar = useRef(null);
  useLayoutEffect(() => {
    const root = document.documentElement;
    // The observer's first report comes with the first frame's layout; a
    // measure here would lay the page out before the core's download has
    // been taken in, and hold up its compile.
    const observer = new ResizeObserver(() => root.style.setProperty('--bar', `${bar.current.getBoundingClientRect().height}px`));
    observer.observe(bar.current);
    return () => observer.disconnect();
  }, []);

  const r = s.route.value;
  const { prev, next } = s.place.value;
  const state = s.syncState.value;
  const story = s.split.value ? s.story.value : null;
  const link = (to) => format({ ...r, ...to, verse: null });
  const arrow = (to, label, key, Icon) => (to
    ? html`<a class="bar-arrow" href=${link(to)} aria-label=${label} title=${`${label} (${key})`}><${Icon} /></a>`
    : html`<span class="bar-arrow empty" aria-hidden="true"></span>`);

  return html`<header class="bar" ref=${bar}>
    <div class="bar-start">
      ${s.search ? html`<button type="button" class="bar-btn" data-search aria-label="Search" title="Search (/)"
        aria-pressed=${s.searchOpen.value ? 'true' : 'false'}
        onClick=${() => (s.searchOpen.peek() ? s.closeSearch() : s.openSearch())}><${SearchIcon} /></button>` : null}
    </div>
    <nav class="bar-place" aria-label="Place">
      ${arrow(prev, 'Previous chapter', '←', PrevIcon)}
      <${BookPicker} books=${s.books.value} bookId=${r.book} chapter=${r.chapter}
        short=${s.viewport.value < PHONE} recent=${s.recentViews.value} onPick=${s.go} />
      <${TranslationPicker} translations=${s.translations.value} current=${r.translation}
        onPick=${s.pickTranslation} onManage=${() => s.router.settings('versions')} />
      ${arrow(next, 'Next chapter', '→', NextIcon)}
    </nav>
    <div class="bar-end">
      <button type="button" class="bar-btn" data-settings aria-label=${`Settings, ${syncWord(state)}`} title="Settings"
        onClick=${() => s.router.settings('')}><${GearIcon} /><span class="dot" data-state=${state}></span></button>
      ${s.queries ? html`<button type="button" class="bar-btn" data-notes
        aria-label=${story ? `Notes, study ${story.name}` : 'Notes'} title="Notes (\\)"
        aria-pressed=${s.split.value ? 'true' : 'false'} onClick=${s.toggleNotes}>
        <${NotesIcon} />${story ? html`<span class="dot open"></span>` : null}</button>` : null}
    </div>
  </header>`;
}

// The search pane, with links that keep the reader's page.
function Search({ overlay }) {
  const s = useApp();
  const r = s.route.value;
  const who = s.identity.value;
  const noteOf = (result) => (who && s.queries?.findNote(who, result.id)) || result;
  const placeOf = (result) => {
    const note = noteOf(result);
    return note.ref ? s.placeOf(note) : null;
  };
  return html`<${SearchPane} pane=${s.searchPane} open=${s.searchOpen.value} overlay=${overlay} name=${s.version.value?.name}
    hrefOf=${(place) => format({ ...r, ...place, verse: place.verse ?? null })} placeOf=${placeOf}
    onNote=${(result) => s.openStory(s.storyOf(noteOf(result))?.id, { show: true })} onClose=${s.closeSearch} />`;
}

function Notices() {
  const s = useApp();
  const updating = Object.entries(s.updating.value);
  const done = updating.reduce((n, [, p]) => n + p.done, 0);
  const total = updating.reduce((n, [, p]) => n + p.total, 0);
  return html`
    ${s.handoffError.value ? html`<div class="notice error" role="alert">Could not set up sync from that link. ${s.handoffError.value}</div>` : null}
    <${Unlock} passphrase=${s.passphrase} />
    ${total ? html`<div class="notice" role="status">
      <span>Updating ${updating.map(([id]) => id.toUpperCase()).join(', ')}</span>
      <div class="progress" role="progressbar" aria-label="Update progress" aria-valuemin="0"
        aria-valuemax=${total} aria-valuenow=${done} style=${{ flex: '1 1 120px' }}>
        <span style=${{ width: `${(100 * done) / total}%` }}></span></div>
    </div>` : null}`;
}

function BiblePane() {
  const s = useApp();
  const r = s.route.value;
  const items = s.chapterItems.value;
  const error = s.error.value;
  const pane = useRef(null);

  // The pane's width, for the margin layout: known before a chapter is
  // drawn, so drawing one never has to measure it.
  useLayoutEffect(() => {
    const observer = new ResizeObserver(([entry]) => { s.paneWidth.value = entry.contentRect.width; });
    observer.observe(pane.current);
    return () => observer.disconnect();
  }, []);

  // Every change of book or chapter starts at the top, or at the verse named.
  // The reader has measured the new chapter for its margins by now (a
  // child's layout effects run first), so this moves the page without
  // laying it out again.
  useLayoutEffect(() => {
    if (!items) return;
    // The first chapter drawn takes the last screen's place, where the
    // reader had scrolled it if they had.
    const kept = endLastScreen(document);
    if (kept && kept.address === window.location.hash) {
      window.scrollTo(0, kept.y);
      pane.current.scrollTop = kept.pane;
      return;
    }
    const target = r.verse && pane.current.querySelector(`.verse[data-ref="${r.book}.${r.chapter}.${r.verse}"]`);
    if (target) {
      target.scrollIntoView({ block: 'center' });
      return;
    }
    window.scrollTo(0, 0);
    pane.current.scrollTop = 0;
  }, [r.translation, r.book, r.chapter, r.verse, items]);

  let body = null;
  if (error === 'missing') {
    body = html`<div class="notice" role="alert">This version is not downloaded on this device. <button type="button"
      class="btn-link" onClick=${() => s.router.settings('versions')}>Versions</button></div>`;
  } else if (error) {
    body = html`<div class="notice error" role="alert">${error}</div>`;
  } else if (items) {
    body = html`<${Reader} key=${`${r.translation} ${r.book} ${r.chapter}`} items=${items} />`;
  }
  // The pane scrolls on its own in a wide window, so it takes focus for the
  // keyboard to scroll it.
  return html`<section class="bible-pane" aria-label="Bible" tabindex="0" ref=${pane}>
    <div class="reader">${body}</div>
  </section>`;
}

function StoryPane() {
  const s = useApp();
  const columns = s.layout.value.columns;
  return html`<section class="story-pane" aria-label="Study" tabindex="0">
    ${columns ? null : html`<div class="tabs" role="tablist" aria-label="Panes">
      <button type="button" class="btn" role="tab" aria-selected="false" onClick=${() => { s.notesHidden.value = true; }}>Bible</button>
      <button type="button" class="btn" role="tab" aria-selected="true">Study</button>
    </div>`}
    <div class="story-body">${s.queries ? html`<${StoryPage} shell=${s} />` : null}</div>
  </section>`;
}

// Opens the settings dialog over the page, and gives focus back to what
// opened it when it closes.
function SettingsHost() {
  const s = useApp();
  // Read while rendering, before the dialog takes focus.
  const opener = useMemo(() => document.activeElement, []);
  useLayoutEffect(() => () => {
      const back = opener && opener !== document.body && opener.isConnected ? opener : document.querySelector('.bar [data-settings]');
      requestAnimationFrame(() => back?.focus());
  }, []);
  const r = s.route.value;
  return html`<${Settings} section=${r.settings} identity=${s.identity.value} translations=${s.translations.value}
    sync=${s.sync} syncState=${s.syncState.value} redLetters=${s.redLetters.value} theme=${s.theme.value}
    translation=${r.translation} linkOf=${(place) => format({ ...r, verse: null, ...place })}
    onPick=${(key) => s.router.settings(key)} onClose=${s.closeSettings}
    onTheme=${(t) => { s.theme.value = t; }} onRedLetters=${(on) => { s.redLetters.value = on; }}
    onSearch=${({ query, sort }) => s.runSearch(query, sort)} onForget=${s.forgetHistory}
    session=${s.session} onIdentity=${s.adopt} />`;
}
