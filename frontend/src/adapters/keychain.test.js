import assert from 'node:assert/strict';
import { test } from 'node:test';

import { memoryKeyring } from '../../e2e/sync-devices.js';
import { KeychainAdapter, MARKER, NAME } from './keychain.js';
import { isSealed, NAME as BOX, OUT_OF_REACH, SecretBox, UNREADABLE } from './secret-box.js';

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

test('with the desktop program\'s credential store a stored passphrase lives there and the entry only names it', async () => {
  const s = store();
  const ring = memoryKeyring();
  const open = () => new KeychainAdapter({ open: s.open, prompt: async () => 'asked', box: new SecretBox({ open: s.open, shell: ring }) });
  const keychain = open();
  await keychain.addStore('c', 'kept words');
  assert.deepEqual(s.rows.get('c'), { sealed: 1, kept: 'passphrase.c' });
  assert.ok(ring.kept.get('passphrase.c') === 'kept words');
  assert.ok(!JSON.stringify([...s.names.values()].map((t) => [...t.values()])).includes('kept words'), 'nothing in the page holds it');
  assert.equal(s.names.get(BOX)?.get('key'), undefined, 'no page key was needed');
  assert.equal(await open().getKey('c'), 'kept words');

  // What earlier builds kept (plain, or sealed in the page) still reads, and moves on its next write.
  s.rows.set('plain', 'plain words');
  s.rows.set('sealed', await new SecretBox({ open: s.open, shell: null }).seal('sealed words'));
  const later = open();
  assert.deepEqual([await later.getKey('plain'), await later.getKey('sealed')], ['plain words', 'sealed words']);
  for (const id of ['plain', 'sealed']) {
    await later.addStore(id, `${id} words`);
    assert.deepEqual(s.rows.get(id), { sealed: 1, kept: `passphrase.${id}` });
  }
  assert.deepEqual([...ring.kept.keys()].sort(), ['passphrase.c', 'passphrase.plain', 'passphrase.sealed']);

  // Another strategy removes the passphrase from the credential store; storing again keeps it there.
  await later.addAsk('c', 'held');
  await later.addNone('plain');
  await later.addStore('sealed', 'new words');
  assert.deepEqual([...ring.kept.keys()], ['passphrase.sealed']);
  assert.ok(ring.kept.get('passphrase.sealed') === 'new words');
  assert.deepEqual([s.rows.get('c'), s.rows.get('plain')], ['ask', 'none']);
});

test('with the credential store out of reach a passphrase is sealed in the page; one kept there says why it cannot be read', async () => {
  const s = store();
  const ring = memoryKeyring();
  const open = () => new KeychainAdapter({ open: s.open, prompt: async () => null, box: new SecretBox({ open: s.open, shell: ring }) });
  await open().addStore('kept', 'words there');
  ring.reachable = false;
  await open().addStore('here', 'words here');
  assert.ok(isSealed(s.rows.get('here')) && s.rows.get('here').kept === undefined, 'sealed in the page');
  assert.equal(await open().getKey('here'), 'words here');
  const failure = async (id) => open().getKey(id).then(() => 'read', (e) => e.message);
  assert.equal(await failure('kept'), OUT_OF_REACH);
  ring.reachable = true;
  ring.kept.clear();
  assert.equal(await failure('kept'), UNREADABLE, 'a secret the keyring lost');
});
