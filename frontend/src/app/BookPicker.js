// The bar's book and chapter picker: recent chapters, then the books; a book
// opens its grid of chapters.
import { useState } from 'preact/hooks';

import { shortName } from '../bible.js';
import { html } from './html.js';
import { Picker } from './Picker.js';

export function BookPicker({ books = [], bookId, chapter, short = false, recent = [], onPick }) {
  const [chosen, setChosen] = useState(null);
  const current = books.find((b) => b.id === bookId);
  const text = current ? `${current.name} ${chapter}` : 'Books';
  const shortText = current && short ? `${shortName(current)} ${chapter}` : undefined;
  const book = books.find((b) => b.id === chosen);

  return html`<${Picker} label="Choose book and chapter" text=${text} short=${shortText} onClose=${() => setChosen(null)}>
    ${(close) => (book ? html`
      <button type="button" class="row-btn" onClick=${() => setChosen(null)}>
        <span>Back to books</span><span class="meta">${book.name}</span>
      </button>
      <div class="chapters" role="group" aria-label=${`Chapters of ${book.name}`}>
        ${Array.from({ length: book.chapters }, (_, i) => i + 1).map((c) => html`
          <button type="button" class="row-btn" aria-label=${`${book.name} ${c}`}
            aria-current=${book.id === bookId && c === chapter ? 'true' : undefined}
            onClick=${() => { close(); onPick({ book: book.id, chapter: c }); }}>${c}</button>`)}
      </div>` : html`
      ${recent.length ? html`<div class="group" role="heading" aria-level="2">Recent</div>
        ${recent.map((v) => html`<button type="button" class="row-btn"
          onClick=${() => { close(); onPick({ translation: v.translation, book: v.book, chapter: v.chapter, verse: v.verse }); }}>
          <span class="visually-hidden">Open ${v.title}, ${v.abbr}</span>
          <span aria-hidden="true">${v.title}</span><span class="meta" aria-hidden="true">${v.abbr}</span></button>`)}
        <div class="group" role="heading" aria-level="2">Books</div>` : null}
      ${books.map((b) => html`<button type="button" class="row-btn"
        aria-current=${b.id === bookId ? 'true' : undefined} onClick=${() => setChosen(b.id)}>${b.name}</button>`)}`)}
  <//>`;
}
