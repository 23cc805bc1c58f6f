import { test } from 'node:test';
import assert from 'node:assert/strict';

import { payloadOf } from './ImportStory.js';

test('payloadOf takes the bare payload out of what a reader pastes', () => {
  const cases = [
    ['<https://tovanel.app/#story=s1.abc\n  def>', 's1.abcdef'],
    ['("https://tovanel.app/#story=s1.abc")', 's1.abc'],
    ['s1.abc', 's1.abc'],
    [' s1.a b\tc ', 's1.abc'],
    ['https://tovanel.app/#story=s1.abc/kjv/john/1', 's1.abc/kjv/john/1'],
    ['', ''],
  ];
  for (const [text, payload] of cases) assert.equal(payloadOf(text), payload, text);
});
