// A short seeded run of the convergence simulation with the in-process
// store; `node scripts/converge.mjs --runs N [--s3]` runs it longer.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { runOnce } from './converge.mjs';

test('devices with random offline edits, clocks and faults converge with nothing lost', async () => {
  const warn = console.warn;
  console.warn = () => {};
  try {
    for (let seed = 1; seed <= 40; seed++) assert.deepEqual(await runOnce(seed), [], `seed ${seed}`);
  } finally {
    console.warn = warn;
  }
});
