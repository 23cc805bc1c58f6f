// Pane widths and chapter neighbours: the arithmetic of the app shell,
// kept apart from the view so that every case can be checked without a page.

export const SEARCH = { min: 280, width: 320, max: 480 };
export const BIBLE = { min: 560, width: 800 };
export const STORY = { min: 400, max: 760 };
export const PHONE = 480;
// Bible pane widths from which note cards stand in the margins: from `one`
// in the right margin only, from `both` in both. The style sheet's
// container queries draw the margins at the same widths.
export const MARGINS = { one: 1104, both: 1320 };
// From this window width the panes stand side by side.
export const COLUMNS = 1100;
export const THEMES = ['system', 'light', 'dark'];
export const PAGE = { light: '#ffffff', dark: '#121212' };
export const SETTLE = 1200;
export const RECENT = 5;
export const LEGACY_STORY = 'unfiled';

// The lesser of max and the greater of x and min: when the bounds cross,
// max wins.
export const clamp = (min, x, max) => Math.min(max, Math.max(x, min));

// Widths and divider bounds for a window of `viewport` pixels. `widths`
// holds the dragged widths (`search`, `story`), each absent until dragged.
export function paneLayout({ viewport, widths = {}, searchOpen = false, split = false }) {
  const searchWidth = clamp(SEARCH.min, widths.search ?? SEARCH.width, SEARCH.max);
  const searchOverlay = viewport < COLUMNS || (split && viewport < searchWidth + BIBLE.min + STORY.min);
  const searchColumn = searchOpen && !searchOverlay ? searchWidth : 0;
  const storyWidth = clamp(
    STORY.min,
    widths.story ?? clamp(STORY.min, viewport - BIBLE.width, STORY.max),
    viewport - searchColumn - BIBLE.min,
  );
  return {
    searchWidth,
    searchOverlay,
    searchColumn,
    storyWidth,
    columns: viewport >= COLUMNS,
    searchDivider: { value: searchWidth, min: SEARCH.min, max: SEARCH.max },
    storyDivider: { value: viewport - storyWidth, min: searchColumn + BIBLE.min, max: viewport - STORY.min },
  };
}

// The chapters before and after a place in a book list ({ id, chapters }),
// across book boundaries; null at either end of the list.
export function neighbours(books, bookId, chapter) {
  const i = (books ?? []).findIndex((b) => b.id === bookId);
  if (i < 0) return { prev: null, next: null };
  const book = books[i];
  let prev = null;
  let next = null;
  if (chapter > 1) prev = { book: book.id, chapter: chapter - 1 };
  else if (i > 0) prev = { book: books[i - 1].id, chapter: books[i - 1].chapters };
  if (chapter < book.chapters) next = { book: book.id, chapter: chapter + 1 };
  else if (i + 1 < books.length) next = { book: books[i + 1].id, chapter: 1 };
  return { prev, next };
}

// Where the reader should be when the routed place does not fit the
// installed versions: the routed version or the first one present, the
// routed book in it or its first, the chapter clamped to the book. Answers
// the fields that differ from the route (empty when it fits), or null when
// there is no version to settle on.
export function settlePlace(route, translations) {
  if (!translations?.length) return null;
  const version = translations.find((t) => t.id === route.translation)
    ?? translations.find((t) => !t.missing) ?? translations[0];
  const fix = {};
  if (version.id !== route.translation) fix.translation = version.id;
  const books = version.books ?? [];
  if (!books.length) return fix;
  const book = books.find((b) => b.id === route.book) ?? books[0];
  if (book.id !== route.book) fix.book = book.id;
  const chapter = clamp(1, route.chapter, book.chapters);
  if (chapter !== route.chapter) fix.chapter = chapter;
  return fix;
}
