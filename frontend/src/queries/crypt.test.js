import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';

import { decrypt, encrypt, fromBase64, isEncrypted, passThrough, toBase64 } from './crypt.js';

// Debian's python3-cryptography as an independent implementation of the
// envelope: PBKDF2-HMAC-SHA-256, 200000 rounds, AES-256-GCM, standard Base64.
const PYTHON = `
import base64, json, os, sys
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC
job = json.load(sys.stdin)
def key(salt):
    return PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=200000).derive(job["password"].encode())
if job["op"] == "open":
    salt, iv, sealed = job["envelope"][4:].split(":")
    plain = AESGCM(key(base64.b64decode(salt))).decrypt(base64.b64decode(iv), base64.b64decode(sealed), None)
    print(json.dumps(plain.decode()))
else:
    salt, iv = os.urandom(16), os.urandom(12)
    sealed = AESGCM(key(salt)).encrypt(iv, job["text"].encode(), None)
    print(json.dumps("fa2:" + ":".join(base64.b64encode(x).decode() for x in (salt, iv, sealed))))
`;
function python(job) {
  const run = spawnSync('/usr/bin/python3', ['-c', PYTHON], { input: JSON.stringify(job), encoding: 'utf8', maxBuffer: 1 << 28 });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
}

const TEXT = '1700000000000/notes/n/create/v1 {"body":"é 😀 \\u0000 \n ok"}\n'.repeat(3) + 'x'.repeat(8191);

test('envelopes open both ways with an independent implementation', async () => {
  const envelope = await encrypt('correct horse')(TEXT);
  const [salt, iv] = envelope.slice(4).split(':');
  assert.equal(salt.length, 24);
  assert.equal(iv.length, 16);
  assert.equal(python({ op: 'open', password: 'correct horse', envelope }), TEXT);
  const theirs = python({ op: 'seal', password: 'correct horse', text: TEXT });
  assert.equal(await decrypt('correct horse')(theirs), TEXT);
});

test('one function keeps its salt and draws a fresh IV; two functions draw two salts', async () => {
  const seal = encrypt('p');
  const [a, b, c] = await Promise.all([seal('x'), seal('x'), encrypt('p')('x')]);
  const parts = (e) => e.split(':');
  assert.equal(parts(a)[1], parts(b)[1]);
  assert.notEqual(parts(a)[2], parts(b)[2]);
  assert.notEqual(parts(a)[1], parts(c)[1]);
  assert.equal(await decrypt('p')(b), 'x');
});

test('what cannot be opened says why', async () => {
  const envelope = await encrypt('right')('log');
  const [, salt, iv, sealed] = envelope.split(':');
  const cases = [
    ['wrong', envelope, 'Could not decrypt with that password.'],
    ['right', `fa2:${salt}:AAAAAAAAAAAAAAAA:${sealed}`, 'Could not decrypt with that password.'],
    ['right', `fa2:${salt}:${iv}:${sealed.slice(4)}`, 'Could not decrypt with that password.'],
    ['', envelope, 'This log is encrypted and no password was given.'],
  ];
  for (const [password, text, message] of cases) await assert.rejects(decrypt(password)(text), { message });
  await assert.rejects(decrypt('right')(`fa2:%%%:${iv}:${sealed}`), (e) => e instanceof Error && e.message !== 'Could not decrypt with that password.');
});

test('plain text passes, and no password means no envelope', async () => {
  assert.equal(await encrypt('')('plain'), 'plain');
  assert.equal(await decrypt('any')('plain'), 'plain');
  assert.equal(await passThrough()('x'), 'x');
  assert.equal(await encrypt('p')(null), null);
  assert.equal(isEncrypted('fa2:x'), true);
  assert.equal(isEncrypted({}), false);
});

test('several megabytes and the chunk seams survive', async () => {
  for (const n of [0, 8191, 8192, 8193, 3 * 8192 + 1]) {
    const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 7919) & 255);
    assert.deepEqual(fromBase64(toBase64(bytes)), bytes);
    assert.equal(toBase64(bytes), Buffer.from(bytes).toString('base64'));
  }
  const big = 'line of a large log é\n'.repeat(200000);
  assert.equal(await decrypt('p')(await encrypt('p')(big)), big);
});
