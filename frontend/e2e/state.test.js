import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { inApp as inPage, openBrowser, waitForBoot } from './harness.js';

let first;
let second;
before(async () => { [first, second] = await Promise.all([openBrowser(), openBrowser()]); });
after(async () => { await Promise.all([first?.close(), second?.close()]); });


// Waits until the writes the page has issued to the identity's log have
// landed: a read of the same store is ordered after every earlier write.
async function settleWrites(page) {
  await page.evaluate(async () => {
    const { LocalDB } = await import('./src/adapters/local-db.js');
    const { reading } = await import('./src/main.js');
    await LocalDB.createInstance({ name: `tovanelbooks-${reading.value}` }).keys();
  });
}

test('a first start records the identity, the default addon and the default study', async () => {
  const page = await first.newPage();
  await waitForBoot(page);
  const { id, file } = await inPage(page, ({ queries, me }) => ({ id: me.id, file: queries.eventsToFile(me) }));
  const lines = file.split('\n');
  assert.equal(lines.length, 3);
  const time = lines[0].split('/')[0];
  assert.deepEqual(lines.map((l) => l.slice(time.length)).sort(), [
    '/addons/kjv/install/v1 {"url":"bible/kjv/addon.json","type":"translation","name":"King James Version","abbr":"KJV","version":"1"}',
    `/identities/${id}/create/v1 {"name":"My Account","id":"${id}"}`,
    `/stories/notes-${id}/create/v1 {"name":"My notes"}`,
  ]);
  assert.deepEqual(first.errors, []);
});

test('notes added, moved, updated and deleted survive a reload exactly', async () => {
  const page = await first.newPage();
  await waitForBoot(page);
  const before = await inPage(page, ({ commands, queries, me }) => {
    const a = commands.addNote(me, { ref: 'john.1.1', body: 'In the beginning' });
    const b = commands.addNote(me, { body: '', anchor: { translation: 'kjv', start: { ref: 'john.1.4', offset: 9 }, end: { ref: 'john.1.3', offset: 2 }, quote: 'life \u{1F600}' } });
    const c = commands.addNote(me, { ref: 'john.1.5', body: 'light' });
    commands.moveNote(me, { id: c.objectId }, { before: { id: a.objectId } });
    commands.updateNote(me, { id: a.objectId }, 'In the beginning was the Word');
    commands.updateNote(me, { id: a.objectId }, 'In the beginning was the Word, and the Word was with God');
    commands.deleteNote(me, { id: b.objectId });
    const story = commands.addStory(me, { name: 'Gospels' });
    commands.moveNote(me, { id: a.objectId }, { storyId: story.objectId });
    return queries.eventsToFile(me);
  });
  assert.equal(before.split('\n').filter((l) => l.includes('/notes/')).length, 7, 'one update left of two');
  await settleWrites(page);
  await page.reload();
  await waitForBoot(page);
  const after = await inPage(page, ({ queries, me }) => queries.eventsToFile(me));
  assert.equal(after, before);
  assert.deepEqual(first.errors, []);
});

test('two devices merging one identity in either order fold to the same log', async () => {
  const pageA = await first.newPage();
  const pageB = await second.newPage();
  await Promise.all([waitForBoot(pageA), waitForBoot(pageB)]);
  // Device B takes over A's identity, as a sync would.
  const shared = await inPage(pageA, ({ commands, queries, me }) => {
    const n = commands.addNote(me, { ref: 'ps.23.1', body: 'The Lord is my shepherd' });
    return { id: me.id, note: n.objectId, file: queries.eventsToFile(me) };
  });
  await inPage(pageB, async ({ state }, { id, file }) => {
    if (!state.getConfig(id).sync) state.createDB(id, {});
    await state.importRaw(id, file);
  }, shared);
  // Each device edits, superseding the same note's body and place.
  const edit = async ({ commands, queries, state }, { id, note, body }) => {
    const me = queries.allIdentities().find((i) => i.id === id);
    await new Promise((r) => setTimeout(r, 5));
    commands.updateNote(me, { id: note }, body);
    commands.moveNote(me, { id: note }, {});
    commands.addNote(me, { ref: 'ps.23.2', body: `${body}: green pastures` });
    commands.renameStory(me, `notes-${id}`, body);
    return queries.eventsToFile(me);
  };
  const fileA = await inPage(pageA, edit, { ...shared, body: 'from A' });
  const fileB = await inPage(pageB, edit, { ...shared, body: 'from B' });
  const merge = async ({ state, queries }, { id, file }) => {
    await state.importRaw(id, file);
    return { file: queries.eventsToFile(id), notes: queries.notesForStory(id, ''), stories: queries.allStories(id) };
  };
  const mergedA = await inPage(pageA, merge, { id: shared.id, file: fileB });
  const mergedB = await inPage(pageB, merge, { id: shared.id, file: fileA });
  assert.equal(mergedA.file, mergedB.file);
  assert.deepEqual(mergedA.notes, mergedB.notes);
  assert.deepEqual(mergedA.stories, mergedB.stories);
  assert.equal(mergedA.notes.filter((n) => n.ref.startsWith('ps.')).length, 3);
  assert.equal(mergedA.file.split('\n').filter((l) => l.includes(`/notes/${shared.note}/update/`)).length, 1);
  await settleWrites(pageB);
  await pageB.reload();
  await waitForBoot(pageB);
  assert.equal(await inPage(pageB, ({ queries }, id) => queries.eventsToFile(id), shared.id), mergedB.file);
  assert.deepEqual([...first.errors, ...second.errors], []);
});

test('LocalDB keeps call order, answers null for missing keys and drops whole databases', async () => {
  const page = await first.newPage();
  await waitForBoot(page);
  const answer = await page.evaluate(async () => {
    const { LocalDB } = await import('./src/adapters/local-db.js');
    const db = LocalDB.createInstance({ name: 'localdb-test' });
    db.setItem('k', 'first');
    db.removeItem('k');
    db.setItem('k', { second: [1, 2] });
    for (const key of ['c', 'a', 'b']) db.setItem(key, key.toUpperCase());
    const value = await db.getItem('k');
    const missing = await db.getItem('nope');
    const keys = await db.keys();
    const pairs = [];
    await db.iterate((v, k) => pairs.push(`${k}=${JSON.stringify(v)}`));
    let refused = '';
    await db.setItem('fn', () => 1).catch((e) => { refused = e.name; });
    const stillThere = await db.getItem('fn');
    await db.dropInstance();
    const empty = [];
    await db.iterate((v, k) => empty.push(k));
    const fresh = LocalDB.createInstance({ name: 'never-opened' });
    await fresh.dropInstance();
    return { value, missing, keys, pairs, refused, stillThere, empty };
  });
  assert.deepEqual(answer, {
    value: { second: [1, 2] },
    missing: null,
    keys: ['a', 'b', 'c', 'k'],
    pairs: ['a="A"', 'b="B"', 'c="C"', 'k={"second":[1,2]}'],
    refused: 'DataCloneError',
    stillThere: null,
    empty: [],
  });
});
