import { test } from 'node:test';
import assert from 'node:assert/strict';

import { loadCore } from './core.js';

test('the core loads in Node and answers', async () => {
  const core = await loadCore();
  assert.equal(core.eventVersion(), 'v1');
  assert.equal(core.utf16Length('J\u00e9sus \u{1F600}'), 8);
  assert.equal(await loadCore(), core, 'loaded once per realm');
});
