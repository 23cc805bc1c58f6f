import { test } from 'node:test';
import assert from 'node:assert/strict';
import { deflateRawSync, inflateRawSync } from 'node:zlib';

import { decodeStory, encodeStory, shareFromHash, shareUrl } from './share.js';

const study = {
  id: 'study-1',
  name: 'Romans road',
  notes: [
    { id: 'n1', ref: 'rom.3.23', body: 'All of us.', order: 'U' },
    {
      id: 'n2', ref: 'rom.6.23', body: '', order: 'V',
      anchor: { translation: 'kjv', start: { ref: 'rom.6.23', offset: 0 }, end: { ref: 'rom.6.23', offset: 17 }, quote: 'For the wages of sin' },
    },
    { id: 'n3', ref: '', body: 'Read them in this order.', order: 'W' },
  ],
};

const base64url = (bytes) => Buffer.from(bytes).toString('base64url');

test('a study travels through a payload unchanged', async () => {
  const payload = await encodeStory(study);
  assert.match(payload, /^s1\.[A-Za-z0-9_-]+$/);
  assert.deepEqual(await decodeStory(payload), study);
});

test('the payload is raw DEFLATE that zlib reads, and zlib\'s is read back', async () => {
  const payload = await encodeStory(study);
  const wire = JSON.parse(inflateRawSync(Buffer.from(payload.slice(3), 'base64url')).toString('utf8'));
  assert.deepEqual(wire.s[1], ['n2', 'rom.6.23', '', 'V', ['kjv', 'rom.6.23', 0, 'rom.6.23', 17, 'For the wages of sin']]);
  const theirs = `s1.${base64url(deflateRawSync(Buffer.from(JSON.stringify({ i: 'x', n: 'From zlib', s: [] }))))}`;
  assert.deepEqual(await decodeStory(theirs), { id: 'x', name: 'From zlib', notes: [] });
});

test('anything that is not a valid study decodes to null without failing', async () => {
  const payload = await encodeStory(study);
  const bomb = `s1.${base64url(deflateRawSync(Buffer.alloc(8 << 20, 32)))}`;
  for (const bad of [undefined, null, 42, '', 's1.', payload.slice(3), `${payload}/kjv/john/1`, `s1.${'A'.repeat(2097153)}`, bomb]) {
    assert.equal(await decodeStory(bad), null, String(bad).slice(0, 40));
  }
});

test('a share link is the public address and the fragment; the fragment is read anywhere in a text', () => {
  assert.equal(shareUrl('https://tovanel.app/', 's1.abc'), 'https://tovanel.app/#story=s1.abc');
  assert.equal(shareFromHash('#story=s1.abc'), 's1.abc');
  assert.equal(shareFromHash('see https://x/#story=s1.abc/kjv/john/1'), 's1.abc/kjv/john/1');
  assert.equal(shareFromHash('#/read/kjv/john/1'), null);
});
