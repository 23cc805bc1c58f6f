import assert from 'node:assert/strict';
import { test } from 'node:test';

import { MAX_ENCODED, decodeHandoff, encodeHandoff, takeHandoffFromLocation } from './handoff.js';

test('a setup payload goes round, wherever the tag sits in the fragment', () => {
  const payload = { t: 's3', d: { bucket: 'notes', secretAccessKey: 'a/b+c=', encryption: 'ask' }, k: 'pässphrase 😀' };
  const encoded = encodeHandoff(payload);
  assert.match(encoded, /^setup=[A-Za-z0-9_-]+$/);
  assert.deepEqual(decodeHandoff(encoded), payload);
  assert.deepEqual(decodeHandoff(`#x=1&${encoded}`), payload);
});

test('anything else decodes to null', () => {
  const b64 = (text) => Buffer.from(text).toString('base64url');
  const cases = [
    '', 'nothing here', 'setup=', `setup=${b64('{"d":{}}')}`, `setup=${b64('{"t":""}')}`, `setup=${b64('[1]')}`,
    `setup=${b64('null')}`, `setup=${b64('{"t":1}')}`, 'setup=%%%', `setup=${b64('{not json')}`,
    `setup=${Buffer.from([0xff, 0xfe]).toString('base64url')}`, `setup=${'A'.repeat(MAX_ENCODED + 1)}`,
  ];
  for (const hash of cases) assert.equal(decodeHandoff(hash), null, hash);
});

test('the fragment leaves the address without a history entry; other fragments stay', () => {
  const calls = [];
  const history = { state: { n: 1 }, replaceState: (...args) => calls.push(args) };
  assert.equal(takeHandoffFromLocation({ hash: '#setup=abc', pathname: '/app/', search: '?q=1' }, history), '#setup=abc');
  assert.deepEqual(calls, [[{ n: 1 }, '', '/app/?q=1']]);
  assert.equal(takeHandoffFromLocation({ hash: '#/kjv/john/1', pathname: '/', search: '' }, history), '');
  assert.equal(calls.length, 1);
});
