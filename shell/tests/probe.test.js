// The desktop program itself, on an X display: with SPIKE_REPORT it loads
// the application from its built-in resources, runs the web-view probe and
// reports; its window shows the application.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { drawnWindow, openDisplay, sessionBus, startProgram, windowsTitled } from './display.js';

let screen;

before(async () => {
  screen = await openDisplay();
});

after(async () => {
  await screen?.stop();
});

// Starts the program for test `t`, which ends it when it is done.
async function launch(t, options) {
  const program = await startProgram({ display: screen.display, ...options });
  t.after(() => program.cleanup());
  return program;
}

function reportLines(text) {
  return Object.fromEntries(text.split('\n').filter(Boolean).map((line) => {
    const at = line.indexOf('=');
    return [line.slice(0, at), line.slice(at + 1)];
  }));
}

test('the probe reports a working page on the shell\'s own scheme and exits 0', async (t) => {
  // An empty value turns the probe on, like any other.
  const program = await launch(t, { env: { SPIKE_REPORT: '' } });
  const status = await Promise.race([program.exited, sleep(40000, 'still running', { ref: false })]);
  assert.equal(status, 0, program.output.stderr);
  const { stdout } = program.output;
  assert.match(stdout, /^--- webview probe ---\n/);
  const report = stdout.slice('--- webview probe ---\n'.length, -1);
  const lines = reportLines(report);
  assert.deepEqual(Object.keys(lines), [
    'origin', 'isSecureContext', 'localStorage', 'indexedDB', 'cacheStorage', 'serviceWorker',
    'DecompressionStream', 'windowOpen', 'shellOpener', 'chapterLoad', 'john3v16', 'quotaBytes',
    'bibleStores', 'rendered', 'viewport', 'barClear', 'safeArea', 'wasmStreaming',
  ]);
  assert.equal(lines.origin, 'tovanel://localhost');
  assert.equal(lines.isSecureContext, 'true');
  assert.equal(lines.localStorage, 'true');
  assert.equal(lines.indexedDB, 'true');
  assert.equal(lines.DecompressionStream, 'true');
  assert.equal(lines.windowOpen, 'null');
  assert.equal(lines.shellOpener, 'true');
  assert.equal(lines.chapterLoad, '200 john=21ch');
  assert.match(lines.john3v16, /^For God so loved the world/);
  assert.equal(lines.viewport, '1100x800 dpr=1');
  assert.equal(lines.wasmStreaming, 'true');

  // The same report, without the heading, is saved in HOME.
  assert.equal(await readFile(join(program.home, 'probe-report.txt'), 'utf8'), report);
});

test('the window shows the application, and cannot be made smaller than 380 × 480', async (t) => {
  const program = await launch(t, {});
  const shot = await drawnWindow(screen.display, join(program.home, 'window.png'));
  assert.deepEqual([shot.width, shot.height], [1100, 800]);
  assert.ok(shot.colours > 20, `only ${shot.colours} colours in the window`);
  assert.equal(program.child.exitCode, null, 'the program ended by itself');

  // GTK also keeps a hidden 10 × 10 leader window under the program's name.
  const windows = (await windowsTitled(screen.display, 'Tovanel')).filter((w) => w.min);
  assert.deepEqual(windows, [{ size: [1100, 800], min: [380, 480] }]);
});

test('a second launch hands its address to the running program and opens no window', async (t) => {
  const bus = await sessionBus();
  try {
    const env = { DBUS_SESSION_BUS_ADDRESS: bus.address };
    const first = await launch(t, { env });
    let windows;
    do {
      await sleep(300);
      windows = (await windowsTitled(screen.display, 'Tovanel')).filter((w) => w.min);
    } while (windows.length === 0);
    const second = await launch(t, { env, args: ['https://tovanel.app/#signin=123456&email=reader%40example.org'] });
    const status = await Promise.race([second.exited, sleep(30000, 'still running', { ref: false })]);
    assert.equal(status, 0, second.output.stderr);
    await sleep(1000);
    assert.equal((await windowsTitled(screen.display, 'Tovanel')).filter((w) => w.min).length, 1);
    assert.equal(first.child.exitCode, null, 'the first program ended');
  } finally {
    bus.stop();
  }
});

test('without a display to open the window on, the program stops with the reason', async (t) => {
  const program = await launch(t, { display: ':65000', env: { SPIKE_REPORT: '' } });
  assert.equal(await program.exited, 1);
  assert.equal(program.output.stderr, 'error while building Tovanel: no display to open the window on\n');
  assert.equal(program.output.stdout, '');
});

test('an address for the page that is not http or https stops the program with the variable\'s name', async (t) => {
  const cases = [
    ['TOVANEL_VANTRY_URL', "http://x/'+alert(1)+'", 'TOVANEL_VANTRY_URL is not an http or https address'],
    ['TOVANEL_APP_URL', 'file:///etc/', 'TOVANEL_APP_URL is not an http or https address'],
    ['TOVANEL_APP_URL', 'https://tovanel.app', 'TOVANEL_APP_URL must end with /'],
  ];
  for (const [name, value, reason] of cases) {
    const program = await launch(t, { env: { [name]: value } });
    assert.equal(await program.exited, 1, name);
    assert.equal(program.output.stderr, `error while building Tovanel: ${reason}\n`);
  }
});
