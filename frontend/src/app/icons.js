// The bar's line icons, drawn in the current colour.
import { html } from './html.js';

const icon = (paths) => html`<svg viewBox="0 0 24 24" aria-hidden="true" focusable="false">${paths}</svg>`;

export const SearchIcon = () => icon(html`<circle cx="10.5" cy="10.5" r="6" /><path d="M15 15l5 5" />`);
export const PrevIcon = () => icon(html`<path d="M14.5 5.5L8 12l6.5 6.5" />`);
export const NextIcon = () => icon(html`<path d="M9.5 5.5L16 12l-6.5 6.5" />`);
export const GearIcon = () => icon(html`<path d="M19.32 9.97L21.89 10.49L21.89 13.51L19.32 14.03L18.61 15.75L20.06 17.93L17.93 20.06L15.75 18.61L14.03 19.32L13.51 21.89L10.49 21.89L9.97 19.32L8.25 18.61L6.07 20.06L3.94 17.93L5.39 15.75L4.68 14.03L2.11 13.51L2.11 10.49L4.68 9.97L5.39 8.25L3.94 6.07L6.07 3.94L8.25 5.39L9.97 4.68L10.49 2.11L13.51 2.11L14.03 4.68L15.75 5.39L17.93 3.94L20.06 6.07L18.61 8.25Z" /><circle cx="12" cy="12" r="3.2" />`);
export const NotesIcon = () => icon(html`<path d="M6 3.5h9l3.5 3.5v13.5H6z" /><path d="M9 11h6.5M9 14.5h6.5M9 18h4" />`);
export const CloseIcon = () => icon(html`<path d="M6 6l12 12M18 6L6 18" />`);
export const NoteAddIcon = () => icon(html`<path d="M4.5 5.5h15v10h-8l-4.5 4v-4h-2.5z" /><path d="M12 8v5M9.5 10.5h5" />`);
export const BalloonIcon = () => icon(html`<path d="M4.5 5.5h15v10h-8l-4.5 4v-4h-2.5z" />`);
export const BookmarkIcon = () => icon(html`<path d="M7 4.5h10v15l-5-3.5-5 3.5z" />`);
export const PlusIcon = () => icon(html`<path d="M12 5.5v13M5.5 12h13" />`);
