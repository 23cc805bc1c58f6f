// The scripts the shell puts into every page (the bridge object and the
// link-click script), in a real browser. A stand-in for WebKit's message
// handler records what the page would send to the shell.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { openBrowser } from '../../frontend/e2e/harness.js';

const page = (name) => readFile(new URL(`../page/${name}`, import.meta.url), 'utf8');

// The shell's handler answers whether it handed the address over; this one
// refuses addresses containing "refuse".
// The credential store's handler answers as the shell does: { value } or
// { fault }; this one keeps texts in a map and faults by name.
const FAKE_WEBKIT = `window.posted = [];
  window.kept = new Map();
  window.webkit = { messageHandlers: {
    opener: { postMessage(url) {
      window.posted.push(url);
      return Promise.resolve(!url.includes('refuse'));
    } },
    secrets: { postMessage({ op, name, value }) {
      if (['refused', 'unavailable', 'failed', 'strange'].includes(name)) return Promise.resolve({ fault: name });
      if (op === 'store') window.kept.set(name, value);
      if (op === 'remove') window.kept.delete(name);
      return Promise.resolve({ value: op === 'read' ? window.kept.get(name) ?? null : null });
    } },
  } };`;

const LINKS = `<!doctype html><meta charset="utf-8"><link rel="icon" href="data:,">
  <a id="blank" href="https://example.org/blank" target="_blank">blank</a>
  <a id="plain" href="https://example.org/plain">plain</a>
  <a href="https://example.org/inner" target="_blank"><span id="inner">inner</span></a>
  <a id="mail" href="mailto:reader@example.org" target="_blank">mail</a>
  <a id="tel" href="tel:+15551234" target="_blank">tel</a>
  <a id="ftp" href="ftp://example.org/" target="_blank">ftp</a>
  <a id="shell" href="tovanel://localhost/#/kjv/john/1" target="_blank">shell</a>
  <a id="handled" href="https://example.org/handled" target="_blank" onclick="event.preventDefault()">handled</a>
  <a id="nohref" target="_blank">no address</a>
  <a id="relative" href="notes.html" target="_blank">relative</a>
  <script>
    // Registered after the shell's listener, so it sees what that did;
    // then it keeps the browser on this page.
    window.prevented = [];
    addEventListener('click', (e) => { window.prevented.push(e.defaultPrevented); e.preventDefault(); });
  </script>`;

let browser;
let root;

before(async () => {
  root = await mkdtemp(join(tmpdir(), 'tovanel-links-'));
  await writeFile(join(root, 'index.html'), LINKS);
  browser = await openBrowser({ root });
  await browser.context.addInitScript({ content: FAKE_WEBKIT });
  await browser.context.addInitScript({ content: await page('bridge.js') });
  await browser.context.addInitScript({ content: await page('link-click.js') });
});

after(async () => {
  await browser?.close();
  await rm(root, { recursive: true, force: true });
});

test('link clicks that ask for a new window go to the default handler', async () => {
  const tab = await browser.newPage();
  const cases = [
    ['#blank', {}, 'https://example.org/blank'],
    ['#plain', {}, null],
    ['#plain', { modifiers: ['Control'] }, 'https://example.org/plain'],
    ['#plain', { modifiers: ['Shift'] }, 'https://example.org/plain'],
    ['#blank', { modifiers: ['Meta'] }, null],
    ['#blank', { modifiers: ['Alt'] }, null],
    ['#blank', { button: 'middle' }, null],
    ['#inner', {}, 'https://example.org/inner'],
    ['#mail', {}, 'mailto:reader@example.org'],
    ['#tel', {}, 'tel:+15551234'],
    ['#ftp', {}, null],
    ['#shell', {}, null],
    ['#handled', {}, null],
    ['#nohref', {}, null],
    ['#relative', {}, `${browser.url}notes.html`],
  ];
  for (const [selector, options, expected] of cases) {
    await tab.evaluate(() => { window.posted.length = 0; window.prevented.length = 0; });
    await tab.click(selector, options);
    const { posted, prevented } = await tab.evaluate(() => ({ posted: [...window.posted], prevented: [...window.prevented] }));
    const label = `${selector} ${JSON.stringify(options)}`;
    assert.deepEqual(posted, expected ? [expected] : [], label);
    // The shell's listener takes the click from the web view exactly when
    // it hands the link over (the page's own handler aside).
    if (options.button !== 'middle' && selector !== '#handled') assert.deepEqual(prevented, [Boolean(expected)], label);
  }
  assert.deepEqual(browser.errors, []);
});

test('the bridge object resolves once the shell took the address and rejects a refusal', async () => {
  const tab = await browser.newPage();
  const result = await tab.evaluate(async () => {
    const { opener } = window.__TOVANEL__;
    const opened = await opener.openUrl(new URL('https://tovanel.app/help'));
    const refused = await opener.openUrl('https://refuse.example/').then(() => 'resolved', (e) => e.message);
    return { opened, refused, posted: window.posted, frozen: Object.isFrozen(window.__TOVANEL__.opener) };
  });
  assert.deepEqual(result, {
    opened: undefined,
    refused: 'This address cannot be opened.',
    posted: ['https://tovanel.app/help', 'https://refuse.example/'],
    frozen: true,
  });
});

test('the bridge object keeps secrets through the shell and rejects a fault with its kind', async () => {
  const tab = await browser.newPage();
  const result = await tab.evaluate(async () => {
    const { secrets } = window.__TOVANEL__;
    const kind = (promise) => promise.then(() => 'resolved', (e) => e.kind);
    const stored = await secrets.store('token.a', 'one');
    await secrets.store('token.a', 'two');
    const read = await secrets.read('token.a');
    const removed = await secrets.remove('token.a');
    return {
      stored, read, removed, after: await secrets.read('token.a'),
      faults: await Promise.all(['refused', 'unavailable', 'failed', 'strange'].map((name) => kind(secrets.read(name)))),
      frozen: Object.isFrozen(secrets),
    };
  });
  assert.deepEqual(result, {
    stored: undefined, read: 'two', removed: undefined, after: null,
    faults: ['refused', 'unavailable', 'failed', 'failed'],
    frozen: true,
  });
});

test('without the shell\'s message handler there is no bridge object', async () => {
  const tab = await browser.newPage();
  // The bridge reaches the page only through `window`; run it against
  // stand-in globals.
  const present = await tab.evaluate((bridge) => {
    const run = (global) => { new Function('window', bridge)(global); return Object.keys(global.__TOVANEL__ ?? {}).join(); };
    return [run({}), run({ webkit: {} }), run({ webkit: { messageHandlers: { opener: {} } } }),
      run({ webkit: { messageHandlers: { opener: {}, secrets: {} } } })];
  }, await page('bridge.js'));
  assert.deepEqual(present, ['', '', 'opener', 'opener,secrets']);
});
