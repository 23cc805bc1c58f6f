// The search service: loads a translation's books, has the search worker
// index them, keeps the built index in the translation's version store so
// the next start skips the build, and answers searches with the latest query
// winning. Without workers, or after the worker fails, it runs the engine in
// this thread instead, replaying what the worker had been given. The worker
// starts when `start` settles (the page hands it its first paint, so the
// worker's start-up never delays the chapter); requests made before then
// wait for it.
import { compiledCore } from '../core.js';
import { handlerLoader } from './worker.js';

export const INDEX_FILE = 'search-index.jsonz';

// createSearch({ bible, Worker, start }) → { ready, search, indexNotes }.
export function createSearch({ bible, Worker = globalThis.Worker, start = Promise.resolve() } = {}) {
  let nextId = 1;
  let searches = 0;
  const pending = new Map(); // id → { request, resolve, reject }, in issue order
  const kept = { index: null, notes: null };
  let current = null; // { id, promise }: the translation indexed or being indexed
  let startFirst;
  const first = new Promise((resolve) => (startFirst = resolve));
  first.catch(() => {}); // a failure is reported by ready and by the searches that wait
  let firstStarted = false;
  let backend = null; // null until `start` settles; requests wait in `pending`
  let switched = false;

  function settle({ id, result, error } = {}) {
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (error !== undefined) entry.reject(new Error(error));
    else entry.resolve(result);
  }

  function inProcessBackend() {
    const handler = handlerLoader();
    let queue = Promise.resolve();
    return {
      post(request) {
        const loading = handler();
        // Never inside the caller's step: each request runs after it, in order.
        queue = queue.then(async () => {
          try {
            const handle = await loading;
            settle({ id: request.id, result: handle(request) });
          } catch (error) {
            settle({ id: request.id, error: String(error?.message ?? error) });
          }
        });
      },
    };
  }

  function workerBackend() {
    const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
    worker.addEventListener('message', (event) => settle(event.data));
    const core = compiledCore();
    if (core) {
      try {
        worker.postMessage({ type: 'core', module: core });
      } catch {
        // the worker fetches and compiles the core itself
      }
    }
    worker.addEventListener('error', (event) => {
      event.preventDefault?.();
      switchToInProcess();
    });
    return { post: (request) => worker.postMessage(request), stop: () => worker.terminate?.() };
  }

  function switchToInProcess() {
    if (switched) return;
    switched = true;
    backend?.stop?.();
    backend = inProcessBackend();
    for (const request of [kept.index, kept.notes]) {
      if (request && !pending.has(request.id)) backend.post(request);
    }
    for (const { request } of pending.values()) backend.post(request);
  }

  // Hands `request` (already pending) to the backend; answers false when
  // that failed and every pending request went again in-process.
  function post(request) {
    if (!backend) return true;
    try {
      backend.post(request);
      return true;
    } catch {
      switchToInProcess(); // an untransferable payload; the request is pending and goes again
      return false;
    }
  }

  function send(type, fields) {
    // Plain data only: the interface hands over observable objects.
    const request = { ...JSON.parse(JSON.stringify(fields ?? {})), type, id: nextId++ };
    if (type === 'index' || type === 'notes') kept[type] = request;
    const promise = new Promise((resolve, reject) => pending.set(request.id, { request, resolve, reject }));
    post(request);
    return { request, promise };
  }

  function begin() {
    if (typeof Worker !== 'function') {
      backend = inProcessBackend();
      switched = true;
    } else {
      try {
        backend = workerBackend();
      } catch {
        backend = inProcessBackend();
        switched = true;
      }
    }
    for (const { request } of [...pending.values()]) {
      if (!post(request)) break;
    }
  }
  Promise.resolve(start).catch(() => {}).then(begin);

  async function build(translation, onProgress) {
    const manifest = typeof translation === 'string' ? await bible.manifestOf(translation) : translation;
    if (!manifest) throw new Error(`${translation} is not on this device`);
    const list = manifest.books ?? [];
    let done = 0;
    onProgress?.(0, list.length);
    const books = await Promise.all(
      list.map(async (b) => {
        const book = await bible.book(manifest.id, b.id);
        onProgress?.(++done, list.length);
        return { id: b.id, name: b.name, aliases: b.aliases ?? [], chapters: book.chapters };
      }),
    );
    const store = await storeOf(manifest.id);
    const saved = await readSaved(store);
    const { request, promise } = send('index', { translationId: manifest.id, books, saved });
    const used = await promise;
    delete request.saved; // a replay builds rather than holding the large text
    if (!used && store) {
      send('snapshot').promise.then((text) => text && writeSaved(store, text)).catch(() => {});
    }
    return used;
  }

  async function storeOf(id) {
    try {
      return (await bible.storeOf?.(id)) ?? null;
    } catch {
      return null;
    }
  }

  function ready(translation, onProgress) {
    const id = typeof translation === 'string' ? translation : translation?.id;
    if (current && current.id === id) return current.promise;
    const entry = { id, promise: build(translation, onProgress) };
    current = entry;
    entry.promise.catch(() => {
      if (current === entry) current = null;
    });
    if (!firstStarted) {
      firstStarted = true;
      startFirst(entry.promise);
    }
    return entry.promise;
  }

  async function search(query, options = {}) {
    const mine = ++searches;
    await (current ? current.promise : first);
    const result = await send('search', { query, options }).promise;
    return mine === searches ? result : undefined;
  }

  const indexNotes = (notes) => send('notes', { notes }).promise;

  return { ready, search, indexNotes };
}

// The saved index text of a version store, or null on any failure.
async function readSaved(store) {
  try {
    const response = await store?.match(INDEX_FILE);
    if (!response) return null;
    const stream = response.body.pipeThrough(new DecompressionStream('gzip'));
    return await new Response(stream).text();
  } catch {
    return null;
  }
}

// Stores the snapshot gzipped; failures (no room, no store) are ignored.
async function writeSaved(store, text) {
  try {
    const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('gzip'));
    const bytes = await new Response(stream).arrayBuffer();
    await store.put(INDEX_FILE, new Response(bytes, { headers: { 'content-type': 'application/gzip' } }));
  } catch {
    // The index is rebuilt at the next start instead.

  }
}
