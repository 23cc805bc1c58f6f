import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';

import { AwsClient } from 'aws4fetch';

import { DEFAULTS, S3Adapter, TIMED_OUT } from './s3.js';

const SETTINGS = { bucket: 'notes', region: 'eu-west-2', accessKeyId: 'AKIDEXAMPLE', secretAccessKey: 'wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY' };

// An adapter whose requests go to `answer` (given the signed Request) in
// place of the network.
function adapter(data, answer = () => new Response('', { status: 200, headers: { etag: '"1"' } }), options = {}) {
  const sent = [];
  const remote = new S3Adapter({
    awsClient: (o) => new AwsClient(o),
    fetch: async (request, init) => { sent.push(request); return answer(request, init, sent.length); },
    sleep: async () => {},
    ...options,
  }, { id: 's3', data });
  return { remote, sent };
}

// Debian's python3-botocore signs the same requests as an independent
// implementation of Signature Version 4 for S3.
const BOTOCORE = `
import json, sys
from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
out = []
for r in json.load(sys.stdin):
    auth = S3SigV4Auth(Credentials(r["id"], r["secret"]), "s3", r["region"])
    headers = {k: v for k, v in r["headers"].items() if k in r["signed"]}
    request = AWSRequest(method=r["method"], url=r["url"], headers=headers)
    request.context["timestamp"] = r["headers"]["x-amz-date"]
    canonical = auth.canonical_request(request)
    signature = auth.signature(auth.string_to_sign(request, canonical), request)
    out.append("AWS4-HMAC-SHA256 Credential=%s, SignedHeaders=%s, Signature=%s" % (
        auth.scope(request), auth.signed_headers(auth.headers_to_sign(request)), signature))
print(json.dumps(out))
`;

test('signatures agree with botocore, whatever the key and the address style', async () => {
  const cases = [
    [{ ...SETTINGS }, 'GET', {}],
    [{ ...SETTINGS, key: "/a b/c!'()*~é😀/d.log", endpoint: 'http://127.0.0.1:9000' }, 'PUT', { 'if-match': '"abc"' }],
    [{ ...SETTINGS, bucket: 'my.notes', key: 'x+y=z&q?', endpoint: 'storage.example:8443' }, 'GET', { 'if-none-match': '"1"' }],
    [{ ...SETTINGS, bucket: 'My_Notes', region: '' }, 'PUT', { 'if-none-match': '*' }],
  ];
  const requests = [];
  for (const [data, method, headers] of cases) {
    const { remote, sent } = adapter(data);
    if (method === 'GET') await remote.get(null, null, headers['if-none-match']);
    else await remote.save('log', null, headers);
    const request = sent[0];
    assert.equal(request.url, remote.url);
    const auth = request.headers.get('authorization');
    const signed = /SignedHeaders=([^,]+)/.exec(auth)[1].split(';');
    assert.equal(request.headers.get('x-amz-content-sha256'), 'UNSIGNED-PAYLOAD');
    for (const h of Object.keys(headers)) assert.ok(signed.includes(h), `${h} is signed`);
    requests.push({ auth, id: data.accessKeyId, secret: data.secretAccessKey, region: /Credential=[^/]+\/\d+\/([^/]+)/.exec(auth)[1],
      method, url: request.url, headers: Object.fromEntries(request.headers), signed });
  }
  assert.equal(requests[3].region, 'us-east-1', 'an empty region at a custom host signs for us-east-1');
  const run = spawnSync('/usr/bin/python3', ['-c', BOTOCORE], { input: JSON.stringify(requests), encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(JSON.parse(run.stdout), requests.map((r) => r.auth));
});

test('an empty region comes from an S3-style host', async () => {
  const { remote, sent } = adapter({ ...SETTINGS, region: '', endpoint: 's3.eu-west-1.amazonaws.com' });
  await remote.get(null, null);
  assert.match(sent[0].headers.get('authorization'), /\/eu-west-1\/s3\/aws4_request/);
});

test('blank key and endpoint mean the defaults, which a setup link leaves out', () => {
  const { remote } = adapter({ ...SETTINGS, key: '', endpoint: '', encryption: 'none' });
  assert.equal(remote.url, 'https://notes.s3.amazonaws.com/identities/tovanelbooks.log');
  assert.deepEqual(remote.portableData(), { ...SETTINGS, encryption: 'none' });
  assert.equal(adapter({ ...SETTINGS, key: 'other' }).remote.portableData().key, 'other');
  assert.equal(DEFAULTS.key, '/identities/tovanelbooks.log');
  assert.equal(remote.validate({ bucket: 'b', accessKeyId: 'k' }), false);
  assert.equal(S3Adapter.REQUIRES, 'A bucket, an access key id and a secret access key are required.');
});

test('refusals say what storage said', async () => {
  const xml = (code) => `<?xml version="1.0"?><Error><Code>${code}</Code><Message>m</Message></Error>`;
  const cases = [
    [new Response(xml('AccessDenied'), { status: 403 }), '403 AccessDenied', 403],
    [new Response('oops', { status: 500 }), '500 request refused', 500],
    [new Response(null, { status: 304 }), '304 request refused', 412],
  ];
  for (const [response, message, status] of cases) {
    const { remote } = adapter(SETTINGS, () => response.clone());
    await assert.rejects(remote.save('log', null, { 'if-match': '"1"' }), { message, status });
  }
});

test('busy storage is asked again inside the budget; 501 is not; a write is resent twice at most', async () => {
  const answers = (statuses) => (request, init, n) => new Response('', { status: statuses[n - 1] ?? 200, headers: { etag: '"9"' } });
  let { remote, sent } = adapter(SETTINGS, answers([503, 503, 429]));
  assert.deepEqual(await remote.get(null, null), { status: 200, body: '', etag: '"9"' });
  assert.equal(sent.length, 4);
  ({ remote, sent } = adapter(SETTINGS, answers([501])));
  await assert.rejects(remote.save('log', null, { 'if-match': '"1"' }), { message: '501 request refused', status: 501 });
  assert.equal(sent.length, 1);
  ({ remote, sent } = adapter(SETTINGS, answers([503, 503, 503, 503])));
  await assert.rejects(remote.save('log', null, {}), { status: 503 });
  assert.equal(sent.length, 3);
});

test('a read refused with its condition is sent again without it', async () => {
  const { remote, sent } = adapter(SETTINGS, (request, init, n) => {
    if (n === 1) throw new TypeError('Failed to fetch');
    return new Response('whole', { status: 200, headers: { etag: '"2"' } });
  });
  assert.deepEqual(await remote.get(null, async (t) => t.toUpperCase(), '"1"'), { status: 200, body: 'WHOLE', etag: '"2"' });
  assert.deepEqual(sent.map((r) => r.headers.get('if-none-match')), ['"1"', null]);
});

test('the budget buys the answer; a body that stops coming ends the request', async () => {
  const never = (request, init) => new Promise((resolve, reject) => {
    const aborted = () => reject(new DOMException('aborted', 'AbortError'));
    if (init.signal.aborted) aborted(); else init.signal.addEventListener('abort', aborted);
  });
  let { remote } = adapter(SETTINGS, never, { timeoutMs: 50 });
  await assert.rejects(remote.get(null, null), { message: TIMED_OUT });

  // Headers in time, then a body that keeps coming slowly: not timed out.
  const trickle = (pause, parts) => (request, init) => new Response(new ReadableStream({
    async pull(controller) {
      await new Promise((resolve) => setTimeout(resolve, pause));
      if (parts-- > 0) controller.enqueue(new TextEncoder().encode('ab')); else controller.close();
    },
  }), { status: 200 });
  ({ remote } = adapter(SETTINGS, trickle(30, 5), { timeoutMs: 50, idleMs: 100 }));
  assert.equal((await remote.get(null, null)).body, 'ababababab');

  // A body that stalls after the headers.
  ({ remote } = adapter(SETTINGS, trickle(10000, 0), { timeoutMs: 50, idleMs: 60 }));
  await assert.rejects(remote.get(null, null), { message: TIMED_OUT });
});
