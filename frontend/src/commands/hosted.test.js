// Joining devices through the hosted account, on the real sync service on
// 127.0.0.1 with a real SMTP server catching its mail: signing in, taking
// an account's identity over, the closed account, deleting the account.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  operator, signIn as accountWithoutLog, sqliteStore, startMail, startService,
} from '../../../service/tests/harness.js';
import { SETTINGS, device, memoryBucket, memoryDatabases } from '../../e2e/sync-devices.js';
import { isSealed, SecretBox } from '../adapters/secret-box.js';
import { SAYS } from '../adapters/addons/vantry.js';
import { DEFAULT_ADDON } from './seed.js';
import { NO_IDENTITY, ON_A_BUCKET, SIGNED_OUT } from './sync.js';

let mail;
let store;
let service;
before(async () => {
  mail = await startMail();
  store = await sqliteStore();
  service = await startService({ store, mail });
});
after(async () => {
  await service?.stop();
  await mail?.stop();
  await store?.remove();
});

let unique = 0;
const address = () => `reader${++unique}@example.org`;

// A device whose requests to the service are written down as
// "METHOD path condition", keeping its secrets sealed as the web app does.
async function recorded({ databases = memoryDatabases(), ...options } = {}) {
  const requests = [];
  const fetch = (url, init = {}) => {
    const h = init.headers ?? {};
    const condition = h['if-match'] ? ` if-match` : h['if-none-match'] ? ` if-none-match ${h['if-none-match'] === '*' ? '*' : 'tag'}` : '';
    requests.push(`${init.method ?? 'GET'} ${new URL(url).pathname}${condition}`);
    return globalThis.fetch(url, init);
  };
  const d = await device({ ...options, databases, fetch, box: new SecretBox({ open: databases.open }) });
  d.requests = requests;
  d.adopted = [];
  d.sync.onAdopt = (who) => { d.adopted.push(who.id); d.me = who; };
  return d;
}

// Signs `d` in to the account of `email` with the code the service mailed.
async function signIn(d, email) {
  await d.sync.sendCode(email, service.url);
  const { code } = await mail.take(email);
  d.me = await d.sync.signIn(d.me, { email, code, device: 'Test device', baseUrl: service.url });
  return d.me;
}

const writes = (d) => d.requests.filter((r) => r.startsWith('PUT'));

test('the first device makes its own identity the account\'s; a second one takes it over, carrying its notes', async () => {
  const email = address();
  const a = await recorded();
  const aId = a.me.id;
  a.note('from a');
  assert.equal((await signIn(a, email)).id, aId, 'an empty account takes the device\'s identity');
  assert.deepEqual(writes(a), ['PUT /v1/log if-none-match *']);
  assert.equal(a.sync.status(a.me).state, 'idle');
  const settings = a.sync.settings(a.me);
  assert.equal(settings.provider, 'vantry');
  assert.equal(settings.email, email);
  assert.match(settings.accountId, /^[0-9a-f]{32}$/);
  assert.equal(settings.baseUrl, service.url);
  assert.ok(isSealed(settings.token), 'the token is kept sealed');

  const b = await recorded();
  const bId = b.me.id;
  b.note('written on b before signing in');
  const reading = await signIn(b, email);
  assert.equal(reading.id, aId, 'b reads the account\'s identity');
  assert.deepEqual(b.bodies(), ['from a', 'written on b before signing in']);
  assert.equal(b.queries.notesForChapter(b.me, 'john.1').every((n) => n.storyId === b.queries.defaultStory(b.me).id), true,
    'carried notes land in the account\'s default study');
  assert.ok(!b.state.ids().includes(bId), 'the first-start identity held nothing else and is gone');

  await a.sync.syncNow(a.me);
  assert.deepEqual(a.bodies(), ['from a', 'written on b before signing in'], 'a finds b\'s note at its next pull');

  // Signing out and in again keeps the identity and imports nothing.
  const events = b.state.findAllEvents(b.me.id).length;
  await b.sync.disconnect(b.me);
  assert.equal(b.sync.settings(b.me), null);
  assert.equal((await signIn(b, email)).id, aId);
  assert.equal(b.state.findAllEvents(b.me.id).length, events);
  assert.deepEqual(b.adopted, [], 'a sign-in answers its identity; only a later takeover is announced');
});

test('an identity the reader used elsewhere is kept, and a takeover run again carries nothing twice', async () => {
  const email = address();
  const a = await recorded();
  await signIn(a, email);
  const b = await recorded();
  const bId = b.me.id;
  b.note('mine');
  b.commands.installAddon(b.me, { ...DEFAULT_ADDON.manifest, id: 'asv-test' }, DEFAULT_ADDON.url);
  await signIn(b, email);
  assert.ok(b.state.ids().includes(bId), 'an identity with a translation of its own stays');
  assert.deepEqual(b.bodies(), ['mine']);
  const events = b.state.findAllEvents(b.me.id).length;
  await b.sync.disconnect(b.me);
  const again = await recorded({ databases: b.databases });
  again.me = again.queries.allIdentities().find((i) => i.id === bId);
  await signIn(again, email);
  assert.equal(again.state.findAllEvents(again.me.id).length, events);
});

test('a wrong code, no identity, or a device on a bucket: nothing is stored', async () => {
  const email = address();
  const a = await recorded();
  await a.sync.sendCode(email, service.url);
  const { code } = await mail.take(email);
  const wrong = code === '000000' ? '111111' : '000000';
  await assert.rejects(a.sync.signIn(a.me, { email, code: wrong, device: 'Test', baseUrl: service.url }),
    { message: SAYS.bad_code, reason: 'bad_code' });
  assert.equal(a.sync.settings(a.me), null);
  await assert.rejects(a.sync.signIn(null, { email, code, device: 'Test', baseUrl: service.url }), { message: NO_IDENTITY });

  const bucket = memoryBucket();
  const b = await recorded({ remotes: { ...bucket.remotes } });
  await b.sync.configure(b.me, SETTINGS);
  await assert.rejects(b.sync.signIn(b.me, { email, code, device: 'Test', baseUrl: service.url }), { message: ON_A_BUCKET });
  assert.equal(b.sync.settings(b.me).bucket, SETTINGS.bucket);
  assert.deepEqual(b.requests, [], 'the code was never spent');
});

test('a closed account signs in and waits without writing; reopened, the retry takes the account over', async () => {
  const email = address();
  const a = await recorded();
  const aId = a.me.id;
  a.note('from a');
  await signIn(a, email);
  assert.equal((await operator(['close', email, '--db', store.file])).code, 0);

  await assert.rejects(a.sync.syncNow(a.me), { message: SAYS.account_cancelled, reason: 'account_cancelled' });
  const stopped = a.sync.status(a.me);
  assert.deepEqual([stopped.state, stopped.error, stopped.reason], ['error', SAYS.account_cancelled, 'account_cancelled']);

  const b = await recorded();
  const bId = b.me.id;
  const databases = b.databases;
  assert.equal((await signIn(b, email)).id, bId, 'signed in, still reading its own identity');
  assert.equal(b.sync.settings(b.me).pending, 'account_cancelled');
  assert.deepEqual(b.sync.status(b.me), { state: 'off', lastSyncedAt: null, error: '', reason: 'account_cancelled' });
  await assert.rejects(b.sync.syncNow(b.me), { reason: 'account_cancelled' });
  b.note('written while closed');
  await assert.rejects(b.sync.syncNow(b.me), { reason: 'account_cancelled' });
  assert.deepEqual(writes(b), [], 'nothing is written while the account is closed');
  assert.equal(b.sync.status(b.me).state, 'off');

  assert.equal((await operator(['reopen', email, '--db', store.file])).code, 0);
  const waiting = b.me;
  assert.deepEqual(await b.sync.syncNow(waiting), { pulled: true, pushed: false }, 'the retry settles: it never waits on itself');
  assert.deepEqual(b.adopted, [aId], 'the device reads the account\'s identity from now on');
  assert.equal(b.sync.settings(b.me).pending, undefined);
  assert.equal(b.sync.settings(b.me).email, email);
  assert.ok(!b.state.ids().includes(bId), 'the waiting identity held only its first start and a carried note');
  assert.deepEqual(b.bodies(), ['from a', 'written while closed']);
  assert.deepEqual(writes(b), ['PUT /v1/log if-match']);
  const restarted = await device({ databases });
  assert.deepEqual(restarted.queries.allIdentities().map((i) => i.id), [aId], 'no ghost of the dropped identity');

  await a.sync.syncNow(a.me);
  assert.deepEqual(a.bodies(), ['from a', 'written while closed']);
});

test('a first device that signed in to a closed, empty account writes its log once the account reopens', async () => {
  const email = address();
  await accountWithoutLog(service.url, mail, email);
  await operator(['close', email, '--db', store.file]);
  const first = await recorded();
  const id = first.me.id;
  first.note('mine');
  await signIn(first, email);
  assert.equal(first.sync.settings(first.me).pending, 'account_cancelled');
  await operator(['reopen', email, '--db', store.file]);
  assert.deepEqual(await first.sync.syncNow(first.me), { pulled: false, pushed: true });
  assert.equal(first.me.id, id);
  assert.deepEqual(first.adopted, []);
  assert.equal(first.sync.settings(first.me).pending, undefined);
  assert.deepEqual(writes(first), ['PUT /v1/log if-none-match *']);
  assert.equal(first.sync.status(first.me).state, 'idle');
});

test('deleting the account signs this device out and every other device at its next sync', async () => {
  const email = address();
  const a = await recorded();
  await signIn(a, email);
  const b = await recorded();
  await signIn(b, email);
  a.note('kept here');
  await a.sync.deleteAccount(a.me);
  assert.equal(a.sync.settings(a.me), null);
  assert.deepEqual(a.bodies(), ['kept here'], 'the notes stay on the device');
  assert.equal(a.sync.status(a.me).state, 'off');

  await assert.rejects(b.sync.syncNow(b.me), { message: SIGNED_OUT });
  assert.equal(b.sync.settings(b.me), null);
  assert.equal(b.sync.status(b.me).error, SIGNED_OUT);

  // A token the service no longer knows deletes nothing, and signs out.
  const c = await recorded();
  await signIn(c, address());
  await c.state.updateConfig(c.me.id, { sync: { ...c.sync.settings(c.me), token: 'not-a-token' } });
  await assert.rejects(c.sync.deleteAccount(c.me), { message: SAYS.unauthorized });
  assert.equal(c.sync.settings(c.me), null);
});
