// The storage page against a real S3 server (SeaweedFS on 127.0.0.1), with
// two or more Chromium profiles as devices of one reader: saving the form,
// a setup link made on the page and opened on a fresh device, the unlock
// dialog on an encrypted bucket, notes written offline on both devices,
// and Disconnect. Everything a reader does goes through the page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startFaultProxy } from './fault-proxy.js';
import { audit, inApp, openBrowser, waitForBoot } from './harness.js';
import { startS3 } from './s3-server.js';

const STORAGE = '#/kjv/john/1?settings=storage';
const KEY = '/pair/tovanelbooks.log';

let server;
const browsers = [];
before(async () => { server = await startS3(); });
after(async () => {
  for (const b of browsers) await b.close();
  await server?.stop();
});

// A device: a browser of its own (a fresh profile) on the storage page.
async function device(path = STORAGE, { boot = true } = {}) {
  const browser = await openBrowser({ viewport: { width: 1000, height: 900 } });
  browsers.push(browser);
  const page = await browser.newPage(path);
  if (boot) await waitForBoot(page);
  return { browser, page };
}

const storage = (page) => page.locator('.own-storage');
const statusLine = (page) => storage(page).locator('.sync-line');

async function fill(page, { encryption = 'none', passphrase, ...fields }) {
  const labels = {
    bucket: 'Bucket', region: 'Region', accessKeyId: 'Access key ID', secretAccessKey: 'Secret access key',
    key: 'Key (optional)', endpoint: 'Endpoint (optional)',
  };
  for (const [field, label] of Object.entries(labels)) await storage(page).getByLabel(label, { exact: true }).fill(fields[field] ?? '');
  await storage(page).getByLabel('Encryption').selectOption(encryption);
  if (passphrase !== undefined) await storage(page).getByLabel('Passphrase', { exact: true }).fill(passphrase);
}

async function save(page) {
  await storage(page).getByRole('button', { name: 'Save' }).click();
  await page.waitForFunction(() => !document.querySelector('.own-storage .storage-acts .btn-primary')?.disabled);
}

const saved = (page) => storage(page).getByText('Saved and synced.').waitFor();
const idle = (page) => page.waitForFunction(() => document.querySelector('.own-storage .sync-dot')?.classList.contains('idle'));

// The identity read, its log as the bucket would hold it, and its settings.
const me = (page) => inApp(page, ({ me }) => me.id);
const fileOf = (page) => inApp(page, ({ queries, me }) => queries.eventsToFile(me));
const settingsOf = (page) => inApp(page, ({ sync, me }) => sync.settings(me));
const bodies = (page) => inApp(page, ({ queries, me }) => queries.notesForChapter(me, 'john.1').map((n) => n.body).sort());
// Whether any IndexedDB database or the local storage of the page holds `text`.
const storedAnywhere = (page, text) => page.evaluate(async (text) => {
  const dumps = [JSON.stringify({ ...localStorage })];
  for (const { name } of await indexedDB.databases()) {
    const db = await new Promise((resolve, reject) => {
      const open = indexedDB.open(name);
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    for (const store of db.objectStoreNames) {
      const rows = await new Promise((resolve) => {
        const all = db.transaction(store).objectStore(store).getAll();
        all.onsuccess = () => resolve(all.result);
      });
      dumps.push(JSON.stringify(rows));
    }
    db.close();
  }
  return dumps.some((dump) => dump.includes(text));
}, text);
const note = (page, body) => inApp(page, ({ commands, me }, body) => { commands.addNote(me, { ref: 'john.1.1', body }); }, body);

describe('a reader with two devices on one encrypted bucket', () => {
  let a;
  let b;
  let link;
  const bucket = () => ({ ...server.settings, key: KEY });

  test('Save configures the bucket and syncs; the status line says so', async () => {
    a = await device();
    assert.equal(await statusLine(a.page).textContent(), 'Sync is off. Your notes are only on this device.');
    await note(a.page, 'from A');
    await fill(a.page, { ...bucket(), encryption: 'ask', passphrase: 'correct horse' });
    await storage(a.page).getByRole('button', { name: 'Save' }).click();
    await saved(a.page);
    assert.equal(await statusLine(a.page).textContent(), 'In sync. Last synced just now.');
    assert.equal(await storage(a.page).getByLabel('Passphrase', { exact: true }).inputValue(), '');
    assert.equal(await storage(a.page).getByLabel('Passphrase', { exact: true }).getAttribute('placeholder'),
      'Leave blank to keep the current one');
    const object = await server.object(KEY);
    assert.match(object.text, /^fa2:/);
    assert.doesNotMatch(object.text, /from A/);
    // The secret key is kept sealed: no database or storage of the page holds it in the clear.
    const { secretAccessKey, ...kept } = await settingsOf(a.page);
    const { secretAccessKey: secret, ...given } = bucket();
    assert.deepEqual(kept, { ...given, encryption: 'ask' });
    assert.equal(secretAccessKey.sealed, 1);
    assert.equal(await storedAnywhere(a.page, secret), false);
    assert.equal(await storedAnywhere(a.page, given.accessKeyId), true, 'the search reads what the page stores');
    await audit(a.page, 'the storage page, saved');
  });

  test('the setup link shows in a copy field; copying selects it where the clipboard is closed', async () => {
    await storage(a.page).getByRole('button', { name: 'Show setup link' }).click();
    const field = storage(a.page).getByRole('textbox', { name: 'Setup link' });
    link = await field.inputValue();
    assert.match(link, /#setup=[A-Za-z0-9_-]+$/);
    assert.equal(await storage(a.page).getByRole('button', { name: 'Show setup link' }).count(), 0);
    // No clipboard: the text is selected for the reader.
    await a.page.evaluate(() => {
      window.platformClipboard = Object.getOwnPropertyDescriptor(Navigator.prototype, 'clipboard');
      Object.defineProperty(Navigator.prototype, 'clipboard', { get: () => undefined, configurable: true });
    });
    await storage(a.page).getByRole('button', { name: 'Copy link' }).click();
    assert.deepEqual(await field.evaluate((el) => [el.selectionStart, el.selectionEnd, document.activeElement === el]),
      [0, link.length, true]);
    assert.equal(await storage(a.page).getByRole('button', { name: 'Copied' }).count(), 0);
    await a.page.evaluate(() => Object.defineProperty(Navigator.prototype, 'clipboard', window.platformClipboard));
    await a.browser.context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await storage(a.page).getByRole('button', { name: 'Copy link' }).click();
    await storage(a.page).getByRole('button', { name: 'Copied' }).waitFor();
    assert.equal(await a.page.evaluate(() => navigator.clipboard.readText()), link);
  });

  test("a fresh device opening the link joins the first device's identity once the reader confirms", async () => {
    b = await device(`#${link.split('#')[1]}`, { boot: false });
    const ask = b.page.getByRole('dialog', { name: 'Set up sync' });
    await ask.waitFor();
    assert.ok(await ask.getByText(`the bucket ${server.bucket} at ${server.endpoint}`, { exact: false }).isVisible());
    await ask.getByRole('button', { name: 'Set up sync' }).click();
    await waitForBoot(b.page);
    assert.equal(await me(b.page), await me(a.page));
    assert.deepEqual(await bodies(b.page), ['from A']);
    assert.equal((await inApp(b.page, ({ queries }) => queries.allIdentities())).length, 1);
    assert.equal((await settingsOf(b.page)).encryption, 'ask');
  });

  test('after a restart the device asks through the unlock dialog; a wrong passphrase writes nothing', async () => {
    await note(b.page, 'from B');
    const before = await server.object(KEY);
    await b.page.goto(`${b.browser.url}${STORAGE}`);
    await b.page.reload();
    const unlock = b.page.getByRole('dialog', { name: 'Unlock sync' });
    await unlock.waitFor();
    await unlock.getByLabel('Passphrase').fill('wrong horse');
    await unlock.getByRole('button', { name: 'Unlock' }).click();
    await waitForBoot(b.page);
    await b.page.waitForFunction(() => document.querySelector('.own-storage .sync-dot')?.classList.contains('error'));
    assert.match(await statusLine(b.page).textContent(), /^Sync failed\./);
    assert.equal(await storage(b.page).getByRole('alert').textContent(),
      'Could not read the copy already there: Could not decrypt with that password.');
    assert.deepEqual(await server.object(KEY), before);
    // The wrong passphrase is not kept: Sync now asks again.
    await storage(b.page).getByRole('button', { name: 'Sync now' }).click();
    await unlock.getByLabel('Passphrase').fill('correct horse');
    await unlock.getByRole('button', { name: 'Unlock' }).click();
    await idle(b.page);
    assert.notEqual((await server.object(KEY)).etag, before.etag);
  });

  // Both devices go offline, each writes a note, and they come back one
  // after the other: the first one back syncs, the second one merges and
  // writes, and the first one's next sync (Sync now) reads the union.
  for (const order of ['A then B', 'B then A']) {
    test(`notes written offline on both devices converge, ${order}`, async () => {
      const [first, second] = order === 'A then B' ? [a, b] : [b, a];
      for (const d of [a, b]) await d.browser.context.setOffline(true);
      await note(a.page, `A offline, ${order}`);
      await note(b.page, `B offline, ${order}`);
      // Each device tried to sync its note and could not.
      for (const d of [a, b]) await d.page.waitForFunction(() => document.querySelector('.own-storage .sync-dot')?.classList.contains('error'));
      for (const d of [first, second]) {
        await d.browser.context.setOffline(false);
        await idle(d.page);
      }
      await storage(first.page).getByRole('button', { name: 'Sync now' }).click();
      await first.page.waitForFunction(() => document.querySelector('.own-storage .sync-dot')?.classList.contains('syncing')
        || document.querySelector('.own-storage .sync-dot')?.classList.contains('idle'));
      await idle(first.page);
      await first.page.waitForFunction(async (count) => {
        const { queries, reading } = await import('./src/main.js');
        return queries.notesForChapter({ id: reading.value }, 'john.1').length === count;
      }, (await bodies(second.page)).length);
      assert.deepEqual(await bodies(a.page), await bodies(b.page));
      assert.equal(await fileOf(a.page), await fileOf(b.page));
      for (const body of [`A offline, ${order}`, `B offline, ${order}`]) assert.ok((await bodies(a.page)).includes(body), body);
    });
  }

  test('the page as a reader sees it: in sync, syncing and failed', async () => {
    const shots = process.env.SHOTS ?? '/tmp';
    const flight = (record) => inApp(a.page, ({ sync, me }, record) => {
      sync.flights.value = record ? { ...sync.flights.peek(), [me.id]: record } : {};
    }, record);
    for (const [width, height] of [[390, 844], [1440, 900]]) {
      await a.page.setViewportSize({ width, height });
      for (const scheme of ['light', 'dark']) {
        await a.page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
        await flight(null);
        for (const end of ['top', 'bottom']) {
          await storage(a.page).evaluate((el, end) => (end === 'top' ? el : el.lastElementChild)
            .scrollIntoView({ block: end === 'top' ? 'start' : 'end' }), end);
          await a.page.screenshot({ path: `${shots}/storage-${end}-${width}-${scheme}.png` });
        }
        await flight({ syncing: true, error: '', reason: '' });
        await statusLine(a.page).screenshot({ path: `${shots}/status-syncing-${width}-${scheme}.png` });
        await flight({ syncing: false, error: 'Could not read the copy already there: 403 AccessDenied', reason: '' });
        await storage(a.page).locator('.sync-status').screenshot({ path: `${shots}/status-error-${width}-${scheme}.png` });
      }
    }
    await flight(null);
    await a.page.setViewportSize({ width: 1000, height: 900 });
  });

  test('Disconnect asks first, then leaves the notes on the device and in the bucket', async () => {
    const object = await server.object(KEY);
    const held = await bodies(a.page);
    await storage(a.page).getByRole('button', { name: 'Disconnect' }).click();
    const confirm = a.page.getByRole('group', { name: 'Disconnect this device? Your notes stay on this device and in the bucket.' });
    await confirm.getByRole('button', { name: 'Keep' }).click();
    assert.ok(await settingsOf(a.page));
    await storage(a.page).getByRole('button', { name: 'Disconnect' }).click();
    await confirm.getByRole('button', { name: 'Confirm disconnect' }).click();
    await a.page.waitForFunction(() => document.querySelector('.own-storage .sync-dot')?.classList.contains('off'));
    assert.equal(await statusLine(a.page).textContent(), 'Sync is off. Your notes are only on this device.');
    assert.equal(await settingsOf(a.page), null);
    assert.deepEqual(await bodies(a.page), held);
    assert.deepEqual(await server.object(KEY), object);
    for (const gone of ['Sync now', 'Disconnect', 'Show setup link']) {
      assert.equal(await storage(a.page).getByRole('button', { name: gone }).count(), 0, gone);
    }
    // A note written now stays here.
    await note(a.page, 'after disconnect');
    await storage(a.page).getByRole('button', { name: 'Save' }).waitFor();
    assert.deepEqual(await server.object(KEY), object);
  });
});

describe('the storage form', () => {
  let proxy;
  before(async () => { proxy = await startFaultProxy(server); });
  after(async () => { await proxy?.stop(); });

  // The default endpoint is Amazon's: this device's requests to it are
  // carried to the test's server (path style, signed again by the proxy),
  // and the addresses it asked for are kept.
  async function onDefaultEndpoint(context) {
    const asked = [];
    const allow = {
      'access-control-allow-origin': '*',
      'access-control-allow-methods': 'GET, PUT',
      'access-control-allow-headers': 'authorization, content-type, if-match, if-none-match, x-amz-content-sha256, x-amz-date',
      'access-control-expose-headers': 'ETag',
    };
    await context.route(/^https:\/\/[^/]*s3\.amazonaws\.com\//, async (route) => {
      const request = route.request();
      if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: allow });
      asked.push(`${request.method()} ${request.url()}`);
      const url = new URL(request.url());
      const bucket = url.hostname.slice(0, -'.s3.amazonaws.com'.length);
      const headers = {};
      for (const [name, value] of Object.entries(await request.allHeaders())) {
        if (['if-match', 'if-none-match', 'content-type'].includes(name)) headers[name] = value;
      }
      const answer = await fetch(`${proxy.endpoint}/${bucket}${url.pathname}`, {
        method: request.method(), headers, body: request.method() === 'PUT' ? request.postDataBuffer() : undefined,
      });
      const etag = answer.headers.get('etag');
      await route.fulfill({
        status: answer.status, headers: { ...allow, ...(etag ? { etag } : {}) },
        body: answer.status === 304 ? undefined : Buffer.from(await answer.arrayBuffer()),
      });
    });
    return asked;
  }

  test('blank key and endpoint are stored as neither, and the bucket is reached at the defaults', async () => {
    const c = await device();
    const asked = await onDefaultEndpoint(c.browser.context);
    const { endpoint, ...keys } = server.settings;
    await fill(c.page, { ...keys, key: '  ', endpoint: '' });
    await save(c.page);
    await saved(c.page);
    const stored = await settingsOf(c.page);
    assert.equal('key' in stored, false);
    assert.equal('endpoint' in stored, false);
    const address = `https://${server.bucket}.s3.amazonaws.com/identities/tovanelbooks.log`;
    assert.deepEqual(asked, [`GET ${address}`, `PUT ${address}`]);
    assert.equal((await server.object('/identities/tovanelbooks.log')).text, await fileOf(c.page));
    // The form opens again from the stored settings, blank where they were.
    await c.page.reload();
    await waitForBoot(c.page);
    assert.equal(await storage(c.page).getByLabel('Key (optional)').inputValue(), '');
    assert.equal(await storage(c.page).getByLabel('Endpoint (optional)').inputValue(), '');
    assert.equal(await storage(c.page).getByLabel('Bucket', { exact: true }).inputValue(), server.bucket);
    await c.page.waitForFunction((secret) => document.querySelector('.own-storage input[name=secretAccessKey]').value === secret,
      server.settings.secretAccessKey);
  });

  test('saving encrypted settings again with the passphrase blank keeps the stored one', async () => {
    const d = await device();
    const settings = { ...server.settings, key: '/kept/tovanelbooks.log' };
    await fill(d.page, { ...settings, encryption: 'store', passphrase: 'stored words' });
    await save(d.page);
    await saved(d.page);
    // After a restart the form holds no passphrase, and saving keeps the one stored.
    await d.page.reload();
    await waitForBoot(d.page);
    await idle(d.page);
    const field = storage(d.page).getByLabel('Passphrase', { exact: true });
    assert.equal(await field.inputValue(), '');
    assert.equal(await field.getAttribute('placeholder'), 'Leave blank to keep the current one');
    await note(d.page, 'kept');
    await save(d.page);
    await saved(d.page);
    assert.equal(await inApp(d.page, async ({ keychain, me }) => keychain.box.open(await keychain.store.getItem(me.id))), 'stored words');
    assert.equal(await storedAnywhere(d.page, 'stored words'), false);
    const text = (await server.object(settings.key)).text;
    assert.equal(await inApp(d.page, async (_, text) => (await import('./src/queries/crypt.js')).decrypt('stored words')(text), text),
      await fileOf(d.page));
  });

  test('a failure shows once, in the form; settings that passed validation stay saved', async () => {
    const e = await device();
    // No passphrase held: nothing is saved.
    await fill(e.page, { ...server.settings, key: '/refused/tovanelbooks.log', encryption: 'store' });
    await save(e.page);
    assert.equal(await storage(e.page).getByRole('alert').textContent(), 'A passphrase is required to encrypt.');
    assert.equal(await settingsOf(e.page), null);
    // A secret the bucket refuses: the first sync fails, said once.
    await fill(e.page, { ...server.settings, secretAccessKey: 'not the secret', key: '/refused/tovanelbooks.log' });
    await save(e.page);
    await e.page.waitForFunction(() => document.querySelector('.own-storage .sync-dot')?.classList.contains('error'));
    const alerts = await storage(e.page).getByRole('alert').allTextContents();
    assert.equal(alerts.length, 1);
    assert.match(alerts[0], /^Could not read the copy already there: 403 /);
    assert.equal(await storage(e.page).getByText('Saved and synced.').count(), 0);
    assert.equal(await inApp(e.page, async ({ sync, me }) => (await sync.openSettings(me)).secretAccessKey), 'not the secret');
    assert.equal(await storage(e.page).getByRole('button', { name: 'Disconnect' }).count(), 1);
    assert.equal(await server.object('/refused/tovanelbooks.log'), null);
    await audit(e.page, 'the storage page with a failure');
  });

  test('a device signed in to an account is not offered the form', async () => {
    const f = await device();
    await inApp(f.page, ({ state, me }) => state.updateConfig(me.id, {
      sync: { provider: 'vantry', baseUrl: 'http://127.0.0.1:9', email: 'a@example.com', accountId: 'acct', token: 't', encryption: 'none' },
    }));
    await f.page.getByText('This device syncs through your account. Sign out under Sync to use your own storage.').waitFor();
    assert.equal(await f.page.getByLabel('Bucket', { exact: true }).count(), 0);
  });
});
