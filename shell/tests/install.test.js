// The desktop install: `cmake --install` into a temporary prefix, the
// installed program started on an X display, the desktop entry that makes
// it the handler of tovanel: links, and the Debian package.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, readdir, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { drawnWindow, openDisplay, sessionBus, startProgram, windowsTitled } from './display.js';

const run = promisify(execFile);
const BUILD = fileURLToPath(new URL('../../build/native', import.meta.url));
const INSTALLED = ['bin/tovanel', 'share/applications/com.tovanel.reader.desktop',
  'share/icons/hicolor/scalable/apps/com.tovanel.reader.svg'];

let work;
let prefix;
let screen;

before(async () => {
  work = await mkdtemp(join(tmpdir(), 'tovanel-install-'));
  prefix = join(work, 'prefix');
  await run('cmake', ['--install', BUILD, '--prefix', prefix, '--strip']);
  screen = await openDisplay();
});

after(async () => {
  await screen?.stop();
  if (work) await rm(work, { recursive: true, force: true });
});

async function filesUnder(dir) {
  const entries = await readdir(dir, { recursive: true, withFileTypes: true });
  return entries.filter((e) => !e.isDirectory()).map((e) => join(e.path ?? e.parentPath, e.name).slice(dir.length + 1)).sort();
}

test('the install holds the program, its desktop entry and its icon, and nothing else', async () => {
  assert.deepEqual(await filesUnder(prefix), INSTALLED);
  assert.ok(((await stat(join(prefix, 'bin/tovanel'))).mode & 0o111) !== 0, 'the program is executable');
  const entry = await readFile(join(prefix, INSTALLED[1]), 'utf8');
  assert.match(entry, /^Exec=tovanel %U$/m);
  assert.match(entry, /^Icon=com\.tovanel\.reader$/m);
  assert.match(entry, /^MimeType=x-scheme-handler\/tovanel;$/m);
  await run('desktop-file-validate', [join(prefix, INSTALLED[1])]);
});

test('the installed program shows its window', async (t) => {
  const program = await startProgram({ display: screen.display, program: join(prefix, 'bin/tovanel') });
  t.after(() => program.cleanup());
  const shot = await drawnWindow(screen.display, join(program.home, 'window.png'));
  assert.deepEqual([shot.width, shot.height], [1100, 800]);
  assert.ok(shot.colours > 20, `only ${shot.colours} colours in the window`);
  const windows = (await windowsTitled(screen.display, 'Tovanel')).filter((w) => w.min);
  assert.deepEqual(windows, [{ size: [1100, 800], min: [380, 480] }]);
  assert.equal(program.child.exitCode, null, program.output.stderr);
});

test('a tovanel: link opened through the desktop reaches the running program, which opens no second window', async (t) => {
  const { address: bus, stop } = await sessionBus();
  t.after(stop);
  // The desktop finds the installed entry as the link's handler (once its
  // cache is made, as the package's trigger makes it), and its command line
  // runs the installed program.
  await run('update-desktop-database', [join(prefix, 'share', 'applications')]);
  const env = {
    ...process.env, DISPLAY: screen.display, DBUS_SESSION_BUS_ADDRESS: bus, NO_AT_BRIDGE: '1',
    XDG_DATA_DIRS: join(prefix, 'share'), XDG_DATA_HOME: join(work, 'data'), XDG_CONFIG_HOME: join(work, 'config'),
    PATH: `${join(prefix, 'bin')}:${process.env.PATH}`,
  };
  const { stdout: handlers } = await run('gio', ['mime', 'x-scheme-handler/tovanel'], { env });
  assert.match(handlers, /com\.tovanel\.reader\.desktop/);

  const first = await startProgram({ display: screen.display, program: join(prefix, 'bin/tovanel'), env: { DBUS_SESSION_BUS_ADDRESS: bus } });
  t.after(() => first.cleanup());
  let windows;
  do {
    await sleep(300);
    windows = (await windowsTitled(screen.display, 'Tovanel')).filter((w) => w.min);
  } while (windows.length === 0);
  await run('gio', ['open', 'tovanel://localhost/#signin=123456&email=reader%40example.org'], { env });
  // The launch that gio started hands the link over and ends; one window stays.
  let launches;
  const deadline = Date.now() + 20000;
  do {
    await sleep(300);
    ({ stdout: launches } = await run('pgrep', ['-f', '-c', 'tovanel tovanel://']).catch(() => ({ stdout: '0' })));
  } while (launches.trim() !== '0' && Date.now() < deadline);
  assert.equal(launches.trim(), '0', 'the second launch ended');
  assert.equal((await windowsTitled(screen.display, 'Tovanel')).filter((w) => w.min).length, 1);
  assert.equal(first.child.exitCode, null, 'the first program ended');
});

test('the Debian package holds the program, its desktop entry and its icon under /usr', async () => {
  const out = join(work, 'deb');
  await run('cpack', ['--config', join(BUILD, 'CPackConfig.cmake'), '-B', out], { cwd: BUILD, maxBuffer: 1 << 24 });
  const debs = (await readdir(out)).filter((name) => name.endsWith('.deb'));
  assert.deepEqual(debs, ['tovanel_0.5.14_amd64.deb']);
  const deb = join(out, debs[0]);
  const { stdout: contents } = await run('dpkg-deb', ['--contents', deb]);
  const files = contents.split('\n').filter((line) => line && !line.startsWith('d')).map((line) => line.split(/\s+/).at(-1));
  assert.deepEqual(files.sort(), INSTALLED.map((path) => `./usr/${path}`));
  const { stdout: control } = await run('dpkg-deb', ['--field', deb, 'Package', 'Version', 'Depends']);
  assert.match(control, /^Package: tovanel$/m);
  assert.match(control, /^Version: 0\.5\.14$/m);
  for (const library of ['libwebkit2gtk-4.1-0', 'libcurl4', 'libsodium23', 'libarchive13']) {
    assert.match(control, new RegExp(`Depends:.*\\b${library.replace('.', '\\.')}\\b`), library);
  }
});
