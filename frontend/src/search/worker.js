// The search worker: answers { id, type, ... } requests with { id, result }
// or { id, error }, one at a time in arrival order.
import { loadCore, provideCompiledCore } from '../core.js';

// A handler that answers one request synchronously through `engine`.
export function createHandler(engine) {
  return (request) => {
    switch (request?.type) {
      case 'index':
        return engine.index(request.translationId, request.books, request.saved);
      case 'snapshot':
        return engine.snapshot();
      case 'notes':
        engine.indexNotes(request.notes);
        return true;
      case 'search':
        return engine.search(request.query, request.options);
      default:
        throw new Error(`unknown message ${request?.type}`);
    }
  };
}

// A handler over a new engine, once the engine's module and the core have loaded.
export async function loadHandler() {
  const [{ createEngine }] = await Promise.all([import('./engine.js'), loadCore()]);
  return createHandler(createEngine());
}

// Answers a function that hands out one loading of the handler. A load that
// failed (the network went away before the engine's module came) is
// forgotten, so the next request loads it again.
export function handlerLoader(load = loadHandler) {
  let loading = null;
  return () => {
    if (!loading) {
      loading = load();
      loading.catch(() => { loading = null; });
    }
    return loading;
  };
}

// Run as a worker: the first message may hand over the page's compiled core
// ({ type: 'core', module }); the engine loads with the first request after
// it, and requests that arrive meanwhile wait in order.
if (typeof WorkerGlobalScope !== 'undefined' && globalThis instanceof WorkerGlobalScope) {
  const handler = handlerLoader();
  let queue = Promise.resolve();
  globalThis.addEventListener('message', (event) => {
    const request = event.data;
    if (request?.type === 'core') {
      provideCompiledCore(request.module);
      return;
    }
    const loading = handler();
    queue = queue.then(async () => {
      try {
        const handle = await loading;
        globalThis.postMessage({ id: request?.id, result: handle(request) });
      } catch (error) {
        globalThis.postMessage({ id: request?.id, error: String(error?.message ?? error) });
      }
    });
  });
}
