import { test } from 'node:test';
import assert from 'node:assert/strict';

import { createDevice, DEVICE_KEY } from './device.js';

// A Map behind the storage interface, optionally refusing every call.
function memoryStorage(entries = {}, { deny = false } = {}) {
  const map = new Map(Object.entries(entries));
  const check = () => { if (deny) throw new Error('SecurityError'); };
  return {
    map,
    getItem: (k) => { check(); return map.has(k) ? map.get(k) : null; },
    setItem: (k, v) => { check(); map.set(k, String(v)); },
    removeItem: (k) => { check(); map.delete(k); },
  };
}

test('get, set and merge work on one record under one key', () => {
  const storage = memoryStorage();
  const device = createDevice({ storage });
  assert.equal(device.get('theme'), null);
  assert.equal(device.get('theme', 'system'), 'system');
  device.set('theme', 'dark');
  device.set('red', false);
  assert.equal(device.get('red', true), false);
  device.merge('search', { query: 'grace', sort: 'relevance' });
  device.merge('search', { open: true });
  assert.deepEqual(device.get('search'), { query: 'grace', sort: 'relevance', open: true });
  device.set('theme', null);
  assert.deepEqual(JSON.parse(storage.map.get(DEVICE_KEY)), {
    red: false, search: { query: 'grace', sort: 'relevance', open: true },
  });
  assert.deepEqual([...storage.map.keys()], [DEVICE_KEY]);
});

test('a merge into a field that is not a record starts from an empty record', () => {
  const device = createDevice({ storage: memoryStorage({ [DEVICE_KEY]: '{"search":[1,2]}' }) });
  device.merge('search', { open: false });
  assert.deepEqual(device.get('search'), { open: false });
});

test('garbage under the key reads as an empty record', () => {
  for (const stored of ['not json', '[1,2]', '42', 'null', '"text"', '{']) {
    const device = createDevice({ storage: memoryStorage({ [DEVICE_KEY]: stored }) });
    assert.deepEqual(device.all(), {}, stored);
    assert.equal(device.get('theme', 'system'), 'system');
  }
});

test('denied storage reads empty and ignores writes', () => {
  const device = createDevice({ storage: memoryStorage({}, { deny: true }) });
  device.set('theme', 'dark');
  device.merge('search', { open: true });
  assert.deepEqual(device.all(), {});
});

test('nothing is held in memory: a cleared storage is seen at once', () => {
  const storage = memoryStorage();
  const device = createDevice({ storage });
  device.set('theme', 'dark');
  storage.map.clear();
  assert.equal(device.get('theme'), null);
});

test('an older device keeps what it had and afterwards holds only the new key', () => {
  const cases = [
    [{ 'tovanelbooks.red': 'off', 'tovanelbooks.notes': 'hidden' }, { red: false, notesHidden: true }],
    [{ 'tovanelbooks.red': 'on', 'tovanelbooks.notes': 'shown' }, { red: true, notesHidden: false }],
    [
      { 'tovanelbooks.last': '#/web/ps/23', 'tovanelbooks.theme': 'dark', 'tovanelbooks.sort': 'relevance',
        'tovanelbooks.panes': '{"search":300}' },
      { last: '#/web/ps/23', theme: 'dark', search: { sort: 'relevance' }, panes: { search: 300 } },
    ],
    [{ 'tovanelbooks.sort': 'whatever', 'tovanelbooks.panes': 'null' }, { search: { sort: 'canonical' }, panes: {} }],
    // A panes value that does not parse brings nothing, and the rest still comes over.
    [{ 'tovanelbooks.panes': '{oops', 'tovanelbooks.theme': 'light' }, { theme: 'light' }],
  ];
  for (const [old, expected] of cases) {
    const storage = memoryStorage(old);
    const device = createDevice({ storage });
    assert.deepEqual(device.all(), expected);
    assert.deepEqual([...storage.map.keys()], [DEVICE_KEY]);
    assert.deepEqual(JSON.parse(storage.map.get(DEVICE_KEY)), expected);
  }
});

test('with no key at all, no record is written', () => {
  const storage = memoryStorage();
  assert.deepEqual(createDevice({ storage }).all(), {});
  assert.equal(storage.map.size, 0);
});
