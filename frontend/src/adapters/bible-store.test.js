import { test } from 'node:test';
import assert from 'node:assert/strict';

import { createBibleStore, idbStores, isStoreOf, migrate } from './bible-store.js';
import { memoryDb } from '../../e2e/memory-db.js';

const BASE = 'https://app.example/index.html';

// Cache Storage as an older build left it: named caches of responses.
function oldCaches(contents, { brokenPut = null } = {}) {
  const caches = new Map(
    Object.entries(contents).map(([name, files]) => [name, new Map(Object.entries(files).map(([u, body]) => [u, body]))]),
  );
  return {
    caches,
    keys: async () => [...caches.keys()],
    delete: async (name) => caches.delete(name),
    open: async (name) => {
      const files = caches.get(name);
      return {
        keys: async () => [...files.keys()].map((u) => new Request(u)),
        match: async (r) => (u => u === brokenPut ? undefined : new Response(files.get(u), { headers: { 'content-type': 'application/json' } }))(r.url),
      };
    },
  };
}

test('a store keeps bytes and type under absolute addresses', async () => {
  const db = memoryDb();
  const stores = idbStores(db, BASE);
  const kjv = await stores.open('bible-kjv@2');
  assert.equal(await kjv.put('bible/kjv/gen.jsonz', new Response(new Uint8Array([31, 139, 8]))), 3);
  await kjv.put('https://app.example/bible/kjv/addon.json',
    new Response('{"id":"kjv"}', { headers: { 'content-type': 'application/json' } }));
  assert.deepEqual([...db.rows.keys()].sort(), [
    'bible-kjv@2\nhttps://app.example/bible/kjv/addon.json',
    'bible-kjv@2\nhttps://app.example/bible/kjv/gen.jsonz',
  ]);
  // A relative path and the absolute address are one key.
  const manifest = await kjv.match('bible/kjv/addon.json');
  assert.equal(manifest.headers.get('content-type'), 'application/json');
  assert.deepEqual(await manifest.json(), { id: 'kjv' });
  const book = await kjv.match(new Request('https://app.example/bible/kjv/gen.jsonz'));
  assert.equal(book.headers.get('content-type'), null);
  assert.deepEqual(new Uint8Array(await book.arrayBuffer()), new Uint8Array([31, 139, 8]));
  assert.equal(await kjv.match('bible/kjv/exod.jsonz'), undefined);
  assert.deepEqual((await kjv.keys()).sort(), [
    'https://app.example/bible/kjv/addon.json', 'https://app.example/bible/kjv/gen.jsonz']);
});

test('the collection lists distinct stores and deletes one whole', async () => {
  const db = memoryDb();
  const stores = idbStores(db, BASE);
  for (const name of ['bible-web@3', 'bible-kjv@2', 'bible-kjv']) {
    const s = await stores.open(name);
    await s.put('a.json', new Response('1'));
    await s.put('b.json', new Response('2'));
  }
  assert.deepEqual(await stores.keys(), ['bible-kjv', 'bible-kjv@2', 'bible-web@3']);
  assert.equal(await stores.delete('bible-kjv'), true);
  assert.equal(await stores.delete('bible-kjv'), false);
  assert.deepEqual(await stores.keys(), ['bible-kjv@2', 'bible-web@3']);
  assert.deepEqual(await (await stores.open('bible-kjv@2')).keys(), ['https://app.example/a.json', 'https://app.example/b.json']);
  assert.ok(isStoreOf('bible-kjv', 'kjv') && isStoreOf('bible-kjv@2', 'kjv'));
  assert.ok(!isStoreOf('bible-kjv2@1', 'kjv'));
});

test('migrate moves every bible cache and deletes the caches', async () => {
  const db = memoryDb();
  const caches = oldCaches({
    'bible-kjv': { 'https://app.example/bible/kjv/addon.json': '{"id":"kjv"}', 'https://app.example/bible/kjv/gen.jsonz': 'g' },
    'app-shell': { 'https://app.example/index.html': '<html>' },
  });
  const stores = idbStores(db, BASE);
  await migrate(stores, caches, BASE);
  assert.deepEqual([...caches.caches.keys()], ['app-shell']);
  const kjv = await stores.open('bible-kjv');
  assert.deepEqual(await (await kjv.match('bible/kjv/addon.json')).json(), { id: 'kjv' });
  assert.equal(await (await kjv.match('bible/kjv/gen.jsonz')).text(), 'g');
  assert.deepEqual(await stores.keys(), ['bible-kjv']);
});

test('a migration that fails deletes its copies and leaves the caches', async () => {
  const db = memoryDb();
  const caches = oldCaches(
    {
      'bible-asv': { 'https://app.example/bible/asv/addon.json': '{}' },
      'bible-kjv': { 'https://app.example/bible/kjv/addon.json': '{}', 'https://app.example/bible/kjv/gen.jsonz': 'g' },
    },
    { brokenPut: 'https://app.example/bible/kjv/gen.jsonz' },
  );
  await assert.rejects(migrate(idbStores(db, BASE), caches, BASE));
  assert.equal(db.rows.size, 0);
  assert.deepEqual([...caches.caches.keys()], ['bible-asv', 'bible-kjv']);
});

test('migrate has nothing to do without caches or bible caches', async () => {
  const db = memoryDb();
  await migrate(idbStores(db, BASE), undefined, BASE);
  await migrate(idbStores(db, BASE), { keys: async () => { throw new Error('denied'); } }, BASE);
  await migrate(idbStores(db, BASE), oldCaches({ other: {} }), BASE);
  assert.equal(db.rows.size, 0);
});

test('createBibleStore moves once, then serves the database; after a failed move, the caches', async () => {
  assert.equal(createBibleStore({ caches: null, indexedDB: undefined }), null);
  const caches = oldCaches({ 'bible-kjv': { 'https://app.example/a.json': '1' } });
  assert.equal(createBibleStore({ caches, indexedDB: undefined }), caches);

  const db = memoryDb();
  const collection = createBibleStore({ db, caches, base: BASE });
  const [names] = await Promise.all([collection.keys(), collection.keys()]);
  assert.deepEqual(names, ['bible-kjv']);
  assert.deepEqual([...caches.caches.keys()], []);

  const warn = console.warn;
  console.warn = () => {};
  try {
    const broken = oldCaches({ 'bible-asv': { 'https://app.example/b.json': '2' } }, { brokenPut: 'https://app.example/b.json' });
    const fallback = createBibleStore({ db: memoryDb(), caches: broken, base: BASE });
    assert.deepEqual(await fallback.keys(), ['bible-asv']);  // read from the caches, still whole
    assert.ok(broken.caches.has('bible-asv'));
  } finally {
    console.warn = warn;
  }
});
