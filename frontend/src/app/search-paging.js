// The search pane's paging and what it remembers on the device, as plain
// arithmetic.

// Results per page.
export const PAGE = 20;
// The most pages a restored pane loads back.
export const PAGES = 10;

// How many pages a restored pane loads: the remembered number, at least 1
// and at most PAGES.
export function restorePages(pages) {
  const n = Number.isFinite(pages) ? Math.floor(pages) : 1;
  return Math.min(PAGES, Math.max(1, n));
}

// The pages a list of `loaded` results fills: at least 1.
export const pagesOf = (loaded) => Math.max(1, Math.ceil(loaded / PAGE));

// Whether a result has more verses than it holds.
export const hasMore = (result) => !!result && result.results.length < result.total;

// The order the pane starts in: the device's when it is "relevance".
export const sortOf = (stored) => (stored === 'relevance' ? 'relevance' : 'canonical');

// The record the pane keeps under `search` in the device preferences.
export function memoryOf({ query, sort, loaded, scroll }) {
  return { sort, query, pages: pagesOf(loaded), scroll: Math.round(scroll) };
}
