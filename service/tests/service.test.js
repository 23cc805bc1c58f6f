// The sync service as its clients meet it: the real program on 127.0.0.1,
// on SQLite and on PostgreSQL, with a real SMTP server catching its mail.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { once } from 'node:events';
import { writeFile } from 'node:fs/promises';
import { connect } from 'node:net';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';

import {
  APP_URL, operator, post, signIn, sqliteStore, startMail, startPostgres, startService,
} from './harness.js';

const QUOTA = 65536;
// Every code and token handed out, to check that none reaches the log.
const secrets = new Set();

let mail;
before(async () => {
  mail = await startMail();
});
after(async () => {
  await mail?.stop();
});

async function account(url, email, device) {
  const answer = await signIn(url, mail, email, device);
  secrets.add(answer.code).add(answer.token);
  return answer;
}

function log(url, token, { method = 'GET', headers = {}, body } = {}) {
  return fetch(`${url}/v1/log`, {
    method,
    headers: { ...(token ? { authorization: `Bearer ${token}` } : {}), ...headers },
    body,
  });
}

async function refusal(response) {
  assert.equal(response.headers.get('content-type'), 'application/json');
  return (await response.json()).error;
}

// The addresses that have a code record in `store`, read with the
// database's own client.
async function codeRows(store) {
  const query = 'SELECT email FROM signin_codes ORDER BY email';
  const { stdout } = store.conninfo
    ? await promisify(execFile)('psql', ['-At', '-d', store.conninfo, '-c', query])
    : await promisify(execFile)('sqlite3', [store.file, query]);
  return stdout.split('\n').filter(Boolean);
}

let unique = 0;
const address = (name) => `${name}.${process.pid}.${++unique}@example.org`;

// The same behaviour on both back ends. `services` are one or more
// processes sharing the store; requests go to them in turn.
function contract(name, open) {
  describe(`the service on ${name}`, () => {
    let stack;
    let url;
    let other;
    before(async () => {
      stack = await open();
      [url, other = url] = stack.services.map((s) => s.url);
    });
    after(async () => {
      const logs = stack.services.map((s) => s.log()).join('\n');
      await stack.close();
      for (const secret of secrets) assert.ok(!logs.includes(secret), 'a code or token reached the log');
    });

    test('a mailed code signs in once, making the account at the first good code', async () => {
      const email = address('Reader+notes');
      assert.equal((await post(url, '/v1/signin/codes', { email: ` ${email.toUpperCase()} ` })).status, 204);
      const lower = email.toLowerCase();
      const sent = await mail.take(lower);
      assert.match(sent.code, /^\d{6}$/);
      const encoded = encodeURIComponent(lower).replace(/%2B/g, '%2B');
      assert.equal(sent.link, `${APP_URL}#signin=${sent.code}&email=${encoded}`);
      assert.match(sent.link, /email=reader%2Bnotes\./);
      secrets.add(sent.code);

      const wrong = sent.code === '000000' ? '111111' : '000000';
      let answer = await post(url, '/v1/signin/tokens', { email: lower, code: wrong, device: 'A' });
      assert.equal(answer.status, 400);
      assert.equal(await refusal(answer), 'bad_code');

      answer = await post(other, '/v1/signin/tokens', { email, code: sent.code, device: 'Chromium on Linux' });
      assert.equal(answer.status, 200);
      const first = await answer.json();
      assert.match(first.id, /^[0-9a-f]{32}$/);
      assert.ok(first.token.length >= 40);
      secrets.add(first.token);

      answer = await post(url, '/v1/signin/tokens', { email, code: sent.code, device: 'B' });
      assert.equal(await refusal(answer), 'bad_code', 'a code works once');

      // Another device, the address in another case: the same account.
      const second = await account(url, lower, 'Phone');
      assert.equal(second.id, first.id);
      assert.notEqual(second.token, first.token);
    });

    test('sign-in refusals carry the codes the client words', async () => {
      const cases = [
        ['/v1/signin/codes', {}, 400, 'email_required'],
        ['/v1/signin/codes', { email: '   ' }, 400, 'email_required'],
        ['/v1/signin/codes', { email: 42 }, 400, 'email_required'],
        ['/v1/signin/codes', { email: 'nobody' }, 400, 'email_invalid'],
        ['/v1/signin/codes', { email: 'a@localhost' }, 400, 'email_invalid'],
        ['/v1/signin/codes', { email: 'a b@example.org' }, 400, 'email_invalid'],
        ['/v1/signin/codes', { email: 'a@example.org\r\nBcc: b@example.org' }, 400, 'email_invalid'],
        ['/v1/signin/codes', { email: '<a@example.org>' }, 400, 'email_invalid'],
        ['/v1/signin/codes', '{"email":', 400, 'bad_request'],
        ['/v1/signin/codes', '["a@example.org"]', 400, 'bad_request'],
        ['/v1/signin/tokens', { code: '123456' }, 400, 'email_required'],
        ['/v1/signin/tokens', { email: 'a@example.org' }, 400, 'code_required'],
        ['/v1/signin/tokens', { email: 'a@example.org', code: ' ' }, 400, 'code_required'],
        // An address that was never mailed answers as a wrong code does.
        ['/v1/signin/tokens', { email: address('never'), code: '123456' }, 400, 'bad_code'],
      ];
      for (const [path, body, status, code] of cases) {
        const answer = await post(url, path, body);
        assert.equal(answer.status, status, `${path} ${JSON.stringify(body)}`);
        assert.equal(await refusal(answer), code, `${path} ${JSON.stringify(body)}`);
      }
      for (const [method, path, status, code] of [
        ['GET', '/v2/log', 404, 'not_found'], ['GET', '/', 404, 'not_found'],
        ['POST', '/v1/log', 405, 'method_not_allowed'], ['GET', '/v1/signin/codes', 405, 'method_not_allowed'],
      ]) {
        const answer = await fetch(url + path, { method });
        assert.equal(answer.status, status, `${method} ${path}`);
        assert.equal(await refusal(answer), code);
      }
    });

    test('the log is refused without a valid token, with 401 and nothing else', async () => {
      for (const headers of [{}, { authorization: 'Bearer ' }, { authorization: 'Bearer nope' },
        { authorization: 'Basic dXNlcjpwYXNz' }]) {
        for (const method of ['GET', 'PUT']) {
          const answer = await fetch(`${url}/v1/log`, {
            method, headers: { 'if-none-match': '*', ...headers }, body: method === 'PUT' ? 'x' : undefined,
          });
          assert.equal(answer.status, 401);
          assert.equal(await refusal(answer), 'unauthorized');
        }
      }
      const answer = await fetch(`${url}/v1/account`, { method: 'DELETE' });
      assert.equal(answer.status, 401);
    });

    test('the log is stored byte for byte and written only on a condition that holds', async () => {
      const { token } = await account(url, address('log'));
      let answer = await log(url, token);
      assert.equal(answer.status, 404);
      assert.equal(await refusal(answer), 'not_found');
      assert.equal(answer.headers.get('cache-control'), 'no-store');

      const text = '1/identities/a/create/1 {"name":"é ✝ 𝔊"}\r\n2/notes/b/create/1 {}\n\n';
      answer = await log(url, token, { method: 'PUT', body: text });
      assert.equal(answer.status, 428);
      assert.equal(await refusal(answer), 'precondition_required');
      answer = await log(url, token, { method: 'PUT', body: text, headers: { 'if-match': '"nothing"' } });
      assert.equal(answer.status, 412, 'no copy to match');
      answer = await log(url, token, {
        method: 'PUT', body: text, headers: { 'if-match': '"a"', 'if-none-match': '*' },
      });
      assert.equal(answer.status, 400);
      assert.equal(await refusal(answer), 'conflicting_conditions');
      answer = await log(url, token, { method: 'PUT', body: text, headers: { 'if-none-match': '"a"' } });
      assert.equal(answer.status, 400);
      assert.equal(await refusal(answer), 'bad_condition');

      answer = await log(other, token, { method: 'PUT', body: text, headers: { 'if-none-match': '*' } });
      assert.equal(answer.status, 204);
      const tag = answer.headers.get('etag');
      assert.match(tag, /^"[0-9a-f]{32}"$/, 'a strong, quoted tag');
      assert.equal(answer.headers.get('cache-control'), 'no-store');

      answer = await log(url, token, { method: 'PUT', body: text, headers: { 'if-none-match': '*' } });
      assert.equal(answer.status, 412, 'a copy is already there');
      assert.equal(await refusal(answer), 'precondition_failed');

      answer = await log(url, token);
      assert.equal(answer.status, 200);
      assert.equal(answer.headers.get('etag'), tag);
      assert.equal(answer.headers.get('cache-control'), 'no-store');
      assert.deepEqual(Buffer.from(await answer.arrayBuffer()), Buffer.from(text));

      answer = await log(url, token, { headers: { 'if-none-match': tag } });
      assert.equal(answer.status, 304);
      assert.equal(answer.headers.get('etag'), tag);
      answer = await log(url, token, { headers: { 'if-none-match': 'W/' + tag } });
      assert.equal(answer.status, 200, 'a weak tag is not the stored strong one');
      await answer.arrayBuffer();

      answer = await log(url, token, { method: 'PUT', body: 'next', headers: { 'if-match': tag } });
      assert.equal(answer.status, 204);
      const next = answer.headers.get('etag');
      assert.notEqual(next, tag);
      answer = await log(url, token, { method: 'PUT', body: 'stale', headers: { 'if-match': tag } });
      assert.equal(answer.status, 412, 'the tag read is no longer current');
      answer = await log(other, token, { method: 'PUT', body: '', headers: { 'if-match': next } });
      assert.equal(answer.status, 204, 'an empty log is a log');
      answer = await log(url, token);
      assert.equal(await answer.text(), '');
    });

    test('of many writes naming the same tag at once, exactly one wins', async () => {
      const { token } = await account(url, address('race'));
      let answer = await log(url, token, { method: 'PUT', body: 'base', headers: { 'if-none-match': '*' } });
      const base = answer.headers.get('etag');
      const bodies = Array.from({ length: 12 }, (_, i) => `writer ${i} `.repeat(2000));
      const answers = await Promise.all(bodies.map((body, i) => log(i % 2 ? other : url, token, {
        method: 'PUT', body, headers: { 'if-match': base },
      })));
      const won = answers.filter((a) => a.status === 204);
      assert.equal(won.length, 1);
      assert.deepEqual(answers.filter((a) => a.status !== 204).map((a) => a.status), Array(11).fill(412));
      const winner = answers.indexOf(won[0]);
      answer = await log(url, token);
      assert.equal(answer.headers.get('etag'), won[0].headers.get('etag'));
      assert.equal(await answer.text(), bodies[winner]);

      // First writes race too: one copy is made.
      const fresh = await account(url, address('first'));
      const firsts = await Promise.all([0, 1, 2, 3].map((i) => log(i % 2 ? other : url, fresh.token, {
        method: 'PUT', body: `first ${i}`, headers: { 'if-none-match': '*' },
      })));
      assert.deepEqual(firsts.map((a) => a.status).sort(), [204, 412, 412, 412]);
    });

    test('a tag is never handed out twice, across accounts and after delete and recreate', async () => {
      const email = address('again');
      const seen = new Set();
      const write = async (token) => {
        const answer = await log(url, token, { method: 'PUT', body: 'same text', headers: { 'if-none-match': '*' } });
        assert.equal(answer.status, 204);
        const tag = answer.headers.get('etag');
        assert.ok(!seen.has(tag), 'a tag came back');
        seen.add(tag);
        return tag;
      };
      const first = await account(url, email);
      const tag = await write(first.token);
      assert.equal((await fetch(`${url}/v1/account`, {
        method: 'DELETE', headers: { authorization: `Bearer ${first.token}` },
      })).status, 204);
      const again = await account(url, email);
      assert.notEqual(again.id, first.id, 'a new account');
      assert.equal((await log(url, again.token)).status, 404, 'the old log went with the account');
      await write(again.token);
      // A device still holding the old tag reads the new copy, never a 304.
      const answer = await log(url, again.token, { headers: { 'if-none-match': tag } });
      assert.equal(answer.status, 200);
      await answer.text();
      await write((await account(url, address('neighbour'))).token);
    });

    test('deleting the account signs every device out', async () => {
      const email = address('gone');
      const a = await account(url, email, 'Laptop');
      const b = await account(other, email, 'Phone');
      await log(url, a.token, { method: 'PUT', body: 'notes', headers: { 'if-none-match': '*' } });
      const answer = await fetch(`${other}/v1/account`, {
        method: 'DELETE', headers: { authorization: `Bearer ${b.token}` },
      });
      assert.equal(answer.status, 204);
      for (const token of [a.token, b.token]) {
        for (const [method, headers] of [['GET', {}], ['PUT', { 'if-none-match': '*' }]]) {
          const refused = await log(url, token, { method, headers, body: method === 'PUT' ? 'x' : undefined });
          assert.equal(refused.status, 401);
        }
        const again = await fetch(`${url}/v1/account`, { method: 'DELETE', headers: { authorization: `Bearer ${token}` } });
        assert.equal(again.status, 401, 'a repeated delete');
      }
    });

    test('a closed account refuses its log until the operator reopens it', async () => {
      const email = address('closed');
      const { token } = await account(url, email);
      const put = await log(url, token, { method: 'PUT', body: 'kept', headers: { 'if-none-match': '*' } });
      const tag = put.headers.get('etag');

      assert.equal((await operator(['close', email.toUpperCase(), ...stack.storeArgs])).code, 0);
      for (const [method, headers] of [['GET', {}], ['GET', { 'if-none-match': tag }], ['PUT', { 'if-match': tag }]]) {
        const answer = await log(other, token, { method, headers, body: method === 'PUT' ? 'lost' : undefined });
        assert.equal(answer.status, 403, method);
        assert.equal(await refusal(answer), 'account_cancelled');
      }
      // Signing in still works, so a device can wait for the account.
      const waiting = await account(url, email, 'Tablet');
      assert.equal((await log(url, waiting.token)).status, 403);

      assert.equal((await operator(['reopen', email, ...stack.storeArgs])).code, 0);
      const answer = await log(url, waiting.token);
      assert.equal(answer.status, 200);
      assert.equal(await answer.text(), 'kept', 'nothing was written while closed');

      const unknown = await operator(['close', address('nobody'), ...stack.storeArgs]);
      assert.equal(unknown.code, 1);
      assert.match(unknown.stderr, /no account for that address/);
    });

    test('a log over the quota is refused with quota_exceeded and the copy stays', async () => {
      const { token } = await account(url, address('full'));
      let answer = await log(url, token, { method: 'PUT', body: 'x'.repeat(QUOTA), headers: { 'if-none-match': '*' } });
      assert.equal(answer.status, 204, 'exactly the quota fits');
      const tag = answer.headers.get('etag');
      for (const size of [QUOTA + 1, 4 * 1024 * 1024]) {
        answer = await log(url, token, { method: 'PUT', body: 'y'.repeat(size), headers: { 'if-match': tag } });
        assert.equal(answer.status, 413);
        assert.equal(await refusal(answer), 'quota_exceeded');
      }
      answer = await log(url, token, { headers: { 'if-none-match': tag } });
      assert.equal(answer.status, 304);
      // Other routes take small bodies only.
      answer = await post(url, '/v1/signin/codes', { email: 'a@example.org', pad: 'z'.repeat(20000) });
      assert.equal(answer.status, 413);
      assert.equal(await refusal(answer), 'too_large');
    });

    test('a code tried too often stops working, even the right one', async () => {
      const email = address('guess');
      await post(url, '/v1/signin/codes', { email });
      const { code } = await mail.take(email);
      secrets.add(code);
      const wrong = code === '999999' ? '000000' : '999999';
      for (let i = 0; i < 5; i++) {
        const answer = await post(url, '/v1/signin/tokens', { email, code: wrong, device: 'x' });
        assert.equal(await refusal(answer), 'bad_code');
      }
      const answer = await post(url, '/v1/signin/tokens', { email, code, device: 'x' });
      assert.equal(answer.status, 400);
      assert.equal(await refusal(answer), 'bad_code');
    });

    test('codes to one address are limited, answered 429 with Retry-After', async () => {
      const email = address('often');
      for (let i = 0; i < 5; i++) {
        assert.equal((await post(i % 2 ? other : url, '/v1/signin/codes', { email })).status, 204);
        secrets.add((await mail.take(email)).code);
      }
      const answer = await post(url, '/v1/signin/codes', { email, origin: 'x' });
      assert.equal(answer.status, 429);
      assert.equal(await refusal(answer), 'too_many_requests');
      const wait = Number(answer.headers.get('retry-after'));
      assert.ok(Number.isInteger(wait) && wait > 3500 && wait <= 3600, `Retry-After ${wait}`);
      // The last code mailed still signs in.
    });

    test('CORS lets the app and the desktop program read tags and waits', async () => {
      for (const origin of [new URL(APP_URL).origin, 'tovanel://localhost']) {
        const answer = await fetch(`${url}/v1/log`, {
          method: 'OPTIONS',
          headers: { origin, 'access-control-request-method': 'PUT', 'access-control-request-headers': 'authorization, if-match' },
        });
        assert.equal(answer.status, 204);
        assert.equal(answer.headers.get('access-control-allow-origin'), origin);
        assert.match(answer.headers.get('access-control-allow-methods'), /PUT/);
        assert.match(answer.headers.get('access-control-allow-headers'), /if-match/);
        assert.match(answer.headers.get('access-control-allow-headers'), /if-none-match/);
        assert.match(answer.headers.get('access-control-expose-headers'), /ETag.*Retry-After/);
        assert.match(answer.headers.get('vary'), /Origin/);
      }
      const answer = await fetch(`${url}/v1/log`, { headers: { origin: 'https://elsewhere.example' } });
      assert.equal(answer.status, 401);
      assert.equal(answer.headers.get('access-control-allow-origin'), null);
    });
  });
}

contract('SQLite', async () => {
  const store = await sqliteStore();
  const service = await startService({ store, mail, args: ['--quota', String(QUOTA)] });
  return {
    services: [service],
    storeArgs: ['--db', store.file],
    async close() {
      await service.stop();
      await store.remove();
    },
  };
});

// Two processes on one database, as behind a load balancer.
describe('on PostgreSQL', () => {
  let pg;
  before(async () => {
    pg = await startPostgres();
  });
  after(async () => {
    await pg?.remove();
  });

  contract('PostgreSQL with two processes', async () => {
    const args = ['--quota', String(QUOTA)];
    const services = [await startService({ store: pg, mail, args }), await startService({ store: pg, mail, args })];
    return {
      services,
      storeArgs: ['--postgres', pg.conninfo],
      close: () => Promise.all(services.map((s) => s.stop())),
    };
  });

  test('code records go once their code expired and their window ended', () => staleCodesGo(pg));

  test('a database that is down answers 503, never 401, and the service recovers', async () => {
    const service = await startService({ store: pg, mail });
    try {
      const { token } = await account(service.url, address('outage'));
      await pg.stop();
      let answer = await log(service.url, token);
      assert.equal(answer.status, 503);
      assert.equal(await refusal(answer), 'unavailable');
      assert.ok(Number(answer.headers.get('retry-after')) > 0);
      answer = await fetch(`${service.url}/v1/account`, { method: 'DELETE', headers: { authorization: `Bearer ${token}` } });
      assert.equal(answer.status, 503);
      assert.equal(await refusal(answer), 'delete_failed');
      await pg.start();
      answer = await log(service.url, token);
      assert.equal(answer.status, 404, 'the account is still there, with no log');
    } finally {
      await service.stop();
    }
  });
});

async function staleCodesGo(store) {
  const service = await startService({ store, mail, args: ['--code-ttl', '1', '--limit-window', '1'] });
  try {
    const [early, late] = [address('early'), address('late')];
    await post(service.url, '/v1/signin/codes', { email: early });
    await mail.take(early);
    assert.ok((await codeRows(store)).includes(early));
    await sleep(1100);
    await post(service.url, '/v1/signin/codes', { email: late });
    await mail.take(late);
    const after = await codeRows(store);
    assert.ok(after.includes(late), 'the live record stays');
    assert.ok(!after.includes(early), 'the stale one went');
  } finally {
    await service.stop();
  }
}

describe('settings that change the answers', () => {
  let store;
  before(async () => {
    store = await sqliteStore();
  });
  after(async () => {
    await store.remove();
  });

  test('one client asking too often is answered 429 on both sign-in routes', async (t) => {
    const service = await startService({ store, mail, args: ['--client-limit', '3', '--limit-window', '60'] });
    t.after(() => service.stop());
    for (let i = 0; i < 3; i++) await post(service.url, '/v1/signin/tokens', { email: 'a@example.org', code: '1' });
    for (const path of ['/v1/signin/codes', '/v1/signin/tokens']) {
      const answer = await post(service.url, path, { email: 'a@example.org', code: '123456' });
      assert.equal(answer.status, 429);
      const wait = Number(answer.headers.get('retry-after'));
      assert.ok(wait >= 1 && wait <= 60, `Retry-After ${wait}`);
    }
  });

  test('a forwarded client address counts only from a trusted proxy', async (t) => {
    const trusting = await startService({
      store, mail, args: ['--client-limit', '2', '--limit-window', '60', '--trusted-proxy', '127.0.0.1', '--trusted-proxy', '10.0.0.9'],
    });
    const plain = await startService({ store, mail, args: ['--client-limit', '2', '--limit-window', '60'] });
    t.after(() => Promise.all([trusting.stop(), plain.stop()]));
    const ask = (url, forwarded) => post(url, '/v1/signin/tokens', { email: 'a@example.org', code: '123456' },
      forwarded ? { 'x-forwarded-for': forwarded } : {}).then((r) => r.status);
    // Behind trusted proxies each client counts on its own, whatever it
    // wrote in front of them; the proxies' own addresses are skipped.
    for (const [forwarded, statuses] of [
      ['203.0.113.1', [400, 400, 429]],
      ['198.51.100.7, 203.0.113.2', [400, 400, 429]],
      ['203.0.113.1, 203.0.113.3, 10.0.0.9', [400, 400, 429]],
    ]) {
      const got = [];
      for (let i = 0; i < 3; i++) got.push(await ask(trusting.url, forwarded));
      assert.deepEqual(got, statuses, forwarded);
    }
    // Without trusted proxies the header is the client's own word: ignored.
    assert.deepEqual([await ask(plain.url, '203.0.113.10'), await ask(plain.url, '203.0.113.11'),
      await ask(plain.url, '203.0.113.12')], [400, 400, 429]);
  });

  test('code records go once their code expired and their window ended', () => staleCodesGo(store));

  test('on SIGTERM the program takes no new connection, finishes the request it is answering and exits', async () => {
    const service = await startService({ store, mail });
    const { token } = await account(service.url, address('stop'));
    const { port, hostname } = new URL(service.url);
    const open = async () => {
      const socket = connect(Number(port), hostname);
      await once(socket, 'connect');
      return socket;
    };
    const idle = await open();
    // A write whose body is still on its way when the signal comes.
    const writing = await open();
    let answer = '';
    writing.setEncoding('utf8').on('data', (text) => { answer += text; });
    const body = 'x'.repeat(1000);
    writing.write(`PUT /v1/log HTTP/1.1\r\nHost: ${hostname}\r\nAuthorization: Bearer ${token}\r\n`
      + `If-None-Match: *\r\nContent-Length: ${body.length}\r\n\r\n${body.slice(0, 400)}`);
    await sleep(300);
    process.kill(service.pid, 'SIGTERM');
    await once(idle, 'close');
    // Asked on a connection of its own: a pooled one left from the account's
    // requests would test that connection's close instead.
    const probe = connect(Number(port), hostname);
    const outcome = await new Promise((resolve) => {
      probe.once('error', (e) => resolve(e.code));
      probe.once('connect', () => resolve('connected'));
    });
    probe.destroy();
    assert.equal(outcome, 'ECONNREFUSED', 'no new connection is taken');
    writing.write(body.slice(400));
    await once(writing, 'close');
    assert.match(answer, /^HTTP\/1\.1 204 /);
    assert.match(answer, /\r\nConnection: close\r\n/i);
    await service.stop();
    const again = await startService({ store, mail });
    try {
      const stored = await log(again.url, token);
      assert.equal(await stored.text(), body, 'the write landed whole');
    } finally {
      await again.stop();
    }
  });

  test('a code expires', async (t) => {
    const service = await startService({ store, mail, args: ['--code-ttl', '1'] });
    t.after(() => service.stop());
    const email = address('late');
    await post(service.url, '/v1/signin/codes', { email });
    const { code } = await mail.take(email);
    await sleep(1200);
    const answer = await post(service.url, '/v1/signin/tokens', { email, code, device: 'x' });
    assert.equal(await refusal(answer), 'bad_code');
  });

  test('sign-ins switched off in the configuration file answer signin_disabled', async (t) => {
    const file = `${store.file}.conf`;
    await writeFile(file, '# sign-ins paused\nsignin = off\n  quota = 1000 \n');
    const service = await startService({ store, mail, args: ['--config', file] });
    t.after(() => service.stop());
    for (const path of ['/v1/signin/codes', '/v1/signin/tokens']) {
      const answer = await post(service.url, path, { email: 'a@example.org', code: '123456' });
      assert.equal(answer.status, 503);
      assert.equal(await refusal(answer), 'signin_disabled');
    }
  });

  test('a relay that cannot be reached answers mail_failed', async (t) => {
    const service = await startService({ store, mail: { url: 'smtp://127.0.0.1:9' } });
    t.after(() => service.stop());
    const answer = await post(service.url, '/v1/signin/codes', { email: address('lost') });
    assert.equal(answer.status, 502);
    assert.equal(await refusal(answer), 'mail_failed');
    assert.match(service.log(), /^mail: /m);
  });

  test('the program refuses to start without a store and names what is missing', async () => {
    const { code, stderr } = await operator(['--listen', '127.0.0.1:0']);
    assert.equal(code, 2);
    assert.match(stderr, /give --db FILE or --postgres CONNINFO/);
    const bad = await operator(['--db', store.file, '--quota', 'lots']);
    assert.equal(bad.code, 2);
    assert.match(bad.stderr, /the value of quota is not valid/);
    const file = `${store.file}.bad.conf`;
    await writeFile(file, 'listen = 127.0.0.1:0\nthreads\n');
    const broken = await operator(['--config', file]);
    assert.equal(broken.code, 2);
    assert.match(broken.stderr, /bad\.conf:2: expected name = value/);
  });
});
