// The bar's line icons, drawn in the current colour.
import { html } from './html.js';

const icon = (paths) => html`<svg viewBox="0 0 24 24" aria-hidden="true" focusable="false">${paths}</svg>`;

export const SearchIcon = () => icon(html`<circle cx="10.5" cy="10.5" r="6" /><path d="M15 15l5 5" />`);
export const PrevIcon = () => icon(html`<path d="M14.5 5.5L8 12l6.5 6.5" />`);
export const NextIcon = () => icon(html`<path d="M9.5 5.5L16 12l-6.5 6.5" />`);
export const GearIcon = () => icon(html`<circle cx="12" cy="12" r="3" /><path d="M12 2.8v2.4M12 18.8v2.4M2.8 12h2.4M18.8 12h2.4M5.5 5.5l1.7 1.7M16.8 16.8l1.7 1.7M5.5 18.5l1.7-1.7M16.8 7.2l1.7-1.7" /><circle cx="12" cy="12" r="6.5" />`);
export const NotesIcon = () => icon(html`<path d="M6 3.5h9l3.5 3.5v13.5H6z" /><path d="M9 11h6.5M9 14.5h6.5M9 18h4" />`);
export const CloseIcon = () => icon(html`<path d="M6 6l12 12M18 6L6 18" />`);
