import { test } from 'node:test';
import assert from 'node:assert/strict';

import { settingsOf } from './OwnStorage.js';

test('Save sends no blank field, trims names and keys, and takes the passphrase apart', () => {
  const form = {
    bucket: ' notes ', region: 'eu-west-1', accessKeyId: 'AKID\n', secretAccessKey: 'se cret', key: '  ', endpoint: '',
    encryption: 'store', passphrase: ' two words ',
  };
  assert.deepEqual(settingsOf(form), {
    data: { bucket: 'notes', region: 'eu-west-1', accessKeyId: 'AKID', secretAccessKey: 'se cret', encryption: 'store' },
    passphrase: ' two words ',
  });
  // An empty passphrase counts as none: the one held is kept.
  assert.equal(settingsOf({ ...form, passphrase: '' }).passphrase, undefined);
});
