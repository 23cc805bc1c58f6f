// The public addresses, build settings. Every link the app hands to a
// person is built from APP_URL, never from the page's own origin: the
// desktop build serves the page from its own URL scheme, which means
// nothing to whoever receives the link. Reading stays permissive: a
// #story= fragment opens wherever the app was opened.
export { APP_URL, VANTRY_URL } from '../wasm/build-settings.js';
