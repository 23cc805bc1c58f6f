import assert from 'node:assert/strict';
import { test } from 'node:test';

import { dnsCompatible, s3Url } from './s3-url.js';

const KEY = '/identities/tovanelbooks.log';

test('the bucket goes in the host only where its name and the scheme allow', () => {
  const cases = [
    ['notes', 'H', 'https://notes.h/identities/tovanelbooks.log'],
    ['my.notes', 'H', 'https://h/my.notes/identities/tovanelbooks.log'],
    ['my.notes', 'http://H:9000', 'http://my.notes.h:9000/identities/tovanelbooks.log'],
    ['My_Notes', 'H', 'https://h/My_Notes/identities/tovanelbooks.log'],
    ['192.168.1.1', 'http://h', 'http://h/192.168.1.1/identities/tovanelbooks.log'],
    ['a.192.168.1.1.b', 'http://h', 'http://h/a.192.168.1.1.b/identities/tovanelbooks.log'],
    ['a..b', 'http://h', 'http://h/a..b/identities/tovanelbooks.log'],
    ['ab', 'http://h', 'http://h/ab/identities/tovanelbooks.log'],
    ['abc', 'http://h', 'http://abc.h/identities/tovanelbooks.log'],
    ['a'.repeat(63), 'http://h', `http://${'a'.repeat(63)}.h/identities/tovanelbooks.log`],
    ['a'.repeat(64), 'http://h', `http://h/${'a'.repeat(64)}/identities/tovanelbooks.log`],
    ['-ab', 'http://h', 'http://h/-ab/identities/tovanelbooks.log'],
    ['notes', 'HTTPS://h.example:8443/some/path?q', 'https://notes.h.example:8443/identities/tovanelbooks.log'],
    ['notes', 'http://127.0.0.1:9000', 'http://127.0.0.1:9000/notes/identities/tovanelbooks.log'],
    ['notes', 'http://[::1]:9000', 'http://[::1]:9000/notes/identities/tovanelbooks.log'],
    ['notes', 's3.eu-west-1.amazonaws.com', 'https://notes.s3.eu-west-1.amazonaws.com/identities/tovanelbooks.log'],
  ];
  for (const [bucket, endpoint, expected] of cases) {
    assert.equal(s3Url(bucket, endpoint, KEY), expected, `${bucket} at ${endpoint}`);
  }
});

test('keys are encoded segment by segment, one slash off each end', () => {
  assert.equal(s3Url('notes', 'http://h', '/a b/c/'), 'http://notes.h/a%20b/c');
  assert.equal(s3Url('notes', 'http://h', "x/!'()*~é😀/y?#%"), "http://notes.h/x/%21%27%28%29%2A~%C3%A9%F0%9F%98%80/y%3F%23%25");
  assert.equal(s3Url('notes', 'http://h', '//twice//'), 'http://notes.h//twice/');
});

test('dnsCompatible keeps to the development kit\'s rule', () => {
  for (const name of ['abc', 'my-notes', 'my.notes', '1ab', 'a1.b2']) assert.equal(dnsCompatible(name), true, name);
  for (const name of ['ab', 'Abc', 'a_b', 'a..b', 'ab-', '.ab', '10.0.0.1', 'x1.2.3.4', '']) assert.equal(dnsCompatible(name), false, name);
});
