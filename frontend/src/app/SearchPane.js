// The search pane: the box, then the reference typed, the reader's notes
// that match and the matching verses with their words marked, a page at a
// time as the reader scrolls. With an empty box it offers the recent
// searches. Its state lives in the shell's search pane (search-pane.js), so
// this view only draws it, watches the end of the list and handles the
// pane's keys; closing hides it and loses nothing.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { html } from './html.js';
import { CloseIcon } from './icons.js';
import { hasMore } from './search-paging.js';
import { endLabel, nextActive, recentLabel, rowsOf, runs, verseCount } from './search-rows.js';

// Room kept clear between the active row and the pane's edges.
const CLEAR = 8;
const EXAMPLE = 'for god so loved';

// `pane`: the shell's search pane; `hrefOf` (place) → its address;
// `placeOf` (note result) → the place of its verse, or null; `onNote`
// (note result): opens the study of a note on no verse; `name`: the name of
// the version being read, or null.
export function SearchPane({ pane, open, overlay, name, hrefOf, placeOf, onNote, onClose }) {
  const root = useRef(null);
  const head = useRef(null);
  const wasOpen = useRef(open);
  const [scrolled, setScrolled] = useState(false);
  const rows = rowsOf(pane.result.value, { sort: pane.ran.value?.sort, placeOf, hrefOf });
  const active = pane.active.value;

  // A run scrolls to the top, or back to where a restored pane was left. A
  // pane just drawn is at its top already: setting it there would lay the
  // page out before its first frame.
  const drawn = useRef(false);
  useLayoutEffect(() => {
    const { top } = pane.scrollTo.value;
    if (drawn.current || top !== 0) root.current.scrollTop = top;
    drawn.current = true;
  }, [pane.scrollTo.value]);

  // Opening scrolls back to where the pane was closed and focuses the box.
  useLayoutEffect(() => {
    if (open && !wasOpen.current) {
      root.current.scrollTop = pane.scrollTop();
      root.current.querySelector('input').focus({ preventScroll: true });
    }
    wasOpen.current = open;
  }, [open]);

  // The head's height is published for the style sheet. The observer's
  // first report comes with the first frame's layout, before it is painted.
  useLayoutEffect(() => {
    const observer = new ResizeObserver(() => root.current.style.setProperty('--head', `${head.current.offsetHeight}px`));
    observer.observe(head.current);
    return () => observer.disconnect();
  }, []);

  // The active row comes into view within the pane, clear of the head.
  useLayoutEffect(() => {
    const row = active >= 0 && root.current.querySelector(`[data-row="${active}"]`);
    if (!row) return;
    const box = root.current.getBoundingClientRect();
    const r = row.getBoundingClientRect();
    const top = box.top + head.current.offsetHeight + CLEAR;
    if (r.top < top) root.current.scrollTop -= top - r.top;
    else if (r.bottom > box.bottom - CLEAR) root.current.scrollTop += r.bottom - (box.bottom - CLEAR);
  }, [active]);

  function choose(row, e) {
    if (row.kind === 'note' && !row.href) {
      e?.preventDefault();
      onNote(row.note);
    }
    if (overlay) onClose();
  }

  async function onKeyDown(e) {
    if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    } else if (e.key === 'Enter' && rows.length && e.target.matches('input')) {
      e.preventDefault();
      root.current.querySelector(`[data-row="${Math.max(active, 0)}"]`)?.click();
    } else if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && rows.length) {
      e.preventDefault();
      if (e.key === 'ArrowDown' && active === rows.length - 1 && hasMore(pane.result.peek())) {
        await pane.more();
        pane.active.value = active + 1;
        return;
      }
      pane.active.value = nextActive(active, rows.length, e.key);
    }
  }

  function onScroll() {
    // A pane that hides loses its offset; that is not the reader's scroll.
    if (root.current.hidden) return;
    const top = root.current.scrollTop;
    pane.scrolled(top);
    setScrolled(top > 0);
  }

  return html`<aside class="search-pane" aria-label="Search" hidden=${!open} inert=${!open} ref=${root}
      onScroll=${onScroll} onKeyDown=${onKeyDown}>
    <div class=${`search-top${scrolled ? ' scrolled' : ''}`} ref=${head}>
      <${Head} pane=${pane} onClose=${onClose} />
    </div>
    ${pane.error.value ? html`<p class="error" role="alert">${pane.error.value}</p>` : null}
    ${pane.status.value === 'preparing' ? html`<${Preparing} progress=${pane.progress.value} />` : null}
    ${pane.blank.value ? html`<${Empty} pane=${pane} name=${name} />` : null}
    ${!pane.blank.value && pane.result.value ? html`<${Results} pane=${pane} rows=${rows} active=${active} onChoose=${choose} />` : null}
    <div class="sr visually-hidden" aria-live="polite">${pane.added.value}</div>
  </aside>`;
}

// The sticky head: the box, the order once there is a query, and the scope.
function Head({ pane, onClose }) {
  const book = pane.scopeName.value;
  const sort = pane.sort.value;
  const order = (value, text) => html`<button type="button" aria-pressed=${sort === value ? 'true' : 'false'}
    onClick=${() => pane.setSort(value)}>${text}</button>`;
  return html`
    <div class="search-head">
      <input type="search" placeholder="Search or go to a reference" aria-label="Search text" data-autofocus
        autocomplete="off" spellcheck="false" value=${pane.query.value} onInput=${(e) => pane.input(e.currentTarget.value)} />
      <button type="button" class="btn-close" aria-label="Close search" onClick=${onClose}><${CloseIcon} /></button>
    </div>
    ${pane.blank.value ? null : html`<div class="sort segmented" role="group" aria-label="Order of results">
      ${order('canonical', 'In order')}${order('relevance', 'Best match')}</div>`}
    ${book ? html`<p class="scope"><span class="chip">Searching in ${book}</span>
      <button type="button" class="btn-link" onClick=${() => pane.everywhere()}>Search everywhere</button></p>` : null}`;
}

function Preparing({ progress: { done, total } }) {
  return html`<div class="status" role="status">
    <div class="progress" role="progressbar" aria-label="Search preparation" aria-valuemin="0" aria-valuemax=${total}
      aria-valuenow=${done}><span style=${{ width: `${total ? (100 * done) / total : 0}%` }}></span></div>
    <p>Preparing search: downloading ${done} of ${total}</p>
  </div>`;
}

function Example({ pane, text }) {
  return html`<button type="button" class="example" onClick=${() => pane.input(text)}>${text}</button>`;
}

// The empty box: recent searches, or what search can do.
function Empty({ pane, name }) {
  const recent = pane.recent();
  // The box takes focus before the list it was chosen from goes.
  const again = (e, entry) => {
    e.currentTarget.closest('.search-pane').querySelector('input').focus();
    pane.rerun(entry.query, entry.sort);
  };
  if (recent.length) {
    return html`<div class="search-empty">
      <h3 class="group">Recent searches</h3>
      <ul class="list recent">${recent.map((entry) => html`<li key=${entry.query}>
        <button type="button" aria-label=${`Search again, ${entry.query}`} onClick=${(e) => again(e, entry)}>
          <span class="item-name">${entry.query}</span><span class="count">${recentLabel(entry)}</span>
        </button></li>`)}</ul>
      <p>Or try <${Example} pane=${pane} text=${EXAMPLE} />.</p>
    </div>`;
  }
  return html`<div class="search-empty">
    <p>Search ${name ?? 'the Bible'} for words, a phrase in quotes, or a reference.</p>
    <p>Try <${Example} pane=${pane} text=${EXAMPLE} /> <${Example} pane=${pane} text="jn 3:16" /></p>
    <p class="hint">Search finds the words you type, not their meaning, so "love is patient" does not find
      "charity suffereth long". A typo that is itself a word stands as typed.</p>
  </div>`;
}

const Marked = ({ text, marks }) => runs(text ?? '', marks).map((r) => (r.hit ? html`<mark>${r.text}</mark>` : r.text));

// The rows of a result, the count, the end of the list and what follows it.
function Results({ pane, rows, active, onChoose }) {
  const result = pane.result.value;
  const end = useRef(null);
  const more = hasMore(result);
  const watching = typeof IntersectionObserver === 'function';

  // The marker after the last row asks for the next page whenever it comes
  // within a pane's height of the visible list; watching starts afresh after
  // every run and page, so a list that does not fill the pane keeps asking.
  useEffect(() => {
    if (!watching || !more || !end.current) return undefined;
    const root = end.current.closest('.search-pane');
    const reach = root.clientHeight;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) pane.more();
    }, { root, rootMargin: `${reach}px 0px ${reach}px 0px` });
    observer.observe(end.current);
    return () => observer.disconnect();
  }, [pane.watch.value, more]);

  const rowAttrs = (row, i) => ({
    class: `result ${row.kind}${i === active ? ' active' : ''}`,
    'data-row': i,
    onClick: (e) => onChoose(row, e),
  });
  const notes = rows.filter((r) => r.kind === 'note');
  const loaded = result.results.length;
  return html`<div class="search-results">
    ${rows.map((row, i) => row.kind === 'reference'
      ? html`<a ...${rowAttrs(row, i)} key=${row.key} href=${row.href}>Go to ${row.label}</a>` : null)}
    ${notes.length ? html`<section class="search-notes" aria-label="Your notes">
      <h3 class="group">Your notes</h3>
      ${rows.map((row, i) => (row.kind === 'note' ? html`<${NoteRow} key=${row.key} row=${row} attrs=${rowAttrs(row, i)} />` : null))}
    </section>` : null}
    <p class="count">${verseCount(result.total)}</p>
    ${rows.map((row, i) => (row.kind === 'verse' ? html`
      ${row.head ? html`<h3 class="book-head" key=${`head ${row.key}`}>${row.head}</h3>` : null}
      <a ...${rowAttrs(row, i)} key=${row.key} href=${row.href}>
        <span class="ref">${row.verse.book} ${row.verse.chapter}:${row.verse.verse}</span>
        <span class="snippet"><${Marked} text=${row.verse.text} marks=${row.verse.marks} /></span>
      </a>` : null))}
    ${more ? html`<div class="end-watch" ref=${end}></div>` : null}
    ${pane.loading.value ? html`<p class="loading">Loading more results</p>`
      : more && !watching ? html`<button type="button" class="btn more" onClick=${() => pane.more()}>Load more</button>` : null}
    ${endLabel(loaded, result.total) ? html`<p class="end">${endLabel(loaded, result.total)}</p>` : null}
  </div>`;
}

function NoteRow({ row, attrs }) {
  const { note } = row;
  const body = html`
    <p class="card-body"><${Marked} text=${note.body} marks=${note.marks?.body} /></p>
    ${note.quote ? html`<p class="card-quote"><${Marked} text=${note.quote} marks=${note.marks?.quote} /></p>` : null}
    <span class="chip"><${Marked} text=${note.storyName} marks=${note.marks?.storyName} /></span>`;
  return row.href
    ? html`<a ...${attrs} href=${row.href}>${body}</a>`
    : html`<button type="button" ...${attrs}>${body}</button>`;
}
