// The offline service worker's code. The build writes frontend/sw.js as the
// two constants `VERSION` and `FILES` (scripts/webapp/build.mjs) followed by
// this text.
//
// The shell (start page, styles, manifest, fonts, icons, libraries, modules
// and the WebAssembly core) is served from the cache `SHELL`, cache first.
// Invariants:
// - `SHELL` holds every address of `FILES`, each fetched for this version, or
//   this worker never activates (an install that fails leaves the old worker
//   and its cache serving).
// - Nothing under /bible/ is ever answered here: the Bible store keeps that
//   data on the device itself.
// - Network answers are never added to the cache, so what is served stays one
//   version's files.
const SHELL = `shell-${VERSION}`;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(SHELL);
    try {
      // Past the HTTP cache: a host's max-age must not put an older file
      // under this version.
      await cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' })));
    } catch (error) {
      await caches.delete(SHELL);
      throw error;
    }
    await self.skipWaiting();
  })());
  // Where the browser offers static routes, it serves the shell's files
  // straight from this version's cache without waking this worker: a start
  // asks for about a hundred of them. An address with a query, or one the
  // cache lacks, still comes to the fetch handler below.
  event.addRoutes?.(FILES.map((file) => ({
    condition: { urlPattern: new URLPattern({ pathname: patternText(new URL(file, self.location).pathname), search: '', baseURL: self.location.origin }) },
    source: { cacheName: SHELL },
  }))).catch(() => {});
});

// `text` with the characters URL patterns give a meaning escaped.
function patternText(text) {
  return text.replace(/[\\:*?+(){}]/g, '\\$&');
}

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    await Promise.all(names.filter((n) => n.startsWith('shell-') && n !== SHELL).map((n) => caches.delete(n)));
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const { request } = event;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin || url.pathname.includes('/bible/')) return;
  // Matched by name rather than through caches.open, which would make the
  // cache anew once a newer worker has deleted it.
  event.respondWith((async () => (await caches.match(request, { cacheName: SHELL, ignoreSearch: true }))
    ?? fetch(request))());
});
