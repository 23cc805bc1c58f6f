// A second device joins a reader's notes in the desktop program, driven
// through WebDriver on an X display: device A is a Chromium profile, device
// B the built program, and every peer is a real server on 127.0.0.1 (the
// sync service with an SMTP catcher, or SeaweedFS). The links reach B as
// the system hands them over: on its command line, or from a second launch
// to the running window over a private session bus.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';

import { inApp, openBrowser, waitForBoot } from '../../frontend/e2e/harness.js';
import { startS3 } from '../../frontend/e2e/s3-server.js';
import { sqliteStore, startMail, startService } from '../../service/tests/harness.js';
import { openDisplay, screenshot, sessionBus, startProgram } from './display.js';
import { driveProgram } from './webdriver.js';

const SHOTS = process.env.SHOTS ?? '/tmp/desktop-join-shots';
const PUBLIC = 'https://tovanel.app/';
const EMAIL = 'reader@example.org';
const NOTE = 'written on device A';

let screen;
let bus;
before(async () => {
  await mkdir(SHOTS, { recursive: true });
  screen = await openDisplay();
  bus = await sessionBus();
});
after(async () => {
  bus?.stop();
  await screen?.stop();
});

// The desktop program under WebDriver for test `t`, on the test's bus.
async function desktop(t, { args = [], env = {} } = {}) {
  const session = await driveProgram({
    display: screen.display, args, env: { DBUS_SESSION_BUS_ADDRESS: bus.address, ...env },
  });
  t.after(() => session.stop());
  return session;
}

// A second launch with `url`, as the system makes when a link is opened
// while the program runs: it hands the link over and ends.
async function handOver(t, url) {
  const launch = await startProgram({ display: screen.display, args: [url], env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  t.after(() => launch.cleanup());
  const status = await Promise.race([launch.exited, sleep(30000, 'still running', { ref: false })]);
  assert.equal(status, 0, 'the second launch ends once it handed the link over');
  return launch;
}

const booted = (session) => session.until('the page to boot', () => document.documentElement.dataset.boot === 'ready');

// Waits until B's reading page marks John 1:1 as holding a note, opens
// the verse's notes as a reader would, and waits until `body` shows.
async function showsNote(session, body) {
  await session.execute(() => { location.hash = '#/kjv/john/1'; });
  await session.click(await session.waitFor('.bubble[data-v="1"]'));
  await session.until(`the note "${body}" to show`, (body) => document.body.innerText.includes(body), [body]);
}

// A's note, written and synced before B joins.
async function writeAndSync(page) {
  await inApp(page, async ({ commands, sync, me }, body) => {
    commands.addNote(me, { ref: 'john.1.1', body });
    await sync.syncNow(me);
  }, NOTE);
}

describe('joining the hosted account', () => {
  let mail;
  let store;
  let service;
  let a;
  before(async () => {
    mail = await startMail();
    store = await sqliteStore();
    a = await openBrowser({ viewport: { width: 1100, height: 800 } });
    service = await startService({
      store, mail, args: ['--app-url', PUBLIC, '--origin', new URL(a.url).origin, '--origin', 'tovanel://localhost'],
    });
    await a.context.route('**/src/wasm/build-settings.js', async (route) => {
      const built = await (await route.fetch()).text();
      await route.fulfill({ contentType: 'text/javascript', body: built.replace(/VANTRY_URL = .*;/, `VANTRY_URL = '${service.url}';`) });
    });
  });
  after(async () => {
    await a?.close();
    await service?.stop();
    await mail?.stop();
    await store?.remove();
  });

  test('the mailed link, handed to the running window, fills the form; Sign in brings A\'s notes', async (t) => {
    // A signs in with the mailed code and writes a note.
    const page = await a.newPage('#/settings');
    await waitForBoot(page);
    const syncA = page.locator('.sync-section');
    await syncA.getByLabel('Email').fill(EMAIL);
    await syncA.getByRole('button', { name: 'Send code' }).click();
    await syncA.getByLabel('Code').fill((await mail.take(EMAIL)).code);
    await syncA.getByRole('button', { name: 'Sign in' }).click();
    await syncA.getByText(`Signed in as ${EMAIL}.`).waitFor();
    await writeAndSync(page);

    // B asks for a code and the reader opens the mail's link.
    const b = await desktop(t, { env: { TOVANEL_VANTRY_URL: service.url } });
    await booted(b);
    await b.execute(() => { location.hash = '#/settings'; });
    await b.type(await b.waitFor('.sync-section input[name="email"]'), EMAIL);
    await b.click(await b.waitFor('.sync-section button[type="submit"]', 'Send code'));
    const { code, link } = await mail.take(EMAIL);
    assert.ok(link.startsWith(`${PUBLIC}#signin=${code}&email=`), 'the link is on the public address');
    await b.execute(() => { location.hash = '#/kjv/john/1'; });
    await b.until('Settings to close', () => !document.querySelector('.sync-section'));
    const launch = await handOver(t, link);

    // Settings opens on Sync with the address and the code filled; the reader presses Sign in.
    const codeField = await b.waitFor('.sync-section input[name="code"]');
    await screenshot(screen.display, `${SHOTS}/signin-link.png`);
    assert.equal(await b.property(codeField, 'value'), code);
    assert.equal(await b.property(await b.find('.sync-section input[name="email"]'), 'value'), EMAIL);
    assert.ok(!(await b.address()).includes(code), 'the code left the address');
    const submit = await b.find('.sync-section button[type="submit"]');
    assert.equal(await b.text(submit), 'Sign in', 'the link alone does not sign in');
    await b.click(submit);
    await b.click(await b.waitFor('dialog.welcome button', 'Done'));
    await b.waitFor('.sync-section', `Signed in as ${EMAIL}.`);
    await showsNote(b, NOTE);
    await screenshot(screen.display, `${SHOTS}/signed-in-note.png`);
    for (const output of [b.log(), launch.output.stdout, launch.output.stderr]) {
      assert.ok(!output.includes(code), 'no output holds the code');
    }
  });
});

describe('joining the bucket by a setup link', () => {
  let server;
  let a;
  let link;
  before(async () => {
    server = await startS3();
    a = await openBrowser({ viewport: { width: 1100, height: 800 } });
  });
  after(async () => {
    await a?.close();
    await server?.stop();
  });

  // Device A saves the bucket, writes a note and shows its setup link.
  before(async () => {
    const page = await a.newPage('#/kjv/john/1?settings=storage');
    await waitForBoot(page);
    const storage = page.locator('.own-storage');
    const fields = {
      Bucket: server.bucket, Region: 'us-east-1', 'Access key ID': server.settings.accessKeyId,
      'Secret access key': server.settings.secretAccessKey, 'Endpoint (optional)': server.endpoint,
    };
    for (const [label, value] of Object.entries(fields)) await storage.getByLabel(label, { exact: true }).fill(value);
    await storage.getByRole('button', { name: 'Save' }).click();
    await storage.getByText('Saved and synced.').waitFor();
    await writeAndSync(page);
    await storage.getByRole('button', { name: 'Show setup link' }).click();
    link = await storage.getByRole('textbox', { name: 'Setup link' }).inputValue();
    assert.ok(link.startsWith(`${PUBLIC}#setup=`), 'the link is on the public address');
  });

  // B confirms the bucket and endpoint the link names, then reads A's note;
  // nothing it wrote out holds the secret key.
  async function confirmAndRead(b, outputs) {
    const dialog = await b.waitFor('dialog.unlock', 'Set up sync');
    const asked = await b.text(dialog);
    assert.ok(asked.includes(`the bucket ${server.bucket} at ${server.endpoint}.`), asked);
    await screenshot(screen.display, `${SHOTS}/setup-confirm.png`);
    assert.ok(!(await b.address()).includes('setup='), 'the link left the address');
    await b.click(await b.waitFor('dialog.unlock button', 'Set up sync'));
    await showsNote(b, NOTE);
    const payload = link.slice(link.indexOf('#setup=') + 7);
    for (const output of [b.log(), ...outputs]) {
      assert.ok(!output.includes(server.settings.secretAccessKey) && !output.includes(payload), 'no output holds the keys');
    }
  }

  test('given at launch, the link starts the page, which asks before it joins', async (t) => {
    const b = await desktop(t, { args: [link] });
    await confirmAndRead(b, []);
  });

  test('handed to the running window, the link loads the page afresh, which asks before it joins', async (t) => {
    const b = await desktop(t);
    await booted(b);
    await b.execute(() => { window.beforeLink = true; });
    const launch = await handOver(t, link);
    await confirmAndRead(b, [launch.output.stdout, launch.output.stderr]);
    assert.equal(await b.execute(() => window.beforeLink ?? false), false, 'a new page took the link');
  });
});
