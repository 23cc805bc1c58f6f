import { test } from 'node:test';
import assert from 'node:assert/strict';

import { takeBucketLink, takeSetup, takeSignin } from './address.js';

// The address parts and replaceState of a window, recording what replaced it.
function at(href) {
  const url = new URL(href);
  const replaced = [];
  const win = {
    location: url,
    history: {
      state: { kept: true },
      replaceState: (state, _, address) => {
        replaced.push([state, address]);
        const next = new URL(address, url);
        url.search = next.search;
        url.hash = next.hash;
      },
    },
  };
  return { win, replaced };
}

test('a setup fragment is taken whole and leaves path and query', () => {
  const { win, replaced } = at('https://app.example/read?x=1#setup=eyJrZXkiOiJzZWNyZXQifQ');
  assert.equal(takeSetup(win), '#setup=eyJrZXkiOiJzZWNyZXQifQ');
  assert.deepEqual(replaced, [[{ kept: true }, '/read?x=1']]);
  const plain = at('https://app.example/#/kjv/john/1');
  assert.equal(takeSetup(plain.win), '');
  assert.deepEqual(plain.replaced, []);
});

test('a sign-in fragment is read as form parameters, so %2B stays a plus sign', () => {
  const cases = [
    ['#signin=123456&email=ann%2Bbible%40example.org', { code: '123456', email: 'ann+bible@example.org' }],
    ['#signin=654321', { code: '654321', email: '' }],
    ['#signin=&email=a+b%40c.d', { code: '', email: 'a b@c.d' }],
  ];
  for (const [hash, expected] of cases) {
    const { win, replaced } = at(`https://app.example/${hash}`);
    assert.deepEqual(takeSignin(win), expected, hash);
    assert.equal(replaced[0][1], '/', 'the code leaves the address');
  }
  for (const hash of ['#/kjv/john/1', '#x=1&signin=2', '']) assert.equal(takeSignin(at(`https://app.example/${hash}`).win), null);
});

test('?sync=bucket leaves the query and keeps the fragment and the history state', () => {
  const { win, replaced } = at('https://app.example/?sync=bucket#/kjv/john/3');
  assert.equal(takeBucketLink(win), true);
  assert.deepEqual(replaced, [[{ kept: true }, '/#/kjv/john/3']]);
  assert.equal(takeBucketLink(at('https://app.example/?sync=other#/kjv/john/3').win), false);
});
