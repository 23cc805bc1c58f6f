// The web-view probe, run in the main window when SPIKE_REPORT is set.
// See probe.h. Every check is caught on its own; the report goes to
// probe://localhost/ and the shell ends the process on receiving it.
(async () => {
  const lines = [];
  const put = (key, value) => lines.push(`${key}=${value}`);
  const name = (e) => (e && e.name) || 'Error';
  const message = (e) => (e && e.message) || String(e);

  put('origin', location.origin);
  put('isSecureContext', window.isSecureContext);
  try {
    localStorage.setItem('probe', '1');
    put('localStorage', localStorage.getItem('probe') === '1');
  } catch (e) {
    put('localStorage', `ERR:${name(e)}`);
  }
  try {
    await new Promise((resolve, reject) => {
      const open = indexedDB.open('probe-db', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('s');
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const db = open.result;
        const tx = db.transaction('s', 'readwrite');
        tx.objectStore('s').put(1, 'k');
        tx.oncomplete = () => { db.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
        tx.onabort = () => reject(tx.error || new DOMException('The transaction was aborted.', 'AbortError'));
      };
    });
    put('indexedDB', true);
  } catch (e) {
    put('indexedDB', `ERR:${name(e)}:${message(e)}`);
  }
  try {
    const cache = await caches.open('probe');
    await cache.put('/probe', new Response('x'));
    put('cacheStorage', Boolean(await cache.match('/probe')));
  } catch (e) {
    put('cacheStorage', `ERR:${name(e)}`);
  }
  try {
    await navigator.serviceWorker.register('sw.js');
    put('serviceWorker', true);
  } catch (e) {
    put('serviceWorker', `ERR:${name(e)}`);
  }
  put('DecompressionStream', typeof DecompressionStream === 'function');
  try {
    const w = window.open('https://example.com/', '_blank');
    if (w) w.close();
    put('windowOpen', w ? 'opened' : 'null');
  } catch (e) {
    put('windowOpen', `ERR:${name(e)}`);
  }
  put('shellOpener', typeof window.__TOVANEL__?.opener?.openUrl === 'function');
  try {
    const response = await fetch('./bible/kjv/john.jsonz', { cache: 'no-store' });
    const book = await new Response(response.body.pipeThrough(new DecompressionStream('gzip'))).json();
    put('chapterLoad', `${response.status} john=${book.chapters.length}ch`);
    const verse = book.chapters[2].find((item) => item.v === 16);
    put('john3v16', verse.html.replace(/<[^>]*>/g, '').slice(0, 30));
  } catch (e) {
    put('chapterLoad', `ERR:${message(e)}`);
  }
  try {
    put('quotaBytes', (await navigator.storage.estimate()).quota);
  } catch {
    put('quotaBytes', 'ERR');
  }
  try {
    const { createBibleStore } = await import(new URL('src/adapters/bible-store.js', location.href).href);
    const stores = await createBibleStore();
    put('bibleStores', JSON.stringify(await stores.keys()));
  } catch (e) {
    put('bibleStores', `ERR:${message(e)}`);
  }
  // The page's own elements: while the application is still being built
  // one may be missing, and the report says so rather than never coming.
  try {
    put('rendered', document.querySelector('#app').innerText.replace(/\s+/g, ' ').trim().slice(0, 70));
  } catch (e) {
    put('rendered', `ERR:${message(e)}`);
  }
  try {
    put('viewport', `${innerWidth}x${innerHeight} dpr=${devicePixelRatio}`);
  } catch (e) {
    put('viewport', `ERR:${message(e)}`);
  }
  try {
    const bar = document.querySelector('.bar').getBoundingClientRect().height;
    const heading = document.querySelector('.heading').getBoundingClientRect().top;
    put('barClear', `${bar} vs heading at ${Math.round(heading)}`);
  } catch (e) {
    put('barClear', `ERR:${message(e)}`);
  }
  try {
    const probe = document.createElement('div');
    probe.style.cssText = 'position:fixed;visibility:hidden;padding:env(safe-area-inset-top) ' +
      'env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)';
    document.body.append(probe);
    const style = getComputedStyle(probe);
    put('safeArea', [style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft].join('|'));
    probe.remove();
  } catch (e) {
    put('safeArea', `ERR:${message(e)}`);
  }

  // The core compiles while it streams in; where that is refused, the
  // page fetches the bytes a second time and compiles them from a buffer.
  try {
    const module = await WebAssembly.compileStreaming(fetch('src/wasm/tovanel-core.wasm'));
    put('wasmStreaming', module instanceof WebAssembly.Module);
  } catch (e) {
    put('wasmStreaming', `ERR:${message(e)}`);
  }

  let report = lines.join('\n');
  if (report.toWellFormed) report = report.toWellFormed();
  await fetch(`probe://localhost/${encodeURIComponent(report)}`);
})();
