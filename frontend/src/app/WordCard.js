// The Strong's card of a tagged word: one section per code of the word, in
// lexical-first order, each with the word in its own script, its
// transliteration and pronunciation, its part of speech, Strong's
// definition and the fuller one, and the credit of its source.
import { useLayoutEffect, useRef } from 'preact/hooks';

import { html } from './html.js';
import { BalloonIcon, CloseIcon } from './icons.js';

// A definition with its italics: the italic element is the only markup it
// may carry; anything else in it shows as the text it is.
export function Definition({ text }) {
  const parts = String(text ?? '').split(/(<i>.*?<\/i>)/s);
  return parts.map((part) => {
    const italic = /^<i>(.*)<\/i>$/s.exec(part);
    return italic ? html`<i>${italic[1]}</i>` : part;
  });
}

export function WordCard({ word, entries, at, credit, notes, onClose, onSearch, onNotes, cardRef }) {
  const root = useRef(null);
  useLayoutEffect(() => {
    if (cardRef) cardRef.current = root.current;
    root.current?.focus({ preventScroll: true });
  }, []);
  const style = at ? { left: `${at.left}px`, top: `${at.top}px`, '--arrow': `${at.arrow}px` } : null;
  return html`<div class=${`word-card${at ? ' popover' : ' sheet'}${at?.above ? ' above' : ''}`} role="dialog"
      aria-label=${`Strong's for ${word}`} tabindex="-1" ref=${root} style=${style}>
    ${notes ? html`<button type="button" class="btn open-notes" onClick=${onNotes}><${BalloonIcon} />${notes === 1 ? 'Open note' : `Open ${notes} notes`}</button>` : null}
    <div class="entries">${entries.map(({ code, entry }) => html`<section class="entry" key=${code}>
      ${entry ? html`
        ${entry.w ? html`<p class="lemma" lang=${code[0] === 'H' ? 'hbo' : 'grc'}>${entry.w}</p>` : null}
        ${entry.t || entry.p ? html`<p class="say">${[entry.t, entry.p].filter(Boolean).join(' · ')}</p>` : null}
        ${entry.pos ? html`<p class="pos">${entry.pos}</p>` : null}
        ${entry.s ? html`<p class="def"><${Definition} text=${entry.s} /></p>` : null}
        ${entry.d ? html`<p class="def more"><${Definition} text=${entry.d} /></p>` : null}`
        : html`<p class="def">No entry for this code.</p>`}
      <div class="entry-foot"><span class="chip">${code}</span>${entry && credit(entry) ? html`<span class="credit">${credit(entry)}</span>` : null}</div>
    </section>`)}</div>
    <div class="word-actions">
      <button type="button" class="btn" aria-label="Search for this word" onClick=${onSearch}>Search for this word</button>
      <button type="button" class="btn-close" aria-label="Close word study" onClick=${onClose}><${CloseIcon} /></button>
    </div>
  </div>`;
}
