// The web app as installed from a static host: the offline worker in
// Chromium over a copy of the built deployment, served as a host serves it
// (each file cached ten minutes by the browser). The copy lets a test ship a
// new version by changing a module and running the real build step again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, sep } from 'node:path';

import { FRONTEND } from '../../scripts/serve.mjs';
import { buildDeployment } from '../../scripts/webapp/build.mjs';
import { isDeployedPath } from '../../scripts/webapp/deployment.mjs';
import { openBrowser, showing as showingNow, waitForBoot } from './harness.js';

const showing = (page, title) => showingNow(page, title, { timeout: 20000 });

// A copy of the deployment's shell; the Bible data is linked, not copied.
function deploymentCopy() {
  const root = mkdtempSync(join(tmpdir(), 'tovanel-site-'));
  cpSync(FRONTEND, root, {
    recursive: true,
    filter: (from) => {
      const path = relative(FRONTEND, from).split(sep).join('/');
      return path === '' || path !== 'bible' && (!path.includes('.') || isDeployedPath(path));
    },
  });
  symlinkSync(join(FRONTEND, 'bible'), join(root, 'bible'));
  return root;
}

const versionOf = (root) => /^const VERSION = '([^']+)';$/m.exec(readFileSync(join(root, 'sw.js'), 'utf8'))[1];
const filesOf = (root) => JSON.parse(/^const FILES = (\[[\s\S]*?\]);$/m.exec(readFileSync(join(root, 'sw.js'), 'utf8'))[1]);

// Starts a browser on a fresh copy; `run` gets { browser, root }.
async function withSite(run) {
  const root = deploymentCopy();
  const browser = await openBrowser({ root, host: true, worker: true });
  try {
    await run({ browser, root });
  } finally {
    await browser.close();
    rmSync(root, { recursive: true, force: true });
  }
}

// Opens the page for the first time and waits until its worker controls it.
async function firstVisit(browser, address = '#/kjv/john/1') {
  const page = await browser.newPage(address);
  await waitForBoot(page);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });
  return page;
}

// Counts the page's loads from here on.
function loads(page) {
  const seen = { count: 0 };
  page.on('load', () => { seen.count += 1; });
  return seen;
}

const cacheNames = (page) => page.evaluate(() => caches.keys());

test('a first visit installs the worker without a reload, and every file the page loads is precached', async () => {
  await withSite(async ({ browser, root }) => {
    const page = await browser.newPage(null);
    const asked = new Set();
    page.on('request', (r) => asked.add(r.url()));
    const loaded = loads(page);
    await page.goto(`${browser.url}#/kjv/john/1`);
    await waitForBoot(page);
    await showing(page, 'John 1');
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });
    await page.evaluate(() => new Promise((r) => setTimeout(r, 500)));
    assert.equal(loaded.count, 1, 'the first worker taking control does not reload the page');

    const version = versionOf(root);
    assert.deepEqual(await cacheNames(page), [`shell-${version}`]);
    const cached = await page.evaluate(async (name) => (await (await caches.open(name)).keys()).map((r) => r.url),
      `shell-${version}`);
    const files = filesOf(root).map((f) => new URL(f, browser.url).href);
    assert.deepEqual(cached.sort(), files.sort());

    const shell = [...asked].map((u) => new URL(u)).filter((u) => u.origin === new URL(browser.url).origin
      && !u.pathname.startsWith('/bible/')).map((u) => u.origin + u.pathname);
    assert.ok(shell.length > 20);
    assert.deepEqual(shell.filter((u) => !files.includes(u)), [], 'loaded but not precached');
  });
});

test('with the server stopped, a reload starts the app and reads a chapter read before; /bible/ never comes from the shell cache', async () => {
  await withSite(async ({ browser, root }) => {
    const page = await firstVisit(browser, '#/kjv/john/3');
    await showing(page, 'John 3');
    const shell = `shell-${versionOf(root)}`;
    // A Bible file put in the shell cache by mistake must still not be
    // answered from it.
    await page.evaluate(async (name) => {
      const cache = await caches.open(name);
      await cache.put('bible/kjv/mark.jsonz', new Response('not the book'));
    }, shell);

    await browser.stopServer();
    await page.reload();
    await waitForBoot(page);
    await showing(page, 'John 3');
    assert.match(await page.locator('[data-ref="john.3.16"]').textContent(), /For God so loved the world/);
    // The browser served the start page and the modules it names from the
    // shell cache by the worker's static routes, without waking the worker
    // for each.
    const unrouted = await page.evaluate(() => {
      const routed = new Set([performance.getEntriesByType('navigation')[0], ...performance.getEntriesByType('resource')]
        .filter((e) => e.workerMatchedSourceType === 'cache').map((e) => e.name.replace(/#.*/, '')));
      const named = [location.href.replace(/#.*/, ''), ...[...document.querySelectorAll('link[rel=modulepreload]')].map((l) => l.href)];
      return named.length > 20 ? named.filter((address) => !routed.has(address)) : ['(too few modules named)'];
    });
    assert.deepEqual(unrouted, []);

    const answers = await page.evaluate(async () => {
      const status = (url, method = 'GET') => fetch(url, { method }).then((r) => r.status, () => 'failed');
      return {
        query: await status('src/app/html.js?v=2'),
        start: await status('./?sync=bucket'),
        bible: await status('bible/kjv/mark.jsonz'),
        unknown: await status('src/nothing.js'),
        post: await status('src/app/html.js', 'POST'),
      };
    });
    assert.deepEqual(answers, { query: 200, start: 200, bible: 'failed', unknown: 'failed', post: 'failed' });
  });
});

test('a changed module ships a new version: the old shell cache goes, others stay, and typed text waits for the reload', async () => {
  await withSite(async ({ browser, root }) => {
    const page = await firstVisit(browser);
    const before = versionOf(root);
    await page.evaluate(async () => (await caches.open('probe-report')).put('probe', new Response('kept')));
    const loaded = loads(page);

    // A query typed in the search box, as a note would be in its editor.
    await page.locator('.bar [data-search]').click();
    const box = page.getByLabel('Search text');
    await box.fill('in the beginning');

    appendFileSync(join(root, 'src/app/html.js'), '\n// changed\n');
    buildDeployment(root);
    const after = versionOf(root);
    assert.notEqual(after, before);

    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    await page.getByRole('button', { name: 'Reload to update' }).waitFor({ timeout: 20000 });
    // The page changes worker as the new one starts to activate; the old
    // cache goes as it ends.
    await page.evaluate(() => navigator.serviceWorker.ready.then((r) => r.active.state === 'activated'
      || new Promise((done) => r.active.addEventListener('statechange', done))));
    assert.deepEqual((await cacheNames(page)).sort(), ['probe-report', `shell-${after}`]);
    // Fetched past the browser's HTTP cache, which still holds the old file.
    const module = await page.evaluate(async (name) => (await (await caches.open(name)).match('src/app/html.js')).text(),
      `shell-${after}`);
    assert.match(module, /\/\/ changed\n$/);

    await page.evaluate(() => new Promise((r) => setTimeout(r, 1500)));
    assert.equal(loaded.count, 0, 'no reload while the box holds text');
    assert.equal(await box.inputValue(), 'in the beginning');

    await box.fill('');
    await page.waitForEvent('load', { timeout: 10000 });
    await waitForBoot(page);
    assert.equal(loaded.count, 1);
    assert.equal(await page.evaluate(async () => (await import('./src/app/running-version.js')).runningVersion()), after);
  });
});

test('a file missing from a new version fails its install, and the old worker goes on serving', async () => {
  await withSite(async ({ browser, root }) => {
    const page = await firstVisit(browser);
    const before = versionOf(root);
    appendFileSync(join(root, 'src/app/html.js'), '\n// changed\n');
    buildDeployment(root);
    rmSync(join(root, 'icons/icon-512.png'));

    const outcome = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update().catch(() => {});
      // Settled: failed, or (were the failure missed) in control.
      const settled = (w) => w.state === 'redundant' || w.state === 'activated';
      const worker = registration.installing;
      if (worker && !settled(worker)) {
        await new Promise((r) => worker.addEventListener('statechange', () => settled(worker) && r()));
      }
      return { active: registration.active.scriptURL, waiting: registration.waiting, caches: await caches.keys() };
    });
    assert.deepEqual(outcome.caches, [`shell-${before}`]);
    assert.equal(outcome.waiting, null);

    await browser.stopServer();
    await page.reload();
    await waitForBoot(page);
    assert.equal(await page.evaluate(async () => (await import('./src/app/running-version.js')).runningVersion()), before);
  });
});

test('the page passes Chromium\'s installability check', async () => {
  await withSite(async ({ browser }) => {
    const page = await firstVisit(browser);
    const cdp = await page.context().newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const { errors, data } = await cdp.send('Page.getAppManifest');
    assert.deepEqual(errors, []);
    const manifest = JSON.parse(data);
    assert.equal(manifest.name, 'Tovanel');
    for (const icon of manifest.icons) {
      const status = await page.evaluate((src) => fetch(src).then((r) => r.status), icon.src);
      assert.equal(status, 200, icon.src);
    }
  });
});

test('text a reload would lose: a filled text field or editable element, never a read-only or disabled one', async () => {
  const browser = await openBrowser();
  try {
    const page = await browser.newPage();
    await waitForBoot(page);
    const cases = [
      ['<input>', '', false],
      ['<input>', 'a', true],
      ['<input type="search">', 'a', true],
      ['<input type="password">', 'a', true],
      ['<textarea></textarea>', 'a note', true],
      ['<input readonly>', 'a', false],
      ['<input disabled>', 'a', false],
      ['<input type="checkbox" checked>', null, false],
      ['<dialog open><input></dialog>', 'a', true],
      ['<div contenteditable="true">a</div>', null, true],
      ['<div contenteditable="false">a</div>', null, false],
      ['<div contenteditable> </div>', null, false],
    ];
    const answers = await page.evaluate(async (all) => {
      const { holdsTypedText } = await import('./src/app/offline.js');
      return all.map(([markup, value]) => {
        const box = document.createElement('div');
        box.innerHTML = markup;
        const field = box.querySelector('input, textarea');
        if (value !== null) field.value = value;
        return holdsTypedText(box);
      });
    }, cases);
    assert.deepEqual(answers, cases.map(([, , busy]) => busy));
  } finally {
    await browser.close();
  }
});
