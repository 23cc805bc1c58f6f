import assert from 'node:assert/strict';
import { test } from 'node:test';

import { KeychainAdapter, MARKER } from './keychain.js';

function store({ failWrites = false } = {}) {
  const rows = new Map();
  return {
    rows,
    open: () => ({
      getItem: async (k) => (rows.has(k) ? rows.get(k) : null),
      setItem: async (k, v) => { if (failWrites) throw new Error('disk full'); rows.set(k, v); return v; },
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
  assert.deepEqual([...s.rows], [['a', 'none'], ['b', 'ask'], ['c', 'kept']]);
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
