import assert from 'node:assert/strict';
import { test } from 'node:test';

import { KeychainAdapter, MARKER, NAME } from './keychain.js';
import { isSealed, NAME as BOX, UNREADABLE } from './secret-box.js';

// Stores by name, kept in memory as IndexedDB keeps them (structured clones);
// `rows` is the keychain's.
function store({ failWrites = false } = {}) {
  const names = new Map();
  const table = (name) => names.get(name) ?? names.set(name, new Map()).get(name);
  return {
    rows: table(NAME),
    names,
    open: (name) => ({
      getItem: async (k) => (table(name).has(k) ? structuredClone(table(name).get(k)) : null),
      setItem: async (k, v) => { if (failWrites) throw new Error('disk full'); table(name).set(k, structuredClone(v)); return v; },
    }),
  };
}

test('each strategy keeps what it should, and the memory wins for the run', async () => {
  const s = store();
  const asked = [];
  const keychain = new KeychainAdapter({ open: s.open, prompt: async (q) => { asked.push(q); return 'typed'; } });
  await keychain.add('none', 'a');
  await keychain.add('ask', 'b', 'given');
  await keychain.add('store', 'c', 'kept');
  assert.deepEqual([...s.rows].slice(0, 2), [['a', 'none'], ['b', 'ask']]);
  // A stored passphrase is sealed under the device's key, which cannot be read out.
  assert.ok(isSealed(s.rows.get('c')));
  assert.doesNotMatch(JSON.stringify(s.rows.get('c')), /kept/);
  const deviceKey = s.names.get(BOX).get('key');
  assert.equal(deviceKey.extractable, false);
  await assert.rejects(crypto.subtle.exportKey('raw', deviceKey));
  assert.deepEqual(await Promise.all(['a', 'b', 'c'].map((id) => keychain.getKey(id))), ['', 'given', 'kept']);
  assert.deepEqual(asked, []);

  // A new run reads the store; `ask` asks once, whatever the answer.
  let answer = null;
  const next = new KeychainAdapter({ open: s.open, prompt: async () => { asked.push('asked'); return answer; } });
  assert.equal(await next.getKey('b'), null);
  answer = 'late';
  assert.equal(await next.getKey('b'), null);
  assert.deepEqual(asked, ['asked']);
  assert.equal(await next.getKey('c'), 'kept');
  assert.equal(await next.getKey('a'), '');
  await assert.rejects(next.getKey('missing'), { message: 'No key.' });
});

test('a failed store write leaves the memory as it was; a marker is never stored as a passphrase', async () => {
  const s = store({ failWrites: true });
  const keychain = new KeychainAdapter({ open: s.open, prompt: async () => null });
  await assert.rejects(keychain.addStore('x', 'secret'), { message: 'disk full' });
  assert.equal(keychain.memory.has('x'), false);
  const ok = new KeychainAdapter({ open: store().open, prompt: async () => null });
  for (const marker of ['none', 'ask']) await assert.rejects(ok.addStore('x', marker), { message: MARKER });
});

test('a passphrase kept as plain text by an earlier build still reads; a sealed one under a lost key does not', async () => {
  const s = store();
  s.rows.set('old', 'plain words');
  const keychain = new KeychainAdapter({ open: s.open, prompt: async () => null });
  assert.equal(await keychain.getKey('old'), 'plain words');
  await keychain.addStore('new', 'sealed words');
  // Another device key: the record cannot be opened, and says so without the secret.
  s.names.get(BOX).clear();
  const later = new KeychainAdapter({ open: s.open, prompt: async () => null });
  await assert.rejects(later.getKey('new'), (e) => e.message === UNREADABLE && !e.message.includes('sealed words'));
  assert.equal(later.memory.has('new'), false);
});

test('where the platform cannot keep the device key, a stored passphrase is kept as before', async () => {
  const s = store();
  const box = { seal: async () => { throw new DOMException('key objects cannot be stored', 'DataCloneError'); } };
  const keychain = new KeychainAdapter({ open: s.open, prompt: async () => null, box });
  await keychain.addStore('x', 'words');
  assert.equal(s.rows.get('x'), 'words');
  assert.equal(await new KeychainAdapter({ open: s.open, prompt: async () => null, box }).getKey('x'), 'words');
});
