// The desktop program keeps the bucket's secret key and a stored passphrase
// in the system's keyring: GNOME Keyring on a session bus of the test's
// own, a real S3 server (SeaweedFS on 127.0.0.1), and the storage page
// driven through WebDriver as a reader would. Secrets are compared, never
// printed.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';

import { startS3 } from '../../frontend/e2e/s3-server.js';
import { newHome, openDisplay, removeHome } from './display.js';
import { anyFileHolds } from './files.js';
import { driveProgram } from './webdriver.js';

const run = promisify(execFile);
const STORAGE = 'tovanel://localhost/#/kjv/john/1?settings=storage';
const KEY = '/desk/tovanelbooks.log';
// Where the device without a keyring syncs: a log of its own.
const ALONE = '/alone/tovanelbooks.log';
const PASSPHRASE = 'staple battery horse';

// A session bus and an unlocked GNOME Keyring on it, with its files in a
// folder of its own. Answers { env, stop }, `env` naming the bus.
async function startKeyring() {
  const dir = await mkdtemp(join(tmpdir(), 'tovanel-keyring-'));
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    bus.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    bus.once('exit', (code) => reject(new Error(`dbus-daemon ended with status ${code}`)));
  });
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
  const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env: { ...env, HOME: dir, XDG_DATA_HOME: join(dir, 'data'), XDG_RUNTIME_DIR: dir },
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  // The password that makes and unlocks the login keyring.
  keyring.stdin.end('test');
  const owned = () => run('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
    'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'], { env }).then(({ stdout }) => /boolean true/.test(stdout), () => false);
  for (let i = 0; !(await owned()); i++) {
    if (i > 200) throw new Error('the keyring did not come up');
    await sleep(50);
  }
  const stop = async () => {
    for (const child of [keyring, bus]) {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill();
        await new Promise((resolve) => child.once('exit', resolve));
      }
    }
    await rm(dir, { recursive: true, force: true });
  };
  return { env: { DBUS_SESSION_BUS_ADDRESS: address }, stop };
}

// The secret the keyring holds under `name`, or null.
async function inKeyring(keyring, name) {
  const { stdout } = await run('secret-tool', ['lookup', 'name', name], { env: { ...process.env, ...keyring.env } })
    .catch(() => ({ stdout: null }));
  return stdout || null;
}

let screen;
let keyring;
let server;
let home;
const sessions = [];
before(async () => {
  screen = await openDisplay();
  keyring = await startKeyring();
  server = await startS3();
  home = await newHome();
});
after(async () => {
  for (const session of sessions) await session.stop().catch(() => {});
  await server?.stop();
  await keyring?.stop();
  await screen?.stop();
  if (home) await removeHome(home);
});

// The program on the storage page, with the test's keyring (or no session
// bus at all) and HOME.
async function open({ at = home, env = keyring.env } = {}) {
  const session = await driveProgram({ display: screen.display, home: at, env });
  sessions.push(session);
  await session.call('POST', '/url', { url: STORAGE });
  await session.until('the page to boot', () => document.documentElement.dataset.boot === 'ready');
  await session.waitFor('.own-storage .sync-line');
  return session;
}

// Types the bucket's settings into the form, as a reader would.
async function fill(session, key = KEY) {
  const fields = { bucket: server.bucket, region: 'us-east-1', accessKeyId: server.settings.accessKeyId,
    secretAccessKey: server.settings.secretAccessKey, key, endpoint: server.endpoint };
  for (const [name, value] of Object.entries(fields)) {
    const input = await session.find(`.own-storage input[name="${name}"]`);
    await session.click(input);
    await session.type(input, value);
    assert.ok(await session.property(input, 'value') === value, `${name} typed`);
  }
}

const identity = (session) => session.execute(async () => (await import('./src/main.js')).reading.value);
const dot = (session, state) => session.until(`the ${state} dot`, (state) => document.querySelector('.own-storage .sync-dot')?.classList.contains(state), [state]);

test('the storage page keeps the secret key and the passphrase in the keyring, never in the page\'s files', async (t) => {
  const session = await open();
  t.after(() => session.stop());
  await fill(session);
  await session.click(await session.find('.own-storage select[name="encryption"] option[value="store"]'));
  await session.type(await session.find('.own-storage input[name="passphrase"]'), PASSPHRASE);
  await session.click(await session.waitFor('.own-storage button', 'Save'));
  await session.waitFor('.own-storage', 'Saved and synced.');
  assert.match((await server.object(KEY)).text, /^fa2:/);

  const id = await identity(session);
  assert.ok(await inKeyring(keyring, `secretAccessKey.${id}`) === server.settings.secretAccessKey, 'the secret key is in the keyring');
  assert.ok(await inKeyring(keyring, `passphrase.${id}`) === PASSPHRASE, 'the passphrase is in the keyring');
  assert.equal(await anyFileHolds(home, server.settings.secretAccessKey), false, 'no file of the program holds the secret key');
  assert.equal(await anyFileHolds(home, PASSPHRASE), false, 'no file of the program holds the passphrase');
  assert.equal(await anyFileHolds(home, server.settings.accessKeyId), true, 'the search reads what the page stores');
});

test('after a restart the settings reach the bucket with the keyring\'s secrets, and Disconnect removes them', async (t) => {
  const session = await open();
  t.after(() => session.stop());
  const id = await identity(session);
  const before = await server.object(KEY);
  await session.execute(async () => {
    const { commands, queries, reading } = await import('./src/main.js');
    commands.addNote(queries.allIdentities().find((i) => i.id === reading.value), { ref: 'john.1.1', body: 'after the restart' });
  });
  await session.click(await session.waitFor('.own-storage button', 'Sync now'));
  for (let i = 0; (await server.object(KEY)).etag === before.etag; i++) {
    assert.ok(i < 100, 'the restarted program wrote the bucket');
    await sleep(100);
  }
  await dot(session, 'idle');
  assert.equal(await session.execute(() => document.querySelector('[role="dialog"][aria-label="Unlock sync"]') !== null), false,
    'the stored passphrase came from the keyring, nobody was asked');

  await session.click(await session.waitFor('.own-storage button', 'Disconnect'));
  await session.click(await session.waitFor('#confirm-disconnect button', 'Disconnect'));
  await session.waitFor('.own-storage .sync-line', 'Sync is off.');
  // The keyring's removals land after the page says sync is off. Compared,
  // never shown: a failure must not print a secret.
  for (const name of [`secretAccessKey.${id}`, `passphrase.${id}`]) {
    for (let i = 0; (await inKeyring(keyring, name)) !== null; i++) {
      assert.ok(i < 100, `${name} left the keyring`);
      await sleep(100);
    }
  }
});

test('with no keyring to reach, the secret key is sealed in the page as in the web app, and a restart opens it', async (t) => {
  const at = await newHome();
  t.after(() => removeHome(at));
  const session = await open({ at, env: {} });
  t.after(() => session.stop());
  await fill(session, ALONE);
  await session.click(await session.waitFor('.own-storage button', 'Save'));
  await session.waitFor('.own-storage', 'Saved and synced.');
  const record = () => session.execute(async () => {
    const { sync, reading } = await import('./src/main.js');
    const { secretAccessKey: kept } = sync.settings(reading.value);
    return { sealed: kept.sealed, named: 'kept' in kept, ciphertext: typeof kept.data === 'string' };
  });
  assert.deepEqual(await record(), { sealed: 1, named: false, ciphertext: true });
  assert.equal(await anyFileHolds(at, server.settings.secretAccessKey), false, 'no file of the program holds the secret key');
  await session.stop();

  const again = await open({ at, env: {} });
  t.after(() => again.stop());
  const before = await server.object(ALONE);
  await again.execute(async () => {
    const { commands, queries, reading } = await import('./src/main.js');
    commands.addNote(queries.allIdentities().find((i) => i.id === reading.value), { ref: 'john.1.1', body: 'without a keyring' });
  });
  for (let i = 0; (await server.object(ALONE)).etag === before.etag; i++) {
    assert.ok(i < 100, 'the restarted program wrote the bucket');
    await sleep(100);
  }
  await dot(again, 'idle');
});
