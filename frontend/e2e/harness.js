// Browser test harness: serves frontend/ on 127.0.0.1 and drives Debian's
// Chromium through playwright-core with a fresh profile for each browser.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

import { startServer } from '../../scripts/serve.mjs';

const ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Starts a server and a browser (with `args` added to Chromium's). Answers
// { url, context, newPage, stopServer, startServer, close }; the server
// stops and starts again on the same address, so the page's origin and its
// worker stay. `host` serves as a static host would (scripts/serve.mjs).
// The page's offline worker is blocked unless `worker` is set: a worker
// answers requests before the test's routes see them, so the tests of other
// things run without one, as a first visit does.
// `errors` collects uncaught page errors and console errors, so a test can
// assert that a run was clean. `device` adds Playwright's device options
// (hasTouch, isMobile, deviceScaleFactor), for a phone.
export async function openBrowser({
  root, host = false, worker = false, viewport = { width: 1000, height: 800 }, args = [], device = {},
} = {}) {
  let { server, url } = await startServer({ ...(root ? { root } : {}), host });
  const stopServer = () => new Promise((r) => {
    server.close(r);
    server.closeAllConnections();
  });
  const profile = await mkdtemp(join(tmpdir(), 'tovanel-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: [...ARGS, ...args],
    viewport,
    ...device,
    serviceWorkers: worker ? 'allow' : 'block',
  });
  const errors = [];
  const watch = (page) => {
    page.on('pageerror', (e) => errors.push(`pageerror: ${e.message}`));
    page.on('console', (m) => m.type() === 'error' && errors.push(`console: ${m.text()}`));
    return page;
  };
  context.pages().forEach(watch);
  context.on('page', watch);
  return {
    url,
    context,
    errors,
    async newPage(path = '') {
      const page = context.pages()[0] ?? (await context.newPage());
      if (path !== null) await page.goto(url + path);
      return page;
    },
    stopServer,
    async startServer() {
      ({ server } = await startServer({ ...(root ? { root } : {}), host, port: Number(new URL(url).port) }));
    },
    async close() {
      await context.close();
      if (server.listening) await stopServer();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// Runs `fn` ({ ...the services src/main built, me: the identity read },
// arg) in the page.
export async function inApp(page, fn, arg) {
  return page.evaluate(async ([source, arg]) => {
    const services = await import('./src/main.js');
    const run = new Function(`return (${source})`)();
    const me = services.queries.allIdentities().find((i) => i.id === services.reading.value);
    return run({ ...services, me }, arg);
  }, [fn.toString(), arg]);
}

// Installs a version for the identity read (`manifest`, else this site's own
// manifest for `id`) unless it is installed, and waits until the install is
// written, so that a reload finds it.
export async function installVersion(page, id, manifest = null) {
  await inApp(page, async ({ commands, queries, state, me }, [id, given]) => {
    if (queries.isInstalled(me, id)) return;
    const url = `bible/${id}/addon.json`;
    const manifest = given ?? await (await fetch(url)).json();
    await state.persistence.watch(() => commands.installAddon(me, manifest, url))[1];
  }, [id, manifest]);
}

// Waits until src/main has finished building the page and it shows its own
// view, not the last screen the start page may paint first.
export async function waitForBoot(page) {
  await page.waitForFunction(() => document.documentElement.dataset.boot === 'ready' && !document.getElementById('last-screen'),
    null, { timeout: 20000 });
}

// Loads the app afresh at `url` and waits for it to be built: a change of
// fragment alone would keep the running app.
export async function loadApp(page, url) {
  await page.goto('about:blank');
  await page.goto(url);
  await waitForBoot(page);
}

// Waits until the reader shows the chapter titled `title` ("John 3").
export function showing(page, title, options = {}) {
  return page.waitForFunction((t) => document.querySelector('#chapter-title')?.textContent === t, title, options);
}

// Loads the app afresh at `url` and waits until it shows chapter `title`.
export async function loadChapter(page, url, title) {
  await loadApp(page, url);
  await showing(page, title);
}

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// Runs the axe-core audit on the page as it stands; fails on any serious or
// critical violation, naming it and where it is.
export async function audit(page, label) {
  await page.addScriptTag({ path: AXE });
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  assert.deepEqual(bad, [], label);
}
