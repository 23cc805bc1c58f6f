// The hosted adapter against the real sync service on 127.0.0.1 (with a
// real SMTP server catching its mail), and against a small server of our
// own for the answers the real one never gives.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';

import {
  operator, sqliteStore, startMail, startService,
} from '../../../../service/tests/harness.js';
import { VANTRY_URL } from '../../app/public-url.js';
import {
  deleteAccount, REQUIRES, SAYS, send, sendCode, signIn, textOf, TIMEOUT_MS, VantryAdapter, when, withDefaults,
} from './vantry.js';

const plain = async (text) => text;

// Refusals as the reader reads them.
async function refused(promise, message, status, reason) {
  await assert.rejects(promise, (error) => {
    assert.equal(error.message, message);
    if (status !== undefined) assert.equal(error.status, status);
    if (reason !== undefined) assert.equal(error.reason, reason);
    return true;
  });
}

describe('against the sync service', () => {
  let mail;
  let store;
  let service;
  let baseUrl;
  before(async () => {
    mail = await startMail();
    store = await sqliteStore();
    service = await startService({ store, mail, args: ['--quota', '1000', '--address-limit', '2'] });
    baseUrl = `${service.url}///`;
  });
  after(async () => {
    await service?.stop();
    await mail?.stop();
    await store?.remove();
  });

  async function signedIn(email, device = 'Chromium on Linux') {
    await sendCode(email, baseUrl);
    const { code } = await mail.take(email);
    return { ...(await signIn({ email, code, device, baseUrl })), email };
  }

  test('a device signs in with the mailed code and syncs the log', async () => {
    const email = 'reader@example.org';
    const { id, token } = await signedIn(email);
    assert.match(id, /^[0-9a-f]{32}$/);
    const remote = new VantryAdapter({}, { id: 'vantry', data: { provider: 'vantry', baseUrl, email, token } });
    assert.equal(remote.url, `${service.url}/v1/log`);
    assert.equal(remote.validate(remote.data), true);
    assert.deepEqual(remote.portableData(), {});

    // An empty account reads as a 404, which the engine takes for "nothing there".
    await refused(remote.get(null, plain), '404 not_found', 404, 'not_found');
    const first = await remote.save('1/identities/a/create/1 {}', plain, { 'if-none-match': '*' });
    assert.match(first.etag, /^"[0-9a-f]{32}"$/);

    const other = new VantryAdapter({}, { id: 'vantry', data: { baseUrl, token: (await signedIn(email, 'Phone')).token } });
    const read = await other.get(null, async (text) => text.toUpperCase());
    assert.deepEqual(read, { status: 200, body: '1/IDENTITIES/A/CREATE/1 {}', etag: first.etag });
    assert.deepEqual(await other.get(null, plain, first.etag), { status: 304, body: '', etag: first.etag });

    const second = await other.save('changed', async (text) => `${text}!`, { 'if-match': first.etag });
    assert.notEqual(second.etag, first.etag);
    assert.equal((await remote.get(null, plain)).body, 'changed!');
    await refused(remote.save('stale', plain, { 'if-match': first.etag }), '412 precondition_failed', 412);
    await refused(remote.save('blind', plain), 'Every write has to name the copy it replaces.', 428);
    await refused(remote.save('x'.repeat(1001), plain, { 'if-match': second.etag }), SAYS.quota_exceeded, 413, 'quota_exceeded');

    // Closed by the operator: refused on the read as on the write.
    assert.equal((await operator(['close', email, '--db', store.file])).code, 0);
    await refused(remote.get(null, plain, second.etag), SAYS.account_cancelled, 403, 'account_cancelled');
    await refused(remote.save('x', plain, { 'if-match': second.etag }), SAYS.account_cancelled, 403);
    assert.equal((await operator(['reopen', email, '--db', store.file])).code, 0);
    assert.equal((await remote.get(null, plain, second.etag)).status, 304);

    // Deleting signs out every device.
    await deleteAccount({ baseUrl, token });
    await refused(other.get(null, plain), SAYS.unauthorized, 401, 'unauthorized');
    await refused(deleteAccount({ baseUrl, token }), SAYS.unauthorized, 401);
  });

  test('the service\'s sign-in refusals read as the reader\'s sentences', async () => {
    await refused(sendCode('', baseUrl), SAYS.email_required, 400, 'email_required');
    await refused(sendCode('not an address', baseUrl), SAYS.email_invalid, 400, 'email_invalid');
    await refused(signIn({ email: 'a@example.org', code: '', device: 'x', baseUrl }), SAYS.code_required);
    await refused(signIn({ email: 'a@example.org', code: '123456', device: 'x', baseUrl }), SAYS.bad_code, 400, 'bad_code');
    const email = 'often@example.org';
    await sendCode(email, baseUrl);
    await sendCode(email, baseUrl);
    await refused(sendCode(email, baseUrl), 'Too many requests. Try again in 60 minutes.', 429, 'too_many_requests');
  });
});

describe('against answers the service never gives', () => {
  let server;
  let base;
  let answer;
  before(async () => {
    server = createServer((request, response) => {
      request.resume();
      request.on('end', () => answer(response));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${server.address().port}`;
  });
  after(() => new Promise((resolve) => {
    server.closeAllConnections();
    server.close(resolve);
  }));

  const reply = (status, body = '', headers = {}) => (response) => {
    response.writeHead(status, headers);
    response.end(body);
  };

  test('a refusal is worded by its code first, then by its status', async () => {
    const json = { 'content-type': 'application/json' };
    const cases = [
      [500, 'Internal Server Error', {}, '500 request refused', ''],
      [507, '{"error":"quota_exceeded"}', json, SAYS.quota_exceeded, 'quota_exceeded'],
      [418, '{"error":"teapot"}', json, '418 teapot', 'teapot'],
      [400, '{"error":"constructor"}', json, '400 constructor', 'constructor'],
      [401, '', {}, SAYS.unauthorized, ''],
      [413, 'too big', {}, SAYS.quota_exceeded, ''],
      [428, '{}', json, 'Every write has to name the copy it replaces.', ''],
      [429, '', { 'retry-after': '30' }, 'Too many requests. Try again in 30 seconds.', ''],
      [503, '{"error":"delete_failed"}', json, SAYS.delete_failed, 'delete_failed'],
    ];
    for (const [status, body, headers, message, reason] of cases) {
      answer = reply(status, body, headers);
      await refused(send(fetch, `${base}/v1/log`), message, status, reason);
    }
  });

  test('a write answered 304 is a failed condition, never a write that landed', async () => {
    answer = reply(304, '', { etag: '"old"' });
    const remote = new VantryAdapter({}, { data: { baseUrl: base, token: 't' } });
    await refused(remote.save('log', plain, { 'if-match': '"old"' }), '412 request refused', 412);
    assert.equal((await remote.get(null, plain, '"old"')).status, 304);
  });

  test('a sign-in answer without an id and a token is refused before anything uses it', async () => {
    for (const body of ['{"id":"a"}', '{"id":"","token":"t"}', '{"id":"a","token":7}', 'null']) {
      answer = reply(200, body, { 'content-type': 'application/json' });
      await refused(signIn({ email: 'a@example.org', code: '1', device: 'x', baseUrl: base }),
        'The sync service sent an answer this app cannot read. Try again in a minute.');
    }
    answer = reply(200, 'not json');
    await assert.rejects(signIn({ email: 'a@example.org', code: '1', device: 'x', baseUrl: base }), SyntaxError);
    answer = reply(200, '{"id":"a","token":"t","name":"more"}');
    assert.deepEqual(await signIn({ email: 'a@example.org', code: '1', device: 'x', baseUrl: base }),
      { id: 'a', token: 't', name: 'more' });
  });

  test('a service that cannot be reached, or does not answer in time, says so', async (t) => {
    const closed = createServer();
    await new Promise((resolve) => closed.listen(0, '127.0.0.1', resolve));
    const gone = `http://127.0.0.1:${closed.address().port}`;
    await new Promise((resolve) => closed.close(resolve));
    await refused(send(fetch, gone), 'Could not reach the sync service. Check your connection.');

    answer = () => {}; // never answers
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const waiting = send(fetch, `${base}/v1/log`);
    t.mock.timers.tick(TIMEOUT_MS);
    await refused(waiting, 'The service did not answer in time');
  });

  test('a body that stops arriving fails in time, and one sent in pieces is read whole', async (t) => {
    // The headers and a first line arrive, then nothing more.
    const stalled = new Response(new ReadableStream({
      start(controller) {
        controller.enqueue(new TextEncoder().encode('1/identities/a/create/1 {}'));
      },
    }));
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const reading = textOf(stalled);
    await new Promise((resolve) => setImmediate(resolve));
    t.mock.timers.tick(TIMEOUT_MS);
    await refused(reading, 'The service did not answer in time');
    t.mock.timers.reset();

    const remote = new VantryAdapter({}, { data: { baseUrl: base, token: 't' } });
    answer = (response) => {
      response.writeHead(200, { etag: '"2"' });
      let sent = 0;
      const drip = setInterval(() => {
        response.write('x'.repeat(1000));
        if (++sent === 5) {
          clearInterval(drip);
          response.end();
        }
      }, 20);
    };
    assert.deepEqual(await remote.get(null, plain), { status: 200, body: 'x'.repeat(5000), etag: '"2"' });
  });
});

test('the wait of a Retry-After in words', () => {
  const cases = [
    [null, 'in a moment'], ['', 'in a moment'], ['0', 'in a moment'], ['-5', 'in a moment'],
    ['Wed, 21 Oct 2026 07:28:00 GMT', 'in a moment'], ['1', 'in 1 second'], ['30', 'in 30 seconds'],
    ['59.6', 'in 60 seconds'], ['60', 'in 1 minute'], ['90', 'in 2 minutes'], ['120', 'in 2 minutes'],
  ];
  for (const [header, words] of cases) assert.equal(when(header), words, String(header));
});

test('settings fall back to the build\'s service address, without trailing slashes', () => {
  assert.equal(withDefaults({ token: 't' }).baseUrl, VANTRY_URL.replace(/\/+$/, ''));
  assert.equal(withDefaults({ baseUrl: 'https://sync.example//' }).baseUrl, 'https://sync.example');
  const remote = new VantryAdapter({}, { id: 'vantry', data: { token: '' } });
  assert.equal(remote.validate(remote.data), false);
  assert.equal(remote.validate({}), false);
  assert.equal(VantryAdapter.REQUIRES, REQUIRES);
  assert.equal(REQUIRES, 'Sign in before syncing.');
});
