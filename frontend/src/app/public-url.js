// The public addresses this build talks to, build settings (cmake
// -DTOVANEL_APP_URL=... -DTOVANEL_VANTRY_URL=...): the app's own address,
// the base of shared links and of the sign-in link the service mails, and
// the hosted sync service's. Every link the app hands to a person is built
// from APP_URL, never from the page's own origin: the desktop build serves
// the page from its own URL scheme, which means nothing to whoever receives
// the link. Reading stays permissive: a #story= fragment opens wherever the
// app was opened.
import * as built from '../wasm/build-settings.js';

export { APP_URL, VANTRY_URL } from '../wasm/build-settings.js';

// The project's source repository, for About. Read from the settings as a
// whole: a page whose settings an older build wrote has none, and shows no
// link rather than failing to load.
export const SOURCE_URL = built.SOURCE_URL || null;
