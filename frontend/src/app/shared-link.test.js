import { test } from 'node:test';
import assert from 'node:assert/strict';
import { signal } from '@preact/signals-core';

import { followSharedLink } from './shared-link.js';

test('a shared route decodes its payload, and a late answer for an older one is dropped', async () => {
  const route = signal({ page: 'shared', shared: 'slow' });
  const shared = signal('untouched');
  let unfolded = 0;
  const answers = {};
  const decode = (p) => new Promise((resolve) => { answers[p] = resolve; });
  const stop = followSharedLink({ route, shared, unfold: () => { unfolded += 1; }, decode });
  assert.equal(shared.value, null);
  route.value = { page: 'shared', shared: 'bad' };
  answers.bad(null);
  await null;
  assert.equal(shared.value, false, 'a link that does not decode');
  answers.slow({ id: 'old' });
  await null;
  assert.equal(shared.value, false, 'the older payload\'s answer is dropped');
  route.value = { page: 'read', shared: null };
  assert.equal(shared.value, null);
  assert.equal(unfolded, 2);
  stop();
});
