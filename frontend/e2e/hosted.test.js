// Two devices on one hosted account, as two Chromium profiles: the real
// sync service on 127.0.0.1 (SQLite), a real SMTP server catching its mail,
// and each page built with the service's address (the build setting
// VANTRY_URL) and the app address the mail links to.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { after, before, test } from 'node:test';

import {
  operator, signIn as accountWithoutLog, sqliteStore, startMail, startService,
} from '../../service/tests/harness.js';
import { audit, inApp, openBrowser, waitForBoot } from './harness.js';

const SHOTS = process.env.SHOTS ?? '/tmp/hosted-shots';
const EMAIL = 'reader@example.org';
const CLOSED = 'This account is closed, so syncing has stopped.';
const SIGNED_OUT = 'This device was signed out. Sign in again to keep syncing.';

let mail;
let store;
let service;
let a;
let b;
// Every write of the log a page sent, by device.
const puts = { a: [], b: [] };

before(async () => {
  await mkdir(SHOTS, { recursive: true });
  mail = await startMail();
  store = await sqliteStore();
  a = await openBrowser({ viewport: { width: 1280, height: 900 } });
  b = await openBrowser({ viewport: { width: 390, height: 844 } });
  const origin = (url) => new URL(url).origin;
  service = await startService({
    store, mail, args: ['--app-url', b.url, '--origin', origin(a.url), '--origin', origin(b.url)],
  });
  for (const [name, device] of [['a', a], ['b', b]]) {
    // The page as built with the service's address and its own.
    await device.context.route('**/src/wasm/build-settings.js', async (route) => {
      const built = await (await route.fetch()).text();
      await route.fulfill({
        contentType: 'text/javascript',
        body: built.replace(/APP_URL = .*;/, `APP_URL = '${device.url}';`).replace(/VANTRY_URL = .*;/, `VANTRY_URL = '${service.url}';`),
      });
    });
    device.context.on('request', (request) => {
      if (request.method() === 'PUT' && request.url().startsWith(service.url)) puts[name].push(request.url());
    });
  }
});

after(async () => {
  await a?.close();
  await b?.close();
  await service?.stop();
  await mail?.stop();
  await store?.remove();
});

const bodies = (page) => inApp(page, ({ queries, me }) => queries.notesForChapter(me, 'john.1').map((n) => n.body).sort());
const note = (page, body) => inApp(page, ({ commands, me }, text) => { commands.addNote(me, { ref: 'john.1.1', body: text }); }, body);
const section = (page) => page.locator('.sync-section');

// Screenshots of the page as it stands at phone and desktop sizes, light
// and dark; the page goes back to its own size and scheme after.
async function shots(page, name) {
  const size = page.viewportSize();
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    for (const [width, height] of [[390, 844], [1440, 900]]) {
      await page.setViewportSize({ width, height });
      await page.screenshot({ path: `${SHOTS}/hosted-${name}-${width}-${scheme}.png` });
    }
  }
  await page.emulateMedia({ colorScheme: null });
  await page.setViewportSize(size);
}

async function openSync(device) {
  const page = await device.newPage('#/settings');
  await waitForBoot(page);
  await section(page).waitFor();
  return page;
}

// Waits until `done` answers true, checking every 100 ms.
async function waitFor(done) {
  while (!done()) await new Promise((resolve) => setTimeout(resolve, 100));
}

// Waits until the page's sync has pulled `expected` notes.
async function until(page, expected) {
  await page.waitForFunction(async (want) => {
    const services = await import('./src/main.js');
    const me = services.queries.allIdentities().find((i) => i.id === services.reading.value);
    const got = services.queries.notesForChapter(me, 'john.1').map((n) => n.body).sort();
    return JSON.stringify(got) === JSON.stringify(want);
  }, [...expected].sort(), { timeout: 20000, polling: 250 });
}

test('two devices join one account, by the mailed code and by the mailed link', async () => {
  const pageA = await openSync(a);
  await note(pageA, 'from a');
  const sync = section(pageA);
  await sync.getByText('Sync is off. Your notes are only on this device.').waitFor();
  await shots(pageA, 'signed-out');
  await sync.getByLabel('Email').fill(EMAIL);
  await sync.getByRole('button', { name: 'Send code' }).click();
  await mail.take(EMAIL);
  await sync.getByText(`We sent a six digit code to ${EMAIL}. Type it in below.`).waitFor();
  assert.equal(await sync.getByLabel('Email').isEditable(), false);
  await sync.getByRole('button', { name: 'Use a different email' }).click();
  assert.equal(await sync.getByLabel('Email').isEditable(), true);
  assert.equal(await sync.getByLabel('Email').inputValue(), EMAIL, 'the address stays');
  assert.equal(await sync.getByLabel('Code').count(), 0);
  await sync.getByRole('button', { name: 'Send code' }).click();
  await mail.take(EMAIL);
  await sync.getByRole('button', { name: 'Send another code' }).click();
  const first = await mail.take(EMAIL);
  await shots(pageA, 'code-sent');
  await audit(pageA, 'code sent');
  await sync.getByLabel('Code').fill(first.code);
  await sync.getByRole('button', { name: 'Sign in' }).click();
  const welcome = pageA.getByRole('dialog', { name: 'Signed in' });
  await welcome.getByText("You're signed in.").waitFor();
  await welcome.getByText('Your notes are syncing.').waitFor();
  assert.equal(await pageA.evaluate(() => document.activeElement.textContent), 'Done');
  await pageA.keyboard.press('Escape');
  await welcome.waitFor({ state: 'detached' });
  await pageA.waitForFunction(() => document.activeElement?.textContent === 'Sync now');
  assert.equal(await pageA.getByRole('dialog', { name: 'Settings' }).count(), 1, 'Escape closed only the dialog on top');
  await sync.getByText(`Signed in as ${EMAIL}.`).waitFor();
  await sync.getByText(/^In sync\. Last synced just now\./).waitFor();
  await audit(pageA, 'signed in');
  await shots(pageA, 'signed-in');

  // B has notes of its own from its first start, then follows the link.
  const pageB = await openSync(b);
  await note(pageB, 'b before signing in');
  const firstStart = await inApp(pageB, ({ me }) => me.id);
  await section(pageB).getByLabel('Email').fill(EMAIL);
  await section(pageB).getByRole('button', { name: 'Send code' }).click();
  const second = await mail.take(EMAIL);
  assert.ok(second.link.startsWith(`${b.url}#signin=${second.code}&email=`), second.link);
  await pageB.goto(second.link);
  await waitForBoot(pageB);
  const syncB = section(pageB);
  await syncB.getByText(`We sent a six digit code to ${EMAIL}. Type it in below.`).waitFor();
  assert.equal(await syncB.getByLabel('Code').inputValue(), second.code, 'the link fills the code');
  assert.deepEqual(puts.b, [], 'and signs in only when the reader presses Sign in');
  await syncB.getByRole('button', { name: 'Sign in' }).click();
  await pageB.getByRole('dialog', { name: 'Signed in' }).getByRole('button', { name: 'Done' }).click();
  await until(pageB, ['from a', 'b before signing in']);
  assert.notEqual(await inApp(pageB, ({ me }) => me.id), firstStart, 'B reads the account\'s identity');
  assert.equal(await inApp(pageB, ({ state }, id) => state.ids().includes(id), firstStart), false,
    'its first start is gone, its note carried into the account');

  const written = puts.b.length;
  await note(pageB, 'from b');
  await until(pageB, ['from a', 'b before signing in', 'from b']);
  await waitFor(() => puts.b.length > written);
  await pageB.waitForFunction(() => document.querySelector('.sync-line')?.textContent.startsWith('In sync.'));
  await pageA.evaluate(() => window.dispatchEvent(new Event('focus')));
  await until(pageA, ['from a', 'b before signing in', 'from b']);
});

test('closing the account stops both devices without a write; reopening resumes', async () => {
  const pageA = await openSync(a);
  const pageB = await openSync(b);
  await pageA.getByText(/^In sync\./).waitFor();
  assert.equal((await operator(['close', EMAIL, '--db', store.file])).code, 0);
  const before = { a: puts.a.length, b: puts.b.length };

  await note(pageA, 'written while closed');
  for (const page of [pageA, pageB]) {
    await section(page).getByRole('button', { name: 'Sync now' }).click();
    await section(page).getByRole('alert').getByText(CLOSED).waitFor();
    await section(page).getByText('Sync failed.').waitFor();
  }
  // The note's own sync runs 1.5 seconds after it, and fails the same way.
  await pageA.waitForTimeout(2500);
  assert.deepEqual({ a: puts.a.length, b: puts.b.length }, before, 'nothing is written while the account is closed');
  await shots(pageA, 'closed');

  assert.equal((await operator(['reopen', EMAIL, '--db', store.file])).code, 0);
  await section(pageA).getByRole('button', { name: 'Sync now' }).click();
  await section(pageA).getByText(/^In sync\./).waitFor();
  await section(pageB).getByRole('button', { name: 'Sync now' }).click();
  await until(pageB, ['from a', 'b before signing in', 'from b', 'written while closed']);
  await section(pageB).getByText(/^In sync\./).waitFor();
});

test('deleting the account on one device signs the other out', async () => {
  const pageA = await openSync(a);
  const sync = section(pageA);
  await sync.getByRole('button', { name: 'Delete account' }).click();
  await sync.getByText('Delete your account? This erases the account, its email address and the synced copy of your notes from the sync service. Your notes stay on this device. This cannot be undone.').waitFor();
  await sync.getByRole('button', { name: 'Confirm delete account' }).click();
  await sync.getByText('Your account was deleted. Your notes stay on this device.').waitFor();
  await sync.getByRole('button', { name: 'Send code' }).waitFor();
  await sync.getByText('Sync is off. Your notes are only on this device.').waitFor();
  assert.equal((await bodies(pageA)).length, 4, 'the notes stay on the device');

  const pageB = await openSync(b);
  await section(pageB).getByRole('button', { name: 'Sync now' }).click();
  await section(pageB).getByText(SIGNED_OUT).waitFor();
  await section(pageB).getByRole('button', { name: 'Send code' }).waitFor();
  assert.equal((await bodies(pageB)).length, 4);
});

test('signing in to a closed account says so and waits', async () => {
  const email = 'closed@example.org';
  await accountWithoutLog(service.url, mail, email);
  assert.equal((await operator(['close', email, '--db', store.file])).code, 0);
  const page = await openSync(a);
  const sync = section(page);
  await sync.getByLabel('Email').fill(email);
  // While the code is on its way the button says so and cannot be pressed.
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const codes = `${service.url}/v1/signin/codes`;
  await a.context.route(codes, async (route) => { await held; await route.continue(); });
  await sync.getByRole('button', { name: 'Send code' }).click();
  const working = sync.getByRole('button', { name: 'Working...' });
  await working.waitFor();
  assert.equal(await working.isDisabled(), true);
  release();
  await a.context.unroute(codes);
  await sync.getByLabel('Code').fill((await mail.take(email)).code);
  await sync.getByRole('button', { name: 'Sign in' }).click();
  const welcome = page.getByRole('dialog', { name: 'Signed in' });
  await welcome.getByText('This account is closed.').waitFor();
  assert.equal(await welcome.getByText('Your notes are syncing.').count(), 0);
  await welcome.getByRole('button', { name: 'Done' }).click();
  await sync.getByText('Sync is off. This account is closed.').waitFor();
  await sync.getByText(`Signed in as ${email}.`).waitFor();

  await sync.getByRole('button', { name: 'Sign out', exact: true }).click();
  await sync.getByText('Sign out of this device? Your notes stay on this device and in your account.').waitFor();
  await sync.getByRole('button', { name: 'Confirm sign out' }).click();
  await sync.getByText('Sync is off. Your notes are only on this device.').waitFor();
  await sync.getByRole('button', { name: 'Send code' }).waitFor();
});

test('a refused deletion is said inside the danger zone; a dead token signs the device out', async () => {
  const page = await openSync(a);
  const sync = section(page);
  const email = 'refused@example.org';
  await sync.getByLabel('Email').fill(email);
  await sync.getByRole('button', { name: 'Send code' }).click();
  await sync.getByLabel('Code').fill((await mail.take(email)).code);
  await sync.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('dialog', { name: 'Signed in' }).getByRole('button', { name: 'Done' }).click();
  const deletes = `${service.url}/v1/account`;
  await a.context.route(deletes, (route) => (route.request().method() === 'DELETE'
    ? route.fulfill({ status: 503, contentType: 'application/json', body: '{"error":"delete_failed"}',
      headers: { 'access-control-allow-origin': new URL(a.url).origin } })
    : route.continue()));
  await sync.getByRole('button', { name: 'Delete account' }).click();
  await sync.getByRole('button', { name: 'Confirm delete account' }).click();
  await sync.locator('.danger-zone').getByRole('alert')
    .getByText('We could not delete your account. Nothing was removed. Try again in a minute.').waitFor();
  await sync.getByText(`Signed in as ${email}.`).waitFor();
  await a.context.unroute(deletes);

  await inApp(page, ({ state, sync: engine, me }) => state.updateConfig(me.id, { sync: { ...engine.settings(me), token: 'revoked' } }));
  await sync.getByRole('button', { name: 'Confirm delete account' }).click();
  await sync.getByRole('alert').getByText(SIGNED_OUT).waitFor();
  await sync.getByRole('button', { name: 'Send code' }).waitFor();
});

test('a sign-in link is set aside on a device that syncs to its own storage', async () => {
  const page = await openSync(a);
  await inApp(page, ({ state, me }) => state.updateConfig(me.id, {
    sync: { bucket: 'notes', region: 'us-east-1', accessKeyId: 'AKID', secretAccessKey: 'secret', endpoint: 'http://127.0.0.1:9', encryption: 'none' },
  }));
  await page.goto(`${a.url}#signin=123456&email=reader%40example.org`);
  await waitForBoot(page);
  const sync = section(page);
  await sync.getByRole('alert').getByText('That sign-in link was not used, because this device syncs to your own storage. Disconnect it there to sign in.').waitFor();
  await sync.getByText('This device syncs to your own storage.', { exact: true }).waitFor();
  assert.equal(await sync.getByLabel('Code').count(), 0);
  assert.equal(await inApp(page, ({ sync: engine, me }) => engine.settings(me).bucket), 'notes');
});
