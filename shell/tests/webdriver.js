// Drives the desktop program through the WebDriver protocol (W3C), with
// plain HTTP requests: Debian's WebKitWebDriver starts the program with the
// command line a new session names (--automation first, which lets the
// session drive the window), and the session clicks, types and reads in
// the window as a reader would.
import { spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

import { freePort } from '../../service/tests/harness.js';
import { newHome, PROGRAM, programEnv, removeHome } from './display.js';

const DRIVER = '/usr/bin/WebKitWebDriver';
// The key under which WebDriver names an element.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// A failure that WebDriver answered, with its error code (`no such
// element`, `javascript error`, ...).
export class WebDriverError extends Error {
  constructor(code, message) {
    super(`${code}: ${message}`);
    this.code = code;
  }
}

// Starts the driver and, through a new session, the program on `display`
// with `args` on its command line, HOME at `home` (a fresh folder when not
// given, removed by stop) and `env` in its environment. Answers a Session.
// The driver's own output is kept in `log()`, never printed: the program's
// command line may carry a setup link's keys.
export async function driveProgram({ display, args = [], env = {}, home: given = null, program = PROGRAM }) {
  const home = given ?? await newHome();
  const port = await freePort();
  // Its own process group, so that stopping it also ends the program it started.
  const driver = spawn(DRIVER, [`--port=${port}`], {
    env: programEnv({ display, home, env }), stdio: ['ignore', 'pipe', 'pipe'], detached: true,
  });
  let log = '';
  for (const stream of [driver.stdout, driver.stderr]) stream.on('data', (chunk) => { log = (log + chunk).slice(-20000); });
  const exited = new Promise((resolve) => driver.once('exit', resolve));
  const stopDriver = async () => {
    if (driver.exitCode === null && driver.signalCode === null) process.kill(-driver.pid, 'SIGKILL');
    await exited;
  };
  const base = `http://127.0.0.1:${port}`;
  try {
    const deadline = Date.now() + 20000;
    for (;;) {
      if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended with status ${driver.exitCode}`);
      const ready = await fetch(`${base}/status`).then((r) => r.json(), () => null);
      if (ready?.value?.ready) break;
      if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
      await sleep(100);
    }
    // A program that does not let automation in leaves the request unanswered.
    const { sessionId } = await call(base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: program, args: ['--automation', ...args] } } },
    });
    return new Session(`${base}/session/${sessionId}`, home, async () => {
      await stopDriver();
      if (!given) await removeHome(home);
    }, () => log);
  } catch (error) {
    await stopDriver();
    if (!given) await removeHome(home);
    throw error;
  }
}

// One command; a command unanswered for a minute fails instead of waiting
// on with the test.
async function call(base, method, path, body) {
  const answer = await fetch(base + path, {
    method,
    signal: AbortSignal.timeout(60000),
    headers: body ? { 'content-type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  const { value } = await answer.json();
  if (value?.error) throw new WebDriverError(value.error, value.message);
  return value;
}

// One WebDriver session on the program's window. Elements are WebDriver's
// element ids; `css` is a CSS selector.
export class Session {
  constructor(url, home, stop, log) {
    this.url = url;
    this.home = home;
    this.stop = stop;
    this.log = log;
  }

  call(method, path, body) {
    return call(this.url, method, path, body);
  }

  // The address the window shows.
  address() { return this.call('GET', '/url'); }

  // The first element matching `css`, or a failure when none does.
  async find(css) {
    return (await this.call('POST', '/element', { using: 'css selector', value: css }))[ELEMENT];
  }

  async findAll(css) {
    return (await this.call('POST', '/elements', { using: 'css selector', value: css })).map((e) => e[ELEMENT]);
  }

  click(element) { return this.call('POST', `/element/${element}/click`, {}); }

  // Types `text` into the element, as keystrokes.
  type(element, text) { return this.call('POST', `/element/${element}/value`, { text }); }

  clear(element) { return this.call('POST', `/element/${element}/clear`, {}); }

  text(element) { return this.call('GET', `/element/${element}/text`); }

  property(element, name) { return this.call('GET', `/element/${element}/property/${name}`); }

  // Runs `fn` (a function, sent as its source) in the page with `args`;
  // answers what it answers, a promise's value once it settles.
  execute(fn, ...args) {
    return this.call('POST', '/execute/sync', { script: `return (${fn}).apply(null, arguments);`, args });
  }

  // Waits until `fn` in the page answers something truthy, and answers it;
  // fails with `what` after `timeout` ms.
  async until(what, fn, args = [], timeout = 60000) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const value = await this.execute(fn, ...args).catch((error) => {
        // A page that is being replaced answers nothing for a moment.
        if (error instanceof WebDriverError) return null;
        throw error;
      });
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(200);
    }
  }

  // The first element matching `css` whose text holds `text` (any element
  // when `text` is empty), once there is one.
  async waitFor(css, text = '', timeout = 60000) {
    const found = await this.until(`${css} "${text}"`, (css, text) =>
      [...document.querySelectorAll(css)].find((e) => e.textContent.includes(text)), [css, text], timeout);
    return found[ELEMENT];
  }
}
