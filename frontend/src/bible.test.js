import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { createBible, RECENT, resolveFile, bookFile, verseText, shortName } from './bible.js';
import { createBibleStore, storeName } from './adapters/bible-store.js';
import { startAddonSite, translationFiles } from '../e2e/addon-server.js';
import { memoryDb } from '../e2e/memory-db.js';
import { loadCore } from './core.js';

// verseText and shortName read the loaded core.
await loadCore();

// The install check is the core's and is tested with it; here every
// manifest passes.
const accept = (manifest, url) => ({ id: manifest.id, data: { url } });

let site;
before(async () => { site = await startAddonSite(); });
after(async () => { await site?.close(); });

let n = 0;
// A fresh add-on folder on the site and a loader over a fresh database.
function setUp({ version = '1', books, map, extra } = {}) {
  const dir = `a${++n}`;
  site.set(dir, translationFiles({ id: 'tst', version, books, map, extra }));
  const url = `${site.url}${dir}/addon.json`;
  const db = memoryDb();
  const loader = (options = {}) =>
    createBible({ store: createBibleStore({ db, caches: null }), installable: accept, ...options });
  return { dir, url, db, loader, record: { id: 'tst', url, type: 'translation', name: 'T', abbr: 'T', version } };
}

// Puts an add-on's files into a store directly, as an earlier run left them.
function putFiles(db, store, dir, files) {
  for (const [name, body] of Object.entries(files)) {
    const bytes = typeof body === 'string' ? new TextEncoder().encode(body) : new Uint8Array(body);
    db.rows.set(`${store}\n${site.url}${dir}/${name}`, { bytes: bytes.buffer, type: '' });
  }
}

const hits = (dir, file) => site.hits.get(`/${dir}/${file}`) ?? 0;
const offline = () => Promise.reject(new TypeError('Failed to fetch'));

describe('addresses and names', () => {
  test('files resolve beside the manifest', () => {
    assert.equal(resolveFile('https://a.example/x/addon.json', 'gen.jsonz'), 'https://a.example/x/gen.jsonz');
    assert.equal(resolveFile('https://a.example/x/addon.json', '../y.json'), 'https://a.example/y.json');
    assert.equal(resolveFile('bible/kjv/addon.json', 'gen.jsonz'), 'bible/kjv/gen.jsonz');
    assert.equal(bookFile({}, 'gen'), 'gen.json');
    assert.equal(bookFile({ files: '{book}/{book}.jsonz' }, 'gen'), 'gen/{book}.jsonz');
  });

  test('store names carry the version percent-encoded', () => {
    assert.equal(storeName('kjv', 2), 'bible-kjv@2');
    assert.equal(storeName('kjv', '1.0 beta/2'), 'bible-kjv@1.0%20beta%2F2');
    assert.equal(storeName('kjv', ''), 'bible-kjv@');
    assert.equal(storeName('kjv', undefined), 'bible-kjv@');
  });

  test('verseText reads plain text and shortName shortens', () => {
    const book = { chapters: [[{ h: 'T' }, { v: 4, html: 'that <i>it was</i> good.<sup class="fn" data-i="0"></sup>' }]] };
    assert.equal(verseText(book, 1, 4), 'that it was good.');
    assert.equal(verseText(book, 1, 5), '');
    assert.equal(verseText(book, 2, 1), '');
    assert.equal(verseText(null, 1, 1), '');
    assert.equal(shortName({ id: '1sam', name: '1 Samuel' }), '1 Sam');
    assert.equal(shortName({ id: 'job', name: 'Job' }), 'Job');
  });

  test('the core checks a book file and throws its fault as an Error', async () => {
    const core = await loadCore();
    const book = { id: 'gen', name: 'Genesis', chapters: [[{ v: 1, html: 'a' }, { v: 2, html: '<i>b</i>' }], [{ v: 1, html: 'c' }]] };
    assert.equal(core.checkBook(JSON.stringify(book)), 3);
    book.chapters[1][0].html = '<b>c</b>';
    assert.throws(() => core.checkBook(JSON.stringify(book)), { message: 'gen 2: verse 1: verse markup: element <b> is not allowed' });
  });
});

describe('reading', () => {
  test('a book is fetched once, kept, and read from the store with the network gone', async () => {
    const { dir, url, db, loader, record } = setUp();
    const first = loader();
    const [seen] = await first.translations([record]);
    assert.equal(seen.missing, false);
    assert.equal(seen.name, 'Test tst');  // the manifest's fields win
    assert.equal(seen.url, url);
    const book = await first.book('tst', 'gen');
    assert.equal(book.chapters[0][0].html, '<i>gen</i> in version 1');
    assert.ok(db.rows.has(`bible-tst@1\n${site.url}${dir}/gen.jsonz`));

    const second = loader({ fetch: offline });
    const [again] = await second.translations([record]);
    assert.equal(again.missing, false);
    assert.equal((await second.book('tst', 'gen')).id, 'gen');
    assert.equal(hits(dir, 'gen.jsonz'), 1);
    assert.equal(hits(dir, 'addon.json'), 1);
    await assert.rejects(second.book('tst', 'exod'), TypeError);  // not stored, not reachable
  });

  test('an add-on nowhere to be found is missing and its files throw', async () => {
    const loader = createBible({ store: null, installable: accept, fetch: offline });
    const [seen] = await loader.translations([{ id: 'gone', url: 'https://x.invalid/addon.json', name: 'Gone' }]);
    assert.equal(seen.missing, true);
    assert.deepEqual(seen.books, []);
    assert.equal(seen.name, 'Gone');
    await assert.rejects(loader.book('gone', 'gen'), { message: 'gone is not on this device' });
    await assert.rejects(loader.fileOf('gone', 'x.json'), { message: 'gone is not on this device' });
    assert.equal(await loader.manifestOf('gone'), null);
    assert.equal(loader.canDownload(), false);
  });

  test('a remembered "not here" stays until a retry', async () => {
    const { dir, loader, record } = setUp();
    site.fail(`/${dir}/addon.json`, 503);
    const bible = loader();
    await bible.translations([record]);
    site.fail(`/${dir}/addon.json`, 0);
    assert.equal(await bible.manifestOf('tst'), null);
    assert.equal((await bible.manifestOf('tst', { retry: true })).version, '1');
  });

  test('plain JSON where gzip was announced still reads, and plain add-ons need no gzip', async () => {
    const { dir, loader, record } = setUp();
    site.set(dir, { 'gen.jsonz': JSON.stringify({ id: 'gen', name: 'G', chapters: [[{ v: 1, html: 'decoded' }]] }) });
    const bible = loader();
    await bible.translations([record]);
    assert.equal((await bible.book('tst', 'gen')).chapters[0][0].html, 'decoded');

    site.set(dir, { 'junk.jsonz': 'neither gzip nor JSON' });
    await assert.rejects(bible.fileOf('tst', 'junk.jsonz'), /not a readable file/);

    const plain = setUp({ extra: { files: undefined, compression: undefined } });
    site.set(plain.dir, { 'gen.json': JSON.stringify({ id: 'gen', name: 'G', chapters: [[]] }) });
    const p = plain.loader();
    await p.translations([plain.record]);
    assert.deepEqual(await p.book('tst', 'gen'), { id: 'gen', name: 'G', chapters: [[]] });
  });

  test('keep stores a file without reading it; storeOf is the version in use', async () => {
    const { dir, loader, record } = setUp();
    const bible = loader();
    await bible.translations([record]);
    assert.equal(await bible.keep('tst', 'exod.jsonz'), undefined);
    const store = await bible.storeOf('tst');
    assert.ok((await store.keys()).includes(`${site.url}${dir}/exod.jsonz`));
    await bible.book('tst', 'exod');
    assert.equal(hits(dir, 'exod.jsonz'), 1);
    assert.equal(await bible.storeOf('absent'), null);
  });

  test('the memo shares a pending read and keeps the five most recent books', async () => {
    const books = ['b1', 'b2', 'b3', 'b4', 'b5', 'b6'];
    const { dir, url, record } = setUp({ books });
    const bible = createBible({ store: null, installable: accept });
    await bible.translations([{ ...record, url }]);
    const [x, y] = await Promise.all([bible.book('tst', 'b1'), bible.book('tst', 'b1')]);
    assert.equal(x, y);
    assert.equal(hits(dir, 'b1.jsonz'), 1);
    for (const b of books.slice(1)) await bible.book('tst', b);
    assert.equal(RECENT, 5);
    await bible.book('tst', 'b6');  // still held
    assert.equal(hits(dir, 'b6.jsonz'), 1);
    await bible.book('tst', 'b1');  // evicted by the sixth
    assert.equal(hits(dir, 'b1.jsonz'), 2);
  });

  test('warm reads the first book from the device alone, and a later book() takes it as read', async () => {
    // A version at its usual address, bible/<id>/addon.json, as the
    // deployment's own versions are.
    site.set('bible/tst', translationFiles({ id: 'tst', version: '1' }));
    const db = memoryDb();
    const loader = (fetchFn) => createBible({
      store: createBibleStore({ db, caches: null, base: site.url }), installable: accept, base: site.url,
      fetch: (address, init) => fetchFn(new URL(address, site.url), init),
    });
    const record = { id: 'tst', url: 'bible/tst/addon.json', type: 'translation', name: 'T' };
    const asked = [];
    const counting = (address, init) => { asked.push(address.pathname); return fetch(address, init); };

    // Nothing stored: warm asks nothing of the network, and the version is
    // looked up as usual when listed.
    const first = loader(counting);
    first.warm('tst', 'gen');
    first.warm('other', 'gen');
    await new Promise((resolve) => setTimeout(resolve, 20));
    assert.deepEqual(asked, []);
    const [listed] = await first.translations([record]);
    assert.equal(listed.missing, false);
    await first.book('tst', 'gen');

    // Stored: warm has read the book before translations() and book() ask,
    // and neither reads the network.
    asked.length = 0;
    const second = loader(counting);
    second.warm('tst', 'gen');
    const [warmed] = await Promise.all([second.book('tst', 'gen'), second.translations([record])]);
    assert.equal(warmed, await second.book('tst', 'gen'));
    assert.equal(warmed.id, 'gen');
    assert.deepEqual(asked, []);

    // A version that registers at another address is looked up there, not
    // taken from what warm read.
    const third = loader(counting);
    third.warm('tst', 'gen');
    const { url, record: elsewhere } = setUp({ version: '2' });
    const [moved] = await third.translations([elsewhere]);
    assert.equal(moved.url, url);
    assert.equal(moved.version, '2');
  });

  test('a failed read is not remembered', async () => {
    const { dir, loader, record } = setUp();
    const bible = loader();
    await bible.translations([record]);
    site.fail(`/${dir}/gen.jsonz`, 500);
    await assert.rejects(bible.book('tst', 'gen'), { message: `${site.url}${dir}/gen.jsonz: 500` });
    site.fail(`/${dir}/gen.jsonz`, 0);
    assert.equal((await bible.book('tst', 'gen')).id, 'gen');
  });

  test('the versification map is read through the store and frozen; an unreadable one is left unset', async () => {
    const map = { base: 'kjv', toBase: { 'rom.14.24': ['rom.16.25'] } };
    const { dir, loader, record } = setUp({ map });
    const [seen] = await loader().translations([record]);
    assert.deepEqual(seen.verseMap, map);
    assert.ok(Object.isFrozen(seen.verseMap.toBase));
    const [offlineSeen] = await loader({ fetch: offline }).translations([record]);
    assert.deepEqual(offlineSeen.verseMap, map);

    site.fail(`/${dir}/versification.json`, 404);
    const other = setUp({ map });
    site.fail(`/${other.dir}/versification.json`, 404);
    const [unread] = await other.loader().translations([other.record]);
    assert.equal(unread.missing, false);
    assert.equal('verseMap' in unread, false);
  });
});

describe('downloads and updates', () => {
  test('download stores every file with progress per book', async () => {
    const map = { base: 'kjv', toBase: {} };
    const { dir, loader, record } = setUp({ books: ['gen', 'exod', 'lev'], map });
    const bible = loader();
    const [seen] = await bible.translations([record]);
    assert.equal(await bible.isOffline(seen), false);
    const progress = [];
    await bible.download(seen, (done, total) => progress.push([done, total]));
    assert.deepEqual(progress, [[0, 3], [1, 3], [2, 3], [3, 3]]);
    assert.equal(await bible.isOffline(seen), true);
    const cut = loader({ fetch: offline });
    const [cutSeen] = await cut.translations([record]);
    assert.equal((await cut.book('tst', 'lev')).id, 'lev');
    assert.equal(await cut.isOffline(cutSeen), true);
    assert.equal(hits(dir, 'versification.json'), 1);
  });

  test('a failed download keeps what landed, and a new attempt fetches only the rest', async () => {
    const { dir, loader, record } = setUp({ books: ['gen', 'exod'] });
    const bible = loader();
    const [seen] = await bible.translations([record]);
    site.fail(`/${dir}/exod.jsonz`, 500);
    await assert.rejects(bible.download(seen), /exod\.jsonz: 500/);
    site.fail(`/${dir}/exod.jsonz`, 0);
    await bible.download(seen);
    assert.equal(hits(dir, 'gen.jsonz'), 1);
    assert.equal(hits(dir, 'exod.jsonz'), 2);
  });

  test('download without a manifest or without a store says so', async () => {
    const none = createBible({ store: null, installable: accept, fetch: offline });
    await assert.rejects(none.download({ id: 'x', url: 'https://x.invalid/a.json', missing: true }),
      { message: 'Could not fetch the manifest' });
    const { url } = setUp();
    const bible = createBible({ store: null, installable: accept });
    await assert.rejects(bible.download({ id: 'tst', url }), { message: 'No local storage for addon files' });
  });

  test('an update of a whole version fills the new store, switches, and deletes the old', async () => {
    const { dir, db, loader, record } = setUp({ version: '2', books: ['gen', 'exod'] });
    const bible = loader();
    const [seen] = await bible.translations([record]);
    await bible.download(seen);
    site.set(dir, translationFiles({ id: 'tst', version: '3', books: ['gen', 'exod'] }));
    // Until the update, reading stays with version 2, on a fresh start too.
    const fresh = loader();
    await fresh.translations([record]);
    assert.equal((await fresh.book('tst', 'gen')).chapters[0][0].html, '<i>gen</i> in version 2');

    const progress = [];
    const result = await bible.update([record], (id, done, total) => progress.push([id, done, total]));
    assert.deepEqual(result.switched.map((m) => m.version), ['3']);
    assert.deepEqual(result.updated.map((m) => m.version), ['3']);
    assert.deepEqual([result.failed, result.unreached], [[], []]);
    assert.deepEqual(progress, [['tst', 0, 2], ['tst', 1, 2], ['tst', 2, 2]]);
    assert.equal((await bible.manifestOf('tst')).version, '3');
    assert.equal((await bible.book('tst', 'gen')).chapters[0][0].html, '<i>gen</i> in version 3');
    const stores = new Set([...db.rows.keys()].map((k) => k.split('\n')[0]));
    assert.deepEqual([...stores], ['bible-tst@3']);
    assert.equal(db.rows.size, 3);  // manifest and two books
    assert.equal(await bible.isOffline({ id: 'tst' }), true);

    const again = await bible.update([record]);
    assert.deepEqual(again, { switched: [], updated: [], failed: [], unreached: [] });
  });

  test('an update whose book fails keeps the old version and what reached the new store', async () => {
    const { dir, db, loader, record } = setUp({ version: '2', books: ['gen', 'exod'] });
    const bible = loader();
    const [seen] = await bible.translations([record]);
    await bible.download(seen);
    site.set(dir, translationFiles({ id: 'tst', version: '3', books: ['gen', 'exod'] }));
    site.fail(`/${dir}/exod.jsonz`, 500);
    const result = await bible.update([record]);
    site.fail(`/${dir}/exod.jsonz`, 0);
    assert.deepEqual(result.failed.map((m) => m.version), ['3']);
    assert.deepEqual(result.switched, []);
    assert.equal((await bible.manifestOf('tst')).version, '2');
    const fresh = loader();
    await fresh.translations([record]);
    assert.equal((await fresh.manifestOf('tst')).version, '2');  // a fresh start reads 2 as well
    assert.ok(db.rows.has(`bible-tst@3\n${site.url}${dir}/gen.jsonz`));
    assert.ok(!db.rows.has(`bible-tst@3\n${site.url}${dir}/addon.json`));

    const retry = await bible.update([record]);
    assert.deepEqual(retry.switched.map((m) => m.version), ['3']);
    assert.equal(hits(dir, 'gen.jsonz'), 2);  // once for 2, once for 3: not again
  });

  test('a version read in part moves only its manifest and map, without progress', async () => {
    const { dir, loader, record } = setUp({ version: '2' });
    const bible = loader();
    await bible.translations([record]);
    await bible.book('tst', 'gen');
    site.set(dir, translationFiles({ id: 'tst', version: '3' }));
    const before = hits(dir, 'gen.jsonz');
    const progress = [];
    const result = await bible.update([record], (...args) => progress.push(args));
    assert.deepEqual(result.updated.map((m) => m.version), ['3']);
    assert.deepEqual(progress, []);
    assert.equal(hits(dir, 'gen.jsonz'), before);
    assert.equal((await bible.book('tst', 'gen')).chapters[0][0].html, '<i>gen</i> in version 3');
  });

  test('an unreachable site is reported, an add-on not on the device is left alone', async () => {
    const { dir, loader, record } = setUp();
    const bible = loader();
    await bible.translations([record]);
    site.fail(`/${dir}/addon.json`, 500);
    const result = await bible.update([record, { id: 'other', url: 'https://x.invalid/addon.json' }]);
    site.fail(`/${dir}/addon.json`, 0);
    assert.deepEqual(result.unreached, [record]);
    assert.deepEqual([result.switched, result.failed], [[], []]);
  });

  test("an older build's store at the same version is switched, not updated, and deleted", async () => {
    const { dir, url, db, loader, record } = setUp({ version: '2' });
    putFiles(db, 'bible-tst', dir, translationFiles({ id: 'tst', version: '2' }));
    const bible = loader({ fetch: offline });
    await bible.translations([record]);
    assert.equal((await bible.book('tst', 'gen')).id, 'gen');  // read as it is
    const online = loader();
    await online.translations([record]);
    const result = await online.update([record]);
    assert.deepEqual(result.switched.map((m) => m.url), [url]);
    assert.deepEqual(result.updated, []);
    const stores = new Set([...db.rows.keys()].map((k) => k.split('\n')[0]));
    assert.deepEqual([...stores], ['bible-tst@2']);
  });

  test('of two stores holding a manifest, the first in key order is read', async () => {
    const { dir, url, db, loader, record } = setUp({ version: '3' });
    for (const version of ['3', '2']) putFiles(db, `bible-tst@${version}`, dir, translationFiles({ id: 'tst', version }));
    const bible = loader({ fetch: offline });
    await bible.translations([record]);
    assert.equal((await bible.manifestOf('tst')).version, '2');
    const online = loader();
    await online.translations([record]);
    const result = await online.update([record]);
    assert.deepEqual(result.updated.map((m) => m.url), [url]);
    assert.deepEqual([...new Set([...db.rows.keys()].map((k) => k.split('\n')[0]))], ['bible-tst@3']);
  });

  test('remove forgets the add-on and deletes all its stores', async () => {
    const { db, loader, record } = setUp();
    const bible = loader();
    await bible.translations([record]);
    await bible.book('tst', 'gen');
    db.rows.set('bible-tst\nhttps://old/addon.json', { bytes: new ArrayBuffer(0), type: '' });
    db.rows.set('bible-tstx@1\nhttps://other/addon.json', { bytes: new ArrayBuffer(0), type: '' });
    await bible.remove('tst');
    assert.deepEqual([...db.rows.keys()], ['bible-tstx@1\nhttps://other/addon.json']);
    await assert.rejects(bible.book('tst', 'gen'), /not on this device/);  // address forgotten too
  });
});

describe('inspect', () => {
  test('says what is wrong before anything is recorded', async () => {
    const { dir, url } = setUp();
    site.set(dir, { 'list.json': '[1]', 'lexicon.json': JSON.stringify({ id: 'x', type: 'dictionary' }) });
    const refuse = () => { throw new Error('Not a version.'); };
    const bible = createBible({ store: null, installable: accept });
    assert.equal((await bible.inspect(url)).id, 'tst');
    const cases = [
      [`${site.url}${dir}/absent.json`, accept, 'Could not reach that URL. The site must allow this app to read it (CORS).'],
      [`${site.url}${dir}/gen.jsonz`, accept, 'Could not reach that URL. The site must allow this app to read it (CORS).'],
      [`${site.url}${dir}/list.json`, accept, 'That is not an addon manifest.'],
      [`${site.url}${dir}/lexicon.json`, accept, 'That is not an addon manifest.'],
      [url, refuse, 'Not a version.'],
    ];
    for (const [address, installable, message] of cases) {
      await assert.rejects(createBible({ store: null, installable }).inspect(address), { message }, address);
    }
    // The core's own check: a reachable http: site is still refused.
    await assert.rejects(createBible({ store: null }).inspect(url), { message: 'An addon comes from this site or over https.' });
  });
});
