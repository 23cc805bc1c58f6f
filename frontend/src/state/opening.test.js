// The page builds its state store before the core has loaded, so that the
// frame is drawn at once; the store opens when the boot restores it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { effect } from '@preact/signals-core';

import { Commands } from '../commands/index.js';
import { loadCore } from '../core.js';
import { LISTS, Queries } from '../queries/index.js';
import { restoreAndChoose } from './boot.js';
import { MultiEventStore } from './multi-event-store.js';

// Local databases that start empty, kept in memory.
function emptyDevice() {
  const databases = new Map();
  const table = (name) => databases.get(name) ?? databases.set(name, new Map()).get(name);
  return (name) => ({
    setItem: async (key, value) => { table(name).set(key, structuredClone(value)); return value; },
    removeItem: async (key) => { table(name).delete(key); },
    clear: async () => { table(name).clear(); },
    dropInstance: async () => { databases.delete(name); },
    iterate: async (callback) => { [...table(name).entries()].forEach(([k, v]) => callback(v, k)); },
  });
}

// Built while nothing in this process has loaded the core.
const early = new MultiEventStore({ open: emptyDevice() });

// Every query the views make, with arguments naming nothing that is held.
const QUERIES = [
  ['allIdentities'], ['installedAddons', 'nobody', 'translation'], ['findAddon', 'nobody', 'kjv'],
  ['isInstalled', 'nobody', 'kjv'], ['allStories', 'nobody'], ['findStory', 'nobody', 's'], ['findNote', 'nobody', 'n'],
  ['notesForChapter', 'nobody', 'john.1'], ['defaultStory', 'nobody'], ['defaultStoryWithout', 'nobody', 's'],
  ['notesForStory', 'nobody', 's'], ['storyToShare', 'nobody', 's'],
];

test('before the core has loaded, every query answers as it does on a store that holds nothing', async () => {
  assert.equal(early.isOpen(), false);
  const before = new Queries(early);
  const answers = QUERIES.map(([name, ...args]) => before[name](...args));
  assert.throws(() => early.ids(), { kind: 'not-open' });

  await loadCore();
  const empty = new Queries(new MultiEventStore({ open: emptyDevice() }));
  QUERIES.forEach(([name, ...args], i) => assert.deepEqual(answers[i], empty[name](...args), name));
  for (const name of LISTS) assert.ok(QUERIES.some(([listed]) => listed === name), `${name} is in the table`);
});

test('what a view read before the store opened is read again once the boot has restored it', async () => {
  assert.equal(early.isOpen(), false);
  const queries = new Queries(early);
  const commands = new Commands(early, queries);
  const seen = [];
  const stop = effect(() => { seen.push(queries.allIdentities().map((i) => i.name)); });
  const reading = await restoreAndChoose({ state: early, queries, commands });
  stop();
  assert.equal(early.isOpen(), true);
  assert.deepEqual(seen[0], []);
  assert.deepEqual(seen.at(-1), ['My Account']);
  assert.equal(queries.allIdentities()[0].id, reading.value);
});
