import assert from 'node:assert/strict';
import { test } from 'node:test';

import { SETTINGS, device, handClock, memoryBucket, memoryDatabases, memoryKeyring, settle } from '../../e2e/sync-devices.js';
import { isSealed, NAME as BOX, SecretBox, UNREADABLE } from '../adapters/secret-box.js';
import { VantryAdapter } from '../adapters/addons/vantry.js';
import { encrypt } from '../queries/crypt.js';
import { decodeHandoff } from '../queries/handoff.js';
import { fingerprint } from './fingerprint.js';
import { KEPT_CHANGING, NO_PASSPHRASE, SIGNED_OUT, unfoldedLines, withCarried } from './sync.js';

const refused = (status, code) => () => { throw Object.assign(new Error(`${status} ${code}`), { status }); };
const offline = () => { throw new TypeError('Failed to fetch'); };

async function pair(bucket = memoryBucket()) {
  const a = await device({ remotes: bucket.remotes });
  const b = await device({ remotes: bucket.remotes });
  return { bucket, a, b };
}

// b joins a's identity through the bucket, as a setup link would.
async function joined(bucket = memoryBucket()) {
  const a = await device({ remotes: bucket.remotes });
  await a.sync.configure(a.me, SETTINGS);
  const b = await device({ remotes: bucket.remotes });
  b.state.createDB(a.me.id, {});
  await b.state.importRaw(a.me.id, bucket.text);
  b.me = b.queries.allIdentities().find((i) => i.id === a.me.id);
  await b.sync.configure(b.me, SETTINGS);
  return { bucket, a, b };
}

test('fingerprints', () => {
  assert.equal(fingerprint(''), '0:ztntfp:1ps9wxb');
  assert.equal(fingerprint(undefined), '0:ztntfp:1ps9wxb');
  assert.equal(fingerprint('abc'), '3:7aigaz:192uymt');
  assert.notEqual(fingerprint('abd'), fingerprint('abc'));
  assert.equal(fingerprint('é😀').split(':')[0], '3', 'UTF-16 code units');
});

test('notes written offline on two devices converge, in both orders', async () => {
  for (const first of ['a', 'b']) {
    const { bucket, a, b } = await joined();
    const devices = { a, b };
    a.note('from a');
    b.note('from b');
    const [one, two] = first === 'a' ? [a, b] : [b, a];
    assert.deepEqual(await one.sync.syncNow(one.me), { pulled: false, pushed: true });
    assert.deepEqual(await two.sync.syncNow(two.me), { pulled: true, pushed: true });
    assert.deepEqual(await one.sync.syncNow(one.me), { pulled: true, pushed: false }, 'the union is there already');
    for (const d of Object.values(devices)) {
      assert.deepEqual(d.bodies(), ['from a', 'from b']);
      assert.equal(d.queries.eventsToFile(d.me), bucket.text);
    }
    bucket.log.length = 0;
    assert.deepEqual(await one.sync.syncNow(one.me), { pulled: false, pushed: false });
    assert.deepEqual(bucket.requests(), [`GET ${bucket.etag}`], 'one read answered 304, no write');
  }
});

test('an empty bucket is written only if still empty; one that filled meanwhile is merged first', async () => {
  const { bucket, a, b } = await pair();
  b.note('already there');
  await b.sync.configure(b.me, SETTINGS);
  const theirs = bucket.text;
  bucket.text = null;
  bucket.log.length = 0;
  a.note('mine');
  bucket.faults.push(null, ({ method }) => { if (method === 'PUT') bucket.write(theirs); });
  await a.sync.configure(a.me, SETTINGS);
  assert.deepEqual(bucket.requests(), ['GET', 'PUT if-none-match *', 'GET', `PUT if-match "2"`]);
  assert.ok(bucket.text.includes('already there') && bucket.text.includes('mine'));
});

test('a copy that moves between read and write is read and merged again, three times at most', async () => {
  for (const [status, code] of [[412, 'PreconditionFailed'], [409, 'OperationAborted'], [404, 'NoSuchKey']]) {
    const { bucket, a } = await joined();
    a.note('x');
    bucket.log.length = 0;
    bucket.faults.push(null, refused(status, code));
    assert.deepEqual(await a.sync.syncNow(a.me), { pulled: false, pushed: true }, `${status} once`);
    assert.equal(a.sync.status(a.me).state, 'idle');
    assert.equal(bucket.log.filter(([m]) => m === 'PUT').length, 2);

    a.note('y');
    bucket.faults.push(null, refused(status, code), null, refused(status, code), null, refused(status, code));
    await assert.rejects(a.sync.syncNow(a.me), { message: KEPT_CHANGING, status });
    assert.deepEqual(a.sync.status(a.me), { state: 'error', lastSyncedAt: a.sync.status(a.me).lastSyncedAt, error: KEPT_CHANGING, reason: '' });
  }
});

test('storage that cannot take a condition is written without one, and only on clear evidence for the run', async () => {
  const { bucket, a } = await joined();
  const puts = () => bucket.requests().filter((r) => r.startsWith('PUT'));

  // One failure without an answer: read again, and the condition holds.
  a.note('blip');
  bucket.log.length = 0;
  bucket.faults.push(null, offline);
  await a.sync.syncNow(a.me);
  assert.deepEqual(puts(), [`PUT if-match "1"`, `PUT if-match "1"`]);

  // Offline for every request: the sync fails and nothing changes.
  a.note('offline');
  bucket.faults.push(offline);
  await assert.rejects(a.sync.syncNow(a.me), { message: /Could not read the copy already there: Failed to fetch/ });
  assert.equal(bucket.faults.length, 0);

  // Refused twice without an answer (a preflight that will not take the
  // header): written plainly, and plainly for the rest of the run.
  bucket.log.length = 0;
  bucket.faults.push(null, offline, null, offline);
  await a.sync.syncNow(a.me);
  assert.deepEqual(puts(), [`PUT if-match "2"`, `PUT if-match "2"`, 'PUT']);
  a.note('later');
  await a.sync.syncNow(a.me);
  assert.equal(puts().at(-1), 'PUT');

  // 501 says so at once.
  const other = await joined();
  other.a.note('x');
  other.bucket.log.length = 0;
  other.bucket.faults.push(null, refused(501, 'NotImplemented'));
  await other.a.sync.syncNow(other.a.me);
  assert.deepEqual(other.bucket.requests().filter((r) => r.startsWith('PUT')), [`PUT if-match "1"`, 'PUT']);
});

test('a copy that cannot be read is never written over', async () => {
  const { bucket, a } = await joined();
  a.note('x');
  bucket.log.length = 0;
  bucket.faults.push(refused(403, 'AccessDenied'));
  await assert.rejects(a.sync.syncNow(a.me), { message: 'Could not read the copy already there: 403 AccessDenied', status: 403 });
  assert.deepEqual(bucket.requests(), [`GET "1"`]);
  assert.equal(a.sync.status(a.me).error, 'Could not read the copy already there: 403 AccessDenied');
  for (const status of [413, 429]) {
    bucket.faults.push(refused(status, 'Account'));
    await assert.rejects(a.sync.syncNow(a.me), { message: `${status} Account` }, 'account refusals pass unwrapped');
  }
});

test('a 401 signs the device out', async () => {
  const { bucket, a } = await joined();
  bucket.faults.push(refused(401, 'Unauthorized'));
  await assert.rejects(a.sync.syncNow(a.me), { message: SIGNED_OUT });
  assert.equal(a.sync.settings(a.me), null);
  assert.deepEqual({ ...a.sync.status(a.me), lastSyncedAt: null }, { state: 'off', lastSyncedAt: null, error: SIGNED_OUT, reason: '' });
});

test('syncs asked for during a flight are one follow-up, whose outcome every caller gets', async () => {
  const { bucket, a } = await joined();
  let release;
  bucket.faults.push(() => new Promise((resolve) => { release = () => resolve(undefined); }).then(() => undefined));
  bucket.log.length = 0;
  const first = a.sync.syncNow(a.me);
  await settle();
  assert.equal(a.sync.status(a.me).state, 'syncing');
  a.note('during');
  const more = [a.sync.syncNow(a.me), a.sync.syncNow(a.me), a.sync.syncNow(a.me)];
  release();
  const outcomes = await Promise.all([first, ...more]);
  for (const o of outcomes) assert.deepEqual(o, { pulled: false, pushed: false }, 'the follow-up found the note written');
  assert.deepEqual(bucket.requests(), ['GET "1"', 'PUT if-match "1"', 'GET "2"'], 'the first flight and one follow-up');
});

test('a burst of edits makes one sync, 1.5 seconds after the last', async () => {
  const { bucket, a } = await joined();
  bucket.log.length = 0;
  for (let i = 0; i < 10; i++) {
    a.note(`n${i}`);
    await a.clock.advance(200);
  }
  assert.deepEqual(bucket.log, []);
  await a.clock.advance(1299);
  assert.deepEqual(bucket.log, []);
  await a.clock.advance(1);
  assert.deepEqual(bucket.requests(), [`GET "1"`, `PUT if-match "1"`]);
});

test('pulls while open: triggers within the rest make one pull when it ends; hidden makes none', async () => {
  const { bucket, a } = await joined();
  const doc = new EventTarget();
  doc.visibilityState = 'visible';
  const win = new EventTarget();
  a.sync.doc = doc;
  a.sync.win = win;
  const gets = () => bucket.log.filter(([m]) => m === 'GET').length;
  bucket.log.length = 0;
  const puller = a.sync.pullWhileOpen(() => a.me);
  puller.pull();
  await settle();
  assert.equal(gets(), 1);
  win.dispatchEvent(new Event('focus'));
  win.dispatchEvent(new Event('online'));
  doc.dispatchEvent(new Event('visibilitychange'));
  await settle();
  assert.equal(gets(), 1, 'inside the rest');
  await a.clock.advance(5000);
  assert.equal(gets(), 2, 'one pull when the rest ends');
  await a.clock.advance(1000);
  puller.pull({ now: true });
  await settle();
  assert.equal(gets(), 3, 'a note pointed at pulls at once');
  await a.clock.advance(60000);
  assert.equal(gets(), 4, 'the clock');
  doc.visibilityState = 'hidden';
  win.dispatchEvent(new Event('focus'));
  await a.clock.advance(120000);
  assert.equal(gets(), 4, 'hidden: no pulls');
  doc.visibilityState = 'visible';

  // Stopped during a pull: no timer is left behind.
  let release;
  bucket.faults.push(() => new Promise((resolve) => { release = resolve; }).then(() => undefined));
  await a.clock.advance(60000);
  puller.stop();
  release();
  await settle();
  assert.equal(a.clock.pending(), 0);
});

test('an encrypted identity without its passphrase writes nothing, in the clear or otherwise', async () => {
  const bucket = memoryBucket();
  const a = await device({ remotes: bucket.remotes });
  a.note('secret');
  await a.sync.configure(a.me, { ...SETTINGS, encryption: 'ask', passphrase: 'right horse' });
  assert.ok(bucket.text.startsWith('fa2:'));
  assert.ok(!bucket.text.includes('secret'));

  // A restart: asked once, declined.
  let asked = 0;
  const again = await device({ databases: a.databases, remotes: bucket.remotes, prompt: async () => { asked++; return null; } });
  bucket.log.length = 0;
  again.note('more');
  await assert.rejects(again.sync.syncNow(again.me), { message: NO_PASSPHRASE });
  await assert.rejects(again.sync.syncNow(again.me), { message: NO_PASSPHRASE });
  assert.equal(asked, 1);
  assert.deepEqual(bucket.log, []);

  // A wrong passphrase reads nothing and writes nothing, and is not held:
  // the next sync asks again, and the right one syncs.
  const answers = ['wrong', 'right horse'];
  const wrong = await device({ databases: a.databases, remotes: bucket.remotes, prompt: async () => answers.shift() });
  wrong.note('more');
  await assert.rejects(wrong.sync.syncNow(wrong.me), { message: 'Could not read the copy already there: Could not decrypt with that password.' });
  assert.deepEqual(bucket.requests(), ['GET']);
  await wrong.sync.syncNow(wrong.me);
  assert.deepEqual(answers, []);
  assert.deepEqual(bucket.requests().map((r) => r.split(' ')[0]), ['GET', 'GET', 'PUT']);
  bucket.log.length = 0;

  // Saved again without a passphrase keeps the one held; with none held it fails.
  await a.sync.configure(a.me, { ...SETTINGS, encryption: 'store' });
  const stored = await device({ databases: a.databases, remotes: bucket.remotes });
  stored.note('stored');
  await stored.sync.syncNow(stored.me);
  assert.ok(stored.bodies().includes('secret') && bucket.text.startsWith('fa2:'));
  const fresh = await device({ remotes: bucket.remotes });
  await assert.rejects(fresh.sync.configure(fresh.me, { ...SETTINGS, encryption: 'store' }), { message: 'A passphrase is required to encrypt.' });
  await assert.rejects(fresh.sync.configure(fresh.me, { ...SETTINGS, encryption: 'store', passphrase: 'none' }), { message: /cannot be stored/ });
});

test('settings that change under a flight stop it, and configure answers with a sync of the new ones', async () => {
  const first = memoryBucket();
  const second = memoryBucket();
  const a = await device({ remotes: { s3: class { constructor(o, addon) { return new (addon.data.bucket === 'second' ? second : first).remotes.s3(o, addon); } } } });
  await a.sync.configure(a.me, SETTINGS);
  a.note('x');
  let release;
  first.faults.push(null, () => new Promise((resolve) => { release = resolve; }).then(() => refused(401, 'Unauthorized')()));
  const old = a.sync.syncNow(a.me);
  await settle();
  const configured = a.sync.configure(a.me, { ...SETTINGS, bucket: 'second' });
  await settle();
  release();
  assert.deepEqual(await configured, { pulled: false, pushed: true });
  assert.deepEqual(await old, { pulled: false, pushed: true }, 'the old flight\'s callers get the follow-up too');
  const config = a.state.getConfig(a.me.id);
  assert.equal(config.sync.bucket, 'second', 'the old target\'s 401 signed nothing out');
  assert.equal(config.remoteEtag, second.etag);
  assert.equal(config.remoteFingerprint, fingerprint(second.text));
  assert.ok(second.text.includes('x'));

  // Disconnect during an upload: nothing of that flight reaches the configuration.
  a.note('y');
  second.faults.push(null, () => new Promise((resolve) => { release = resolve; }).then(() => undefined));
  const flight = a.sync.syncNow(a.me);
  await settle();
  await a.sync.disconnect(a.me);
  release();
  assert.deepEqual(await flight, { pulled: false, pushed: false });
  const after = a.state.getConfig(a.me.id);
  assert.deepEqual([after.sync, after.remoteEtag, after.remoteFingerprint], [null, null, null]);
  assert.equal(a.sync.status(a.me).state, 'off');
});

test('the version is recorded only once the merged events are in the log\'s database', async () => {
  const { bucket, a, b } = await joined();
  for (let i = 0; i < 50; i++) a.note(`a${i}`);
  await a.sync.syncNow(a.me);
  let open;
  b.databases.gates.set(`tovanelbooks-${b.me.id}`, new Promise((resolve) => { open = resolve; }));
  const flight = b.sync.syncNow(b.me);
  await settle();
  // The page closes here: a restart must find no version for a copy whose
  // events are not all on disk, and so read it again.
  assert.equal(b.state.getConfig(b.me.id).remoteEtag, a.state.getConfig(a.me.id).remoteEtag === bucket.etag ? b.state.getConfig(b.me.id).remoteEtag : null);
  assert.notEqual(b.databases.databases.get('tovanelbooks').get(b.me.id).remoteEtag, bucket.etag);
  b.databases.gates.delete(`tovanelbooks-${b.me.id}`);
  open();
  await flight;
  assert.equal(b.state.getConfig(b.me.id).remoteEtag, bucket.etag);
  assert.equal(b.bodies().length, 50);
});

test('lines this build cannot fold are carried into every file it writes', async () => {
  const { bucket, a } = await joined();
  const newer = ['1700000000500/highlights/h1/create/v1 {"colour":"gold"}', '1800000000000/notes/n9/pin/v2 {}'];
  bucket.write(`${bucket.text}\n${newer.join('\n')}\n`);
  a.note('mine');
  await a.sync.syncNow(a.me);
  for (const line of newer) assert.ok(bucket.text.includes(line), line);
  const restarted = await device({ databases: a.databases, remotes: bucket.remotes });
  restarted.note('after a restart');
  await restarted.sync.syncNow(restarted.me);
  for (const line of newer) assert.ok(bucket.text.includes(line), line);
  assert.equal(bucket.text, restarted.queries.eventsToFile(restarted.me).split('\n').concat(newer)
    .sort((x, y) => (BigInt(x.split('/')[0]) < BigInt(y.split('/')[0]) ? -1 : 1)).join('\n'));
});

test('carried lines: superseded and held lines are not carried; carried ones go in fold order', () => {
  const file = '1/notes/n/create/v1 {}\n5/notes/n/update/v1 {"body":"b"}';
  const remote = '1/notes/n/create/v1 {}\r\n3/notes/n/update/v1 {"body":"old"}\n01/notes/n/create/v1 {}\n4/notes/n/pin/v1\n\n2/x/y/z/v9 {"a":1}\ngarbage\n';
  assert.deepEqual(unfoldedLines(remote, file), ['4/notes/n/pin/v1', '2/x/y/z/v9 {"a":1}']);
  assert.equal(withCarried(file, ['4/notes/n/pin/v1', '2/x/y/z/v9 {"a":1}', '5/notes/n/update/v1 {"body":"b"}']),
    '1/notes/n/create/v1 {}\n2/x/y/z/v9 {"a":1}\n4/notes/n/pin/v1\n5/notes/n/update/v1 {"body":"b"}');
});

test('a remote with CRLF, blank lines and a trailing newline folds, is written once, then stays', async () => {
  const { bucket, a, b } = await joined();
  b.note('theirs');
  await b.sync.syncNow(b.me);
  bucket.write(`${bucket.text.split('\n').join('\r\n\r\n')}\n`);
  a.note('mine');
  assert.deepEqual(await a.sync.syncNow(a.me), { pulled: true, pushed: true });
  assert.deepEqual(await a.sync.syncNow(a.me), { pulled: false, pushed: false });
  assert.deepEqual(await b.sync.syncNow(b.me), { pulled: true, pushed: false });
});

test('storage without tags or without conditions still converges', async () => {
  for (const fault of ['showsNoEtag', 'ignoresConditions']) {
    const { bucket, a, b } = await joined();
    bucket[fault] = true;
    a.note('a');
    b.note('b');
    await a.sync.syncNow(a.me);
    await b.sync.syncNow(b.me);
    await a.sync.syncNow(a.me);
    assert.deepEqual(a.bodies(), ['a', 'b'], fault);
    assert.deepEqual(b.bodies(), ['a', 'b'], fault);
    assert.deepEqual(await b.sync.syncNow(b.me), { pulled: fault === 'showsNoEtag', pushed: false }, fault);
  }
});

test('a restart begins idle with the last sync time; disconnect leaves the notes and the bucket', async () => {
  const { bucket, a } = await joined();
  const again = await device({ databases: a.databases, remotes: bucket.remotes });
  assert.equal(again.sync.status(again.me).state, 'idle');
  assert.ok(again.sync.status(again.me).lastSyncedAt > 0);
  const before = bucket.text;
  await again.sync.disconnect(again.me);
  assert.equal(bucket.text, before);
  assert.equal(again.sync.status(again.me).state, 'off');
  assert.deepEqual(again.bodies(), []);
  again.note('kept');
  await again.clock.advance(5000);
  assert.equal(bucket.text, before, 'no sync after disconnect');
});

test('configure refuses incomplete settings', async () => {
  const bucket = memoryBucket();
  const a = await device({ remotes: bucket.remotes });
  await assert.rejects(a.sync.configure(a.me, { bucket: 'x', accessKeyId: 'y' }),
    { message: 'A bucket, an access key id and a secret access key are required.' });
  assert.equal(a.sync.settings(a.me), null);
});

test('a setup link joins a fresh device to the bucket\'s identity, once the reader confirms', async () => {
  const bucket = memoryBucket();
  const a = await device({ remotes: bucket.remotes });
  a.note('on the first device');
  await a.sync.configure(a.me, { ...SETTINGS, encryption: 'store', passphrase: 'open sesame' });
  const link = await a.sync.handoffUrl(a.me, 'https://app.example/');
  assert.match(link, /^https:\/\/app\.example\/#setup=[A-Za-z0-9_-]+$/);

  const b = await device({ remotes: bucket.remotes });
  const asked = [];
  b.sync.confirmHandoff = async (what) => { asked.push(what); return asked.length > 1; };
  assert.equal(await b.sync.acceptHandoff(link.split('#')[1]), null, 'declined: nothing changes');
  assert.deepEqual(asked[0], { bucket: 'notes', endpoint: 's3.amazonaws.com' });
  assert.equal(b.queries.allIdentities().length, 1);

  const joinedAs = await b.sync.acceptHandoff(link.split('#')[1]);
  assert.equal(joinedAs.id, a.me.id);
  assert.deepEqual(b.queries.allIdentities().map((i) => i.id), [a.me.id], 'the untouched first-start identity is gone');
  b.me = joinedAs;
  assert.deepEqual(b.bodies(), ['on the first device']);
  bucket.log.length = 0;
  assert.deepEqual(await b.sync.syncNow(b.me), { pulled: false, pushed: false });
  assert.deepEqual(bucket.requests(), [`GET ${bucket.etag}`], 'the first sync reads with the recorded tag');
});

test('setup links that are not one, or whose bucket holds no log, or whose passphrase is wrong, change nothing', async () => {
  const bucket = memoryBucket();
  const a = await device({ remotes: bucket.remotes });
  await a.sync.configure(a.me, { ...SETTINGS, encryption: 'store', passphrase: 'right' });
  const good = (await a.sync.handoffUrl(a.me, 'x/')).split('#')[1];
  const b = await device({ remotes: bucket.remotes });
  b.note('mine');
  b.sync.confirmHandoff = async () => true;
  const enc = (payload) => `setup=${Buffer.from(JSON.stringify(payload)).toString('base64url')}`;
  const d = { ...SETTINGS };
  const cases = [
    ['garbage', 'That link is not a Tovanel setup.'],
    [enc({ t: 'vantry', d, k: '' }), 'That link is not a Tovanel setup.'],
    [enc({ t: 's3', d: { ...d, provider: 'vantry', token: 't' }, k: '' }), 'That link is not a Tovanel setup.'],
    [enc({ t: 's3', d: { ...d, encryption: 'rot13' }, k: '' }), 'That link is not a Tovanel setup.'],
    [enc({ t: 's3', d: { bucket: 'b' }, k: '' }), 'That link is not a Tovanel setup.'],
    [enc({ t: 's3', d: { ...d, endpoint: 7 }, k: '' }), 'That link is not a Tovanel setup.'],
    [enc({ t: 's3', d: { ...d, encryption: 'store' }, k: 'wrong' }), 'Could not decrypt with that password.'],
  ];
  for (const [fragment, message] of cases) await assert.rejects(b.sync.acceptHandoff(fragment), { message }, fragment);
  bucket.write('1700000000000/notes/x/create/v1 {"body":"1/identities/evil/create/v1"}');
  await assert.rejects(b.sync.acceptHandoff(good), { message: 'That bucket does not hold a Tovanel log.' });
  assert.deepEqual(b.bodies(), ['mine']);
  assert.equal(b.sync.settings(b.me), null);
});

test('a device that used its own identity keeps it, and stops syncing it where it synced before', async () => {
  const first = memoryBucket();
  const second = memoryBucket();
  const a = await device({ remotes: first.remotes });
  await a.sync.configure(a.me, SETTINGS);
  const link = (await a.sync.handoffUrl(a.me, '')).slice(1);
  const b = await device({ remotes: { s3: class { constructor(o, addon) { return new (addon.data.bucket === 'old' ? second : first).remotes.s3(o, addon); } } } });
  b.note('my own');
  await b.sync.configure(b.me, { ...SETTINGS, bucket: 'old' });
  b.sync.confirmHandoff = async () => true;
  const joinedAs = await b.sync.acceptHandoff(link);
  assert.deepEqual(b.queries.allIdentities().map((i) => i.id).sort(), [a.me.id, b.me.id].sort());
  assert.equal(b.sync.settings(b.me), null, 'the old identity no longer syncs');
  assert.equal(b.sync.settings(joinedAs).bucket, 'notes');
});

test('handoffUrl: nothing for an identity without bucket settings; defaults left out', async () => {
  const bucket = memoryBucket();
  const a = await device({ remotes: bucket.remotes });
  assert.equal(await a.sync.handoffUrl(a.me, 'x/'), '');
  await a.state.updateConfig(a.me.id, { sync: { provider: 'vantry', token: 't' } });
  assert.equal(await a.sync.handoffUrl(a.me, 'x/'), '');
});

test('with a secret box the secret access key is kept sealed, and opened only to reach the bucket', async () => {
  const bucket = memoryBucket();
  const databases = memoryDatabases();
  const seen = [];
  const remotes = { s3: class extends bucket.remotes.s3 {
    constructor(options, addon) { super(options, addon); seen.push(addon.data.secretAccessKey); }
  } };
  const a = await device({ databases, remotes, box: new SecretBox({ open: databases.open }) });
  a.note('sealed');
  await a.sync.configure(a.me, SETTINGS);
  assert.ok(isSealed(a.sync.settings(a.me).secretAccessKey));
  const stored = JSON.stringify([...databases.databases.values()].map((table) => [...table.values()]));
  assert.ok(!stored.includes(SETTINGS.secretAccessKey), 'nothing stored holds the secret in the clear');
  assert.deepEqual(await a.sync.openSettings(a.me), { ...SETTINGS, encryption: 'none' });
  assert.ok(seen.every((secret) => secret === SETTINGS.secretAccessKey));

  // A restart opens it with the same device key; the setup link carries it for the other device.
  const again = await device({ databases, remotes, box: new SecretBox({ open: databases.open }) });
  again.note('after the restart');
  assert.deepEqual(await again.sync.syncNow(again.me), { pulled: false, pushed: true });
  const link = decodeHandoff((await again.sync.handoffUrl(again.me, 'x/')).split('#')[1]);
  assert.equal(link.d.secretAccessKey, SETTINGS.secretAccessKey);
  assert.ok(seen.length > 2 && seen.every((secret) => secret === SETTINGS.secretAccessKey));

  // Without the device key the secret cannot be opened: the sync says so and sends nothing.
  databases.databases.get(BOX).clear();
  const lost = await device({ databases, remotes, box: new SecretBox({ open: databases.open }) });
  bucket.log.length = 0;
  await assert.rejects(lost.sync.syncNow(lost.me), { message: UNREADABLE });
  assert.deepEqual(bucket.log, []);
});

test('in the desktop program the secrets of the settings live in the credential store and leave it with the settings', async () => {
  const bucket = memoryBucket();
  const databases = memoryDatabases();
  const ring = memoryKeyring();
  const inPage = () => JSON.stringify([...databases.databases.values()].map((table) => [...table.values()]));
  // The hosted service is out of reach: its settings are stored all the same.
  const remotes = { ...bucket.remotes, vantry: VantryAdapter };
  const start = (shell) => device({ databases, remotes, fetch: offline, box: new SecretBox({ open: databases.open, shell }) });

  // Saved by a build that sealed it in the page: a desktop build reads it, and moves it when saving again.
  const web = await start(null);
  await web.sync.configure(web.me, SETTINGS);
  const id = web.me.id;
  const a = await start(ring);
  a.note('after the update');
  assert.deepEqual(await a.sync.syncNow(a.me), { pulled: false, pushed: true });
  assert.equal(ring.kept.size, 0);
  await a.sync.configure(a.me, { ...SETTINGS, encryption: 'store', passphrase: 'pass words' });
  assert.deepEqual(a.sync.settings(a.me).secretAccessKey, { sealed: 1, kept: `secretAccessKey.${id}` });
  assert.ok(ring.kept.get(`secretAccessKey.${id}`) === SETTINGS.secretAccessKey && ring.kept.get(`passphrase.${id}`) === 'pass words');
  assert.ok(!inPage().includes(SETTINGS.secretAccessKey) && !inPage().includes('pass words'), 'nothing in the page holds them');

  // A restart reaches the bucket with them; disconnecting removes both.
  const again = await start(ring);
  again.note('after the restart');
  assert.deepEqual(await again.sync.syncNow(again.me), { pulled: false, pushed: true });
  assert.deepEqual((await again.sync.openSettings(again.me)).secretAccessKey, SETTINGS.secretAccessKey);
  await again.sync.disconnect(again.me);
  assert.deepEqual([...ring.kept.keys()], []);

  // Settings that stop naming a secret (a bucket given up for an account) remove it.
  await again.sync.configure(again.me, SETTINGS).catch(() => {}); // the bucket's copy is encrypted
  assert.ok(ring.kept.has(`secretAccessKey.${id}`));
  await again.sync.configure(again.me, { provider: 'vantry', email: 'r@example.org', accountId: 'acc', token: 'tok' }).catch(() => {});
  assert.deepEqual([...ring.kept.keys()], [`token.${id}`]);
  assert.deepEqual(again.sync.settings(again.me).token, { sealed: 1, kept: `token.${id}` });

  // An untouched identity dropped for one the device takes over takes its secrets along.
  const fresh = await device({ remotes, fetch: offline, box: new SecretBox({ open: memoryDatabases().open, shell: ring }) });
  await fresh.sync.configure(fresh.me, { provider: 'vantry', email: 'r@example.org', accountId: 'acc', token: 'tok' }).catch(() => {});
  assert.ok(ring.kept.has(`token.${fresh.me.id}`));
  fresh.state.createDB('taken-over', {});
  await fresh.sync.dropUntouched('taken-over');
  assert.deepEqual(fresh.state.ids(), ['taken-over']);
  assert.deepEqual([...ring.kept.keys()], [`token.${id}`]);
});
