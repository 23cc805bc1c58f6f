import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ago } from './SyncStatus.js';

test('ago words the time since the last sync in whole units, rounded down', () => {
  const at = 1700000000000;
  const cases = [
    [-5, 'just now'],
    [0, 'just now'],
    [59, 'just now'],
    [60, '1 minute ago'],
    [61, '1 minute ago'],
    [119, '1 minute ago'],
    [120, '2 minutes ago'],
    [3599, '59 minutes ago'],
    [3600, '1 hour ago'],
    [7199, '1 hour ago'],
    [86399, '23 hours ago'],
    [86400, 'yesterday'],
    [90000, 'yesterday'],
    [172800, '2 days ago'],
    [400 * 86400, '400 days ago'],
  ];
  for (const [seconds, words] of cases) assert.equal(ago(at, at + seconds * 1000), words, `${seconds} s`);
  // Milliseconds short of a minute are still under it.
  assert.equal(ago(at, at + 59999), 'just now');
});
