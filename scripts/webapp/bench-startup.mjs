// Start-up of the web app in Chromium over 127.0.0.1, served as a static
// host serves it: first visits on fresh profiles (cold: no worker, no HTTP
// cache, no stored Bible), over 127.0.0.1 and over a slowed link (150 ms
// round trip, 1.6 Mbit/s down), then reloads of a page from the offline
// worker's cache (warm) and from the network (worker and HTTP cache
// bypassed), over each link.
//
//   xvfb-run -a node scripts/webapp/bench-startup.mjs [RUNS] [ROOT]
//
// ROOT is the deployment to serve (frontend/ by default), so that another
// build's can be timed on the same machine.
//
// For each, the median and range in milliseconds from the start of the
// navigation to each step of start-up: the core's file fetched, the first
// render into #app, the first contentful paint, the page marking itself
// ready, and the chapter's text painted (the paint the reader sees). The load average is
// printed beside them: a loaded machine swings; compare medians, and the
// quickest rounds for what a quiet machine does.
import { loadavg } from 'node:os';

import { openBrowser, waitForBoot } from '../../frontend/e2e/harness.js';

const RUNS = Number(process.argv[2] ?? 9);
const ROOT = process.argv[3];
const SLOW = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 };
const FAST = { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 };

// Runs in each document before its own scripts: notes when the chapter's
// text is first painted, when #app is first rendered into and when the
// page marks itself ready. The chapter's text is timed by Element Timing:
// each element of it is marked as it enters the document, before it can be
// painted, and an entry keeps its mark even when its element has since gone
// (a last screen the live view replaced), where a largest-contentful-paint
// entry would lose it.
function watchStart() {
  const TEXT = '.chapter .text, .chapter .text *';
  const mark = (el) => el.setAttribute('elementtiming', 'chapter-text');
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node.nodeType !== Node.ELEMENT_NODE) continue;
        if (node.matches(TEXT)) mark(node);
        node.querySelectorAll(TEXT).forEach(mark);
      }
    }
  }).observe(document, { childList: true, subtree: true });
  new MutationObserver((_, observer) => {
    if (!document.getElementById('app')?.firstElementChild) return;
    window.renderAt = performance.now();
    observer.disconnect();
  }).observe(document, { childList: true, subtree: true });
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (window.textAt === undefined && entry.identifier === 'chapter-text') window.textAt = entry.renderTime || entry.startTime;
    }
  }).observe({ type: 'element', buffered: true });
  new MutationObserver((_, observer) => {
    if (document.documentElement?.dataset.boot !== 'ready') return;
    window.readyAt = performance.now();
    observer.disconnect();
  }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-boot'] });
}

// The page's times once all are known.
async function times(page) {
  await waitForBoot(page);
  await page.waitForFunction(() => window.textAt !== undefined && window.readyAt !== undefined, null, { timeout: 20000 });
  return page.evaluate(() => ({
    core: performance.getEntriesByType('resource').find((e) => e.name.endsWith('/tovanel-core.wasm'))?.responseEnd ?? NaN,
    render: window.renderAt,
    paint: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN,
    ready: window.readyAt,
    text: window.textAt,
  }));
}

const STEPS = [['core', 'core fetched'], ['render', 'first render'], ['paint', 'first paint'], ['ready', 'ready'], ['text', 'chapter text']];

function summary(runs) {
  const line = (key) => {
    const values = runs.map((r) => r[key]).sort((a, b) => a - b);
    return `${values[values.length >> 1].toFixed(0)} (${values[0].toFixed(0)} to ${values.at(-1).toFixed(0)})`;
  };
  return `${STEPS.map(([key, name]) => `${name} ${line(key)}`).join(', ')} ms; load ${loadavg()[0].toFixed(2)}`;
}

// First visits on fresh profiles over a link with `conditions`.
async function firstVisits(conditions) {
  const runs = [];
  for (let i = 0; i < RUNS; i += 1) {
    const browser = await openBrowser({ root: ROOT, host: true, worker: true });
    try {
      const page = await browser.newPage(null);
      await page.addInitScript(watchStart);
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions', conditions);
      await page.goto(browser.url);
      runs.push(await times(page));
    } finally {
      await browser.close();
    }
  }
  return summary(runs);
}

console.log(`127.0.0.1, first visit (cold):      ${await firstVisits(FAST)}`);
console.log(`slow link, first visit (cold):      ${await firstVisits(SLOW)}`);

const browser = await openBrowser({ root: ROOT, host: true, worker: true });
try {
  const page = await browser.newPage(null);
  await page.addInitScript(watchStart);
  await page.goto(browser.url);
  await times(page);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');

  const reloads = async (fromNetwork) => {
    await cdp.send('Network.setBypassServiceWorker', { bypass: fromNetwork });
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: fromNetwork });
    const runs = [];
    for (let i = 0; i < RUNS; i += 1) {
      await page.reload();
      runs.push(await times(page));
    }
    return summary(runs);
  };

  for (const [link, conditions] of [['127.0.0.1', FAST], ['slow link', SLOW]]) {
    await cdp.send('Network.emulateNetworkConditions', conditions);
    console.log(`${link}, reload from the worker (warm): ${await reloads(false)}`);
    console.log(`${link}, reload from the network:       ${await reloads(true)}`);
  }
} finally {
  await browser.close();
}
