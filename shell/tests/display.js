// An X display for tests and benchmarks of the desktop program: the one
// in DISPLAY, or a private Xvfb server when there is none. Also runs the
// program there and reads screenshots of it.
import { execFile, spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const PROGRAM = fileURLToPath(new URL('../../build/native/shell/tovanel', import.meta.url));

// A fresh folder for the program's HOME, where its storage and caches live.
export const newHome = () => mkdtemp(join(tmpdir(), 'tovanel-home-'));

// Removes a HOME the program ran in. WebKit's helper processes may go on
// writing their caches there for a moment after the program has ended, so
// the removal tries again while the folder is still filling.
export const removeHome = (home) => rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });

// Runs `fn` with a fresh HOME, removed afterwards; answers what it answers.
export async function withHome(fn) {
  const home = await newHome();
  try {
    return await fn(home);
  } finally {
    await removeHome(home);
  }
}

// Answers { display, stop }.
export async function openDisplay() {
  if (process.env.DISPLAY) return { display: process.env.DISPLAY, stop: async () => {} };
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    server.on('exit', (code) => reject(new Error(`Xvfb ended with status ${code}`)));
  });
  return {
    display: `:${number}`,
    stop: async () => {
      server.kill();
      await new Promise((resolve) => server.once('exit', resolve));
    },
  };
}

// The environment the program runs in: this process's, on `display`,
// with HOME at `home` (so its storage lives there), no session bus, and
// `env` over all of it.
export function programEnv({ display, home, env = {} }) {
  const base = { ...process.env };
  for (const name of ['XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME', 'WAYLAND_DISPLAY']) delete base[name];
  return { ...base, DISPLAY: display, HOME: home, DBUS_SESSION_BUS_ADDRESS: 'disabled:', NO_AT_BRIDGE: '1', ...env };
}

// Starts the program (the built one unless `program` names another) on
// `display` with no session bus and a HOME of its own, so it neither sees a
// running instance nor the user's storage: `home` when given (kept
// afterwards), else a fresh one that cleanup removes. Answers
// { child, home, exited, output, cleanup }; `exited` resolves to the exit
// code and `output` holds { stdout, stderr } as they arrive.
export async function startProgram({ display, env = {}, args = [], program = PROGRAM, home: given = null }) {
  const home = given ?? await newHome();
  const child = spawn(program, args, { env: programEnv({ display, home, env }), stdio: ['ignore', 'pipe', 'pipe'] });
  const output = { stdout: '', stderr: '' };
  child.stdout.on('data', (chunk) => { output.stdout += chunk; });
  child.stderr.on('data', (chunk) => { output.stderr += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
  return {
    child,
    home,
    exited,
    output,
    cleanup: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill();
      await exited;
      if (!given) await removeHome(home);
    },
  };
}

// Saves a PNG of the whole display as `file`.
export async function screenshot(display, file) {
  await run('import', ['-display', display, '-window', 'root', file]);
}

// What a screenshot of the whole display shows outside its black
// background: { width, height, colours } of the painted area's bounding box.
export async function paintedArea(display, file) {
  await screenshot(display, file);
  const { stdout } = await run('convert', [file, '-trim', '-format', '%w %h %k', 'info:']);
  const [width, height, colours] = stdout.trim().split(' ').map(Number);
  return { width, height, colours };
}

// The painted area of `display` once the program's page has drawn (more
// than a blank page's few colours), or as it is after 30 seconds. Xvfb's
// root is black, so the window is the one painted area, at its size.
export async function drawnWindow(display, file) {
  let shot;
  const deadline = Date.now() + 30000;
  do {
    await sleep(500);
    shot = await paintedArea(display, file);
  } while (shot.colours <= 20 && Date.now() < deadline);
  return shot;
}

// A private session bus, so that launches find each other there. Answers
// { address, stop }.
export async function sessionBus() {
  // A bus that activates nothing, so no service the machine has installed
  // (a keyring waiting for a password prompt that never comes) joins it.
  const dir = await mkdtemp(join(tmpdir(), 'tovanel-bus-'));
  const config = join(dir, 'bus.conf');
  await writeFile(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  const daemon = spawn('dbus-daemon', ['--config-file', config, '--nofork', '--print-address'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve) => {
    let text = '';
    daemon.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
  });
  return {
    address,
    stop: async () => {
      daemon.kill();
      await rm(dir, { recursive: true, force: true });
    },
  };
}

// The top-level windows titled `title`: each one's size and the minimum
// size it asks the window manager for (null when it asks none).
export async function windowsTitled(display, title) {
  const { stdout: tree } = await run('xwininfo', ['-display', display, '-root', '-tree']);
  const windows = [];
  for (const line of tree.split('\n')) {
    const match = line.match(/^\s*(0x[0-9a-f]+) "(.*)": .*\)\s+(\d+)x(\d+)[+-]/);
    if (!match || match[2] !== title) continue;
    const { stdout: hints } = await run('xprop', ['-display', display, '-id', match[1], 'WM_NORMAL_HINTS']);
    const min = hints.match(/minimum size: (\d+) by (\d+)/);
    windows.push({ size: [Number(match[3]), Number(match[4])], min: min ? [Number(min[1]), Number(min[2])] : null });
  }
  return windows;
}
