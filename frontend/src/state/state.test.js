import { test } from 'node:test';
import assert from 'node:assert/strict';
import { effect } from '@preact/signals-core';

import { Commands } from '../commands/index.js';
import { loadCore } from '../core.js';
import { installable } from '../queries/addon.js';
import { normaliseAnchor } from '../queries/anchor.js';
import { Queries } from '../queries/index.js';
import { restoreAndChoose } from './boot.js';
import { MultiEventStore } from './multi-event-store.js';
import { createPersistence } from './persistence.js';

// LocalDB's surface over maps that outlive a "page", so a second store
// built on them is a reload.
function memoryDevice() {
  const databases = new Map();
  const open = (name) => {
    const table = () => databases.get(name) ?? databases.set(name, new Map()).get(name);
    return {
      setItem: async (key, value) => { table().set(key, structuredClone(value)); return value; },
      removeItem: async (key) => { table().delete(key); },
      clear: async () => { table().clear(); },
      dropInstance: async () => { databases.delete(name); },
      iterate: async (callback) => {
        [...table().entries()].sort(([a], [b]) => (a < b ? -1 : 1)).forEach(([k, v]) => callback(v, k));
      },
    };
  };
  let clock = 1700000000000;
  return { databases, open, now: () => clock++ };
}

async function boot(device) {
  const state = new MultiEventStore({ persistence: createPersistence({ open: device.open, now: device.now, onChange: () => { state.revision.value++; } }) });
  const queries = new Queries(state);
  const commands = new Commands(state, queries);
  const reading = await restoreAndChoose({ state, queries, commands });
  return { state, queries, commands, me: queries.allIdentities().find((i) => i.id === reading.value) };
}

test('a first start seeds an identity that a reload reads back exactly', async () => {
  const device = memoryDevice();
  const { queries, commands, me } = await boot(device);
  assert.equal(me.name, 'My Account');
  const lines = queries.eventsToFile(me).split('\n');
  assert.equal(lines.length, 3);
  assert.match(lines[0], new RegExp(`/identities/${me.id}/create/v1 {"name":"My Account","id":"${me.id}"}$`));
  assert.match(lines[1], /\/addons\/kjv\/install\/v1 \{"url":"bible\/kjv\/addon.json","type":"translation"/);
  assert.match(lines[2], new RegExp(`/stories/notes-${me.id}/create/v1 {"name":"My notes"}$`));

  const a = commands.addNote(me, { ref: 'john.1.1', body: 'In the beginning \u{1F600} caf\u00e9' });
  const b = commands.addNote(me, { ref: 'john.1.3', body: 'second' });
  commands.moveNote(me, { id: b.objectId }, { before: { id: a.objectId } });
  commands.updateNote(me, { id: a.objectId }, 'changed \u2014 twice');
  commands.deleteNote(me, { id: b.objectId });
  const before = queries.eventsToFile(me);

  const again = await boot(device);
  assert.equal(again.me.id, me.id);
  assert.equal(again.queries.eventsToFile(me), before);
  assert.equal(again.queries.findNote(me, a.objectId).body, 'changed \u2014 twice');
});

test('every change moves the revision once, after the core is done', async () => {
  const { state, queries, commands, me } = await boot(memoryDevice());
  const seen = [];
  const stop = effect(() => { seen.push(queries.notesForChapter(me, 'john.3').length); });
  const heard = [];
  commands.onTrack = (identity, event) => heard.push([identity.id, event.action]);
  commands.addNote(me, { ref: 'john.3.16', body: 'loved' });
  commands.addNote(me, { ref: 'john.4.1', body: 'elsewhere' });
  stop();
  assert.deepEqual(seen, [0, 1, 1]);
  assert.deepEqual(heard, [[me.id, 'create'], [me.id, 'create']]);
  assert.ok(state.revision.value > 0);
});

test('commands that fail throw the reader\'s message and record nothing', async () => {
  const { queries, commands, me } = await boot(memoryDevice());
  const before = queries.eventsToFile(me);
  const anchor = { translation: 'kjv', start: { ref: 'john.1.1', offset: 0 }, end: { ref: 'john.2.1', offset: 3 }, quote: 'x' };
  assert.throws(() => commands.addNote(me, { anchor }), { message: 'An anchor stays inside one chapter.' });
  assert.throws(() => commands.addNote(me, { body: '  ' }), { message: 'A note needs a verse or a body' });
  assert.throws(() => commands.installAddon(me, { id: 'x', type: 'translation', name: 'X', abbr: 'X', version: 1 }, 'http://a.example/x.json'),
    { message: 'An addon comes from this site or over https.' });
  assert.equal(queries.eventsToFile(me), before);
  assert.throws(() => installable({ id: 'BAD' }, 'x'), (e) => e instanceof Error && e.message === 'An addon needs an id of lower case letters, digits and dashes.');
  assert.deepEqual(installable({ id: 'web', type: 'translation', name: 'WEB', abbr: 'WEB', version: 2 }, 'bible/web/addon.json'),
    { id: 'web', data: { url: 'bible/web/addon.json', type: 'translation', name: 'WEB', abbr: 'WEB', version: '2' } });
  assert.deepEqual(normaliseAnchor({ ...anchor, end: { ref: 'john.1.1', offset: 2 }, extra: 1 }),
    { translation: 'kjv', start: { ref: 'john.1.1', offset: 0 }, end: { ref: 'john.1.1', offset: 2 }, quote: 'x' });
  assert.equal(normaliseAnchor(null), null);
});

test('long texts reach the core as the UTF-8 of what the page holds', async () => {
  const device = memoryDevice();
  const { state, queries, me } = await boot(device);
  // Wide characters first, so the text outgrows one byte a unit early;
  // a lone surrogate reads as U+FFFD, as the platform's encoder writes it.
  const bodies = ['\u{1F600}\u{1F600} \u6f22\u5b57 caf\u00e9', 'lone \uD800 end', 'plain'];
  const lines = bodies.map((body, i) => `${1700000001000 + i}/notes/n${i}/create/v1 {"ref":"john.3.1","body":"${body}","storyId":"notes-${me.id}"}`);
  await state.importRaw(me.id, lines.join('\n'));
  const read = () => queries.notesForChapter(me, 'john.3').map((n) => n.body);
  assert.deepEqual(read(), ['\u{1F600}\u{1F600} \u6f22\u5b57 caf\u00e9', 'lone \uFFFD end', 'plain']);
  const again = await boot(device);
  assert.deepEqual(again.queries.notesForChapter(me, 'john.3').map((n) => n.body), read());
  assert.equal(again.queries.eventsToFile(me), queries.eventsToFile(me));
});

test('lines of every length are copied byte for byte', async () => {
  const core = await loadCore();
  const host = { now: () => 1, uuid: () => 'u', diagnose() {}, changed() {}, put() {}, putRecord() {}, remove() {}, clear() {}, drop() {} };
  const id = '11111111-2222-4333-8444-555555555555';
  // Each line one byte longer than the last, past the length from which
  // long copies go another way, so that every length of text is copied
  // to and from every alignment.
  const lines = [`1/identities/${id}/create/v1 {"name":"A","id":"${id}"}`];
  for (let n = 0; n < 600; n++) {
    lines.push(`${2 + n}/notes/n${n}/create/v1 {"ref":"john.1.1","body":"${'abcdefghi\u00e9'.repeat(60).slice(0, n)}"}`);
  }
  const log = lines.join('\n');
  const decoder = new TextDecoder();
  const store = new core.StateCore(host);
  store.createDB(id, '{}');
  store.importRaw(id, log);
  assert.equal(decoder.decode(store.eventsToFile(id)), log);
  const notes = JSON.parse(decoder.decode(store.query('notesForChapter', JSON.stringify([id, 'john.1']))));
  assert.deepEqual(notes.map((note) => note.body).sort(), lines.slice(1).map((line) => JSON.parse(line.slice(line.indexOf(' ') + 1)).body).sort());
  store.delete();
});

test('damaged restore frames are refused whole, with a sentence', async () => {
  const core = await loadCore();
  const host = { now: () => 1, uuid: () => 'u', diagnose() {}, changed() {}, put() {}, putRecord() {}, remove() {}, clear() {}, drop() {} };
  const id = '11111111-2222-4333-8444-555555555555';
  const key = `1/identities/${id}/create/v1`;
  const manifest = JSON.stringify([[id, {}, 1]]);
  for (const frames of [`x:${key}-`, `:${key}-`, `${key.length}${key}-`, `+${key.length}:${key}-`]) {
    const store = new core.StateCore(host);
    assert.throws(() => store.restore(manifest, frames), { message: 'Damaged restore frames.' }, frames);
    store.delete();
  }
  const store = new core.StateCore(host);
  store.restore(manifest, `${key.length}:${key}-`);
  assert.equal(JSON.parse(store.findAllEvents(id)).length, 1);
  store.delete();
});

test('studies sort by name at base strength, keeping creation order among equals', async () => {
  const { queries, commands, me } = await boot(memoryDevice());
  for (const name of ['banana', 'apple', '\u00c1pple', 'Apple']) commands.addStory(me, { name });
  assert.deepEqual(queries.allStories(me).map((s) => s.name), ['apple', '\u00c1pple', 'Apple', 'banana', 'My notes']);
});

test('configurations save as plain data and go with their identity', async () => {
  const device = memoryDevice();
  const { state, me } = await boot(device);
  await state.setConfig(me.id, { sync: { kind: 'bucket' }, gone: undefined, fn() {} });
  await state.updateConfig(me.id, { syncedAt: 5 });
  assert.deepEqual(state.getConfig(me.id), { sync: { kind: 'bucket' }, syncedAt: 5 });
  assert.deepEqual(device.databases.get('tovanelbooks').get(me.id), { sync: { kind: 'bucket' }, syncedAt: 5 });
  const other = state.createDB('', {});
  await state.importRaw(other, '1/identities/' + other + '/create/v1 {"name":"Synced","id":"' + other + '"}');
  assert.equal((await boot(device)).me.id, me.id, 'the identity with sync settings is read');
  await state.deleteDB(other);
  assert.deepEqual(state.getConfig(other), {});
  assert.equal(device.databases.has('tovanelbooks-' + other), false);
});
