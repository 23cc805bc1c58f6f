import test from 'node:test';
import assert from 'node:assert/strict';
import { createSearch, INDEX_FILE } from './index.js';
import { createHandler, handlerLoader } from './worker.js';
import { createEngine } from './engine.js';
import { manifest, bookFiles } from './testdata/books.js';

// A Bible service over the fixture with one version store per version.
function fakeBible(version = '1') {
  const stores = new Map();
  const bible = {
    version,
    loads: 0,
    puts: [],
    manifestOf: async (id) => (id === manifest.id ? manifest : null),
    book: async (id, bookId) => {
      bible.loads++;
      return structuredClone(bookFiles[bookId]);
    },
    storeOf: async () => {
      const name = `bible-fix@${bible.version}`;
      if (!stores.has(name)) {
        const files = new Map();
        stores.set(name, {
          files,
          match: async (address) => (files.has(address) ? new Response(files.get(address)) : undefined),
          put: async (address, response) => {
            files.set(address, new Uint8Array(await response.arrayBuffer()));
            bible.puts.push(`${name} ${address}`);
          },
        });
      }
      return stores.get(name);
    },
    stores,
  };
  return bible;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 50));

async function waitFor(condition) {
  for (let i = 0; i < 200 && !condition(); i++) await settle();
  assert.ok(condition());
}

// A worker double that answers through a real engine, posting replies
// asynchronously, and can be made to fail.
class FakeWorker extends EventTarget {
  static instances = [];
  constructor(url, options) {
    super();
    assert.equal(options.type, 'module');
    assert.match(String(url), /worker\.js$/);
    this.handle = createHandler(createEngine());
    this.requests = [];
    this.hold = false;
    FakeWorker.instances.push(this);
  }
  postMessage(request) {
    this.requests.push(request.type);
    if (this.hold || request.type === 'core') return;
    setTimeout(() => {
      let reply;
      try {
        reply = { id: request.id, result: this.handle(request) };
      } catch (error) {
        reply = { id: request.id, error: error.message };
      }
      this.dispatchEvent(Object.assign(new Event('message'), { data: reply }));
    });
  }
  fail() {
    this.dispatchEvent(new Event('error', { cancelable: true }));
  }
  terminate() {}
}

test('without workers every operation answers asynchronously', async () => {
  const bible = fakeBible();
  const search = createSearch({ bible, Worker: undefined });
  const early = search.search('jesus wept', { sort: 'relevance' }); // before ready: waits for it
  const progress = [];
  const first = search.ready('fix', (done, total) => progress.push([done, total]));
  assert.equal(search.ready('fix'), first); // the same promise; books load once
  assert.equal(await first, false);
  assert.equal(bible.loads, 3);
  assert.deepEqual(progress[0], [0, 3]);
  assert.deepEqual(progress.at(-1), [3, 3]);
  assert.equal((await early).results[0].ref, 'john.11.35');
  let answered = false;
  const notes = search.indexNotes([{ id: 'n', ref: 'gen.1.1', body: 'thorns', quote: '', storyName: '' }]);
  notes.then(() => (answered = true));
  assert.equal(answered, false); // never inside the call
  assert.equal(await notes, true);
});

test('the latest search wins', async () => {
  const search = createSearch({ bible: fakeBible(), Worker: undefined });
  await search.ready('fix');
  const [a, b] = await Promise.all([search.search('jesus'), search.search('wept')]);
  assert.equal(a, undefined);
  assert.ok(b.total > 0);
});

test('the saved index is written once, reused, and rebuilt after a version update', async () => {
  const bible = fakeBible('1');
  assert.equal(await createSearch({ bible, Worker: undefined }).ready('fix'), false);
  await waitFor(() => bible.puts.length === 1);
  assert.deepEqual(bible.puts, [`bible-fix@1 ${INDEX_FILE}`]);
  const stored = bible.stores.get('bible-fix@1').files.get(INDEX_FILE);
  assert.deepEqual([...stored.slice(0, 2)], [0x1f, 0x8b]); // gzip

  assert.equal(await createSearch({ bible, Worker: undefined }).ready('fix'), true);
  await settle();
  assert.equal(bible.puts.length, 1); // nothing written

  bible.version = '2';
  assert.equal(await createSearch({ bible, Worker: undefined }).ready('fix'), false);
  await waitFor(() => bible.puts.length === 2);
  assert.deepEqual(bible.puts.at(-1), `bible-fix@2 ${INDEX_FILE}`);

  // A damaged saved index only costs a build.
  bible.stores.get('bible-fix@2').files.set(INDEX_FILE, new TextEncoder().encode('garbage'));
  const search = createSearch({ bible, Worker: undefined });
  assert.equal(await search.ready('fix'), false);
  assert.equal((await search.search('jn 3:16')).total, 1);
});

test('a failed load rejects ready and the next ready starts over', async () => {
  const bible = fakeBible();
  const book = bible.book;
  bible.book = async () => {
    throw new Error('offline');
  };
  const search = createSearch({ bible, Worker: undefined });
  await assert.rejects(search.ready('fix'), /offline/);
  bible.book = book;
  assert.equal(await search.ready('fix'), false);
});

test('a worker that fails mid-search is replaced in-process with its requests replayed', async () => {
  FakeWorker.instances = [];
  const search = createSearch({ bible: fakeBible(), Worker: FakeWorker });
  await search.ready('fix');
  await search.indexNotes([{ id: 'n', ref: 'john.11.35', body: 'wept', quote: '', storyName: '' }]);
  const worker = FakeWorker.instances[0];
  // The worker gets the compiled core first, so it need not fetch it again.
  assert.deepEqual(worker.requests, ['core', 'index', 'snapshot', 'notes']);
  worker.hold = true;
  const pending = search.search('jesus wept', { sort: 'relevance' });
  await settle();
  worker.fail();
  const result = await pending;
  assert.equal(result.results[0].ref, 'john.11.35');
  assert.deepEqual(result.notes.map((n) => n.id), ['n']); // notes replayed too
  assert.equal((await search.search('jn 3:16')).total, 1);
});

test('the worker starts only once start settles, either way, and what was asked before reaches it in order', async () => {
  for (const settleStart of ['resolve', 'reject']) {
    FakeWorker.instances = [];
    const gate = {};
    const start = new Promise((resolve, reject) => Object.assign(gate, { resolve, reject }));
    const search = createSearch({ bible: fakeBible(), Worker: FakeWorker, start });
    const notes = search.indexNotes([{ id: 'n', ref: 'john.11.35', body: 'wept', quote: '', storyName: '' }]);
    const found = search.ready('fix').then(() => search.search('wept', { sort: 'relevance' }));
    await settle();
    assert.equal(FakeWorker.instances.length, 0, 'no worker before the start');
    gate[settleStart](new Error('no paint'));
    assert.equal(await notes, true);
    const result = await found;
    assert.deepEqual(result.notes.map((n) => n.id), ['n']);
    assert.equal(FakeWorker.instances.length, 1);
    assert.deepEqual(FakeWorker.instances[0].requests.slice(0, 2), ['core', 'notes']);
  }
});

test('a worker that cannot be created, or a send that throws, falls back', async () => {
  class Broken {
    constructor() {
      throw new Error('no workers here');
    }
  }
  const a = createSearch({ bible: fakeBible(), Worker: Broken });
  await a.ready('fix');
  assert.equal((await a.search('wept ')).total, 2);

  class Untransferable extends FakeWorker {
    postMessage() {
      throw new DOMException('could not be cloned', 'DataCloneError');
    }
  }
  const b = createSearch({ bible: fakeBible(), Worker: Untransferable });
  await b.ready('fix');
  assert.equal((await b.search('wept ')).total, 2);
});

test('the handler refuses unknown messages', () => {
  const handle = createHandler(createEngine());
  assert.throws(() => handle({ id: 1, type: 'explode' }), { message: 'unknown message explode' });
});

test('an engine that failed to load is loaded again by the next request, and one that loaded is kept', async () => {
  let calls = 0;
  const handler = handlerLoader(async () => {
    calls += 1;
    if (calls === 1) throw new TypeError('Failed to fetch dynamically imported module');
    return 'handler';
  });
  await assert.rejects(handler(), /Failed to fetch/);
  assert.equal(await handler(), 'handler');
  assert.equal(await handler(), 'handler');
  assert.equal(calls, 2);
});
