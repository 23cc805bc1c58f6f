// The search pane benchmark: in headless Chromium over the real page and the
// built KJV, the time from the last keystroke of a two-word query to the
// first frame painted with its results, over a fixed set of queries; median
// and 95th percentile, in total and less the pane's deliberate 150 ms pause
// after typing.
// Usage: node scripts/bench-search-pane.mjs   (after bash scripts/build.sh;
// VERBOSE=1 prints the time of each query, less the pause)
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

import { DEBOUNCE } from '../frontend/src/app/search-pane.js';
import { startServer } from './serve.mjs';

const QUERIES = [
  'love one', 'god so', 'faith hope', 'peace be', 'holy spirit', 'living water', 'bread life', 'good shepherd',
  'mercy seat', 'kingdom heaven', 'son man', 'fear lord', 'still small', 'burning bush', 'promised land',
  'new covenant', 'daily bread', 'light world', 'strong tower', 'eternal life',
];
const ROUNDS = 2;

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  const i = (s.length - 1) * q;
  const lo = Math.floor(i);
  return s[lo] + (s[Math.ceil(i)] - s[lo]) * (i - lo);
};

const { server, url } = await startServer({});
const profile = await mkdtemp(join(tmpdir(), 'tovanel-bench-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run'],
  viewport: { width: 1440, height: 900 },
  serviceWorkers: 'block',
});
try {
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(`${url}#/kjv/john/1`);
  await page.waitForFunction(() => document.documentElement.dataset.boot === 'ready', null, { timeout: 60000 });
  await page.keyboard.press('/');
  const box = page.locator('.search-pane input[type="search"]');

  // Resolves with the time of the first frame painted after the pane has
  // shown the result of `query` (the pane writes the query that ran into the
  // device preferences in the same task that shows its result).
  await page.evaluate(() => {
    const ran = () => JSON.parse(localStorage.getItem('tovanelbooks.device') ?? '{}').search?.query;
    window.paintedFor = (query) => new Promise((resolve) => {
      const frame = () => {
        if (ran() !== query) { requestAnimationFrame(frame); return; }
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now());
        channel.port2.postMessage(null); // runs once this frame is painted
      };
      requestAnimationFrame(frame);
    });
    window.keyAt = 0;
    document.addEventListener('keydown', (e) => { window.keyAt = e.timeStamp; }, true);
  });

  // The first search prepares the index; it is not timed.
  await box.fill('in the beginning');
  await page.evaluate(() => window.paintedFor('in the beginning'));

  const totals = [];
  for (let round = 0; round < ROUNDS; round++) {
    for (const query of QUERIES) {
      const head = query.slice(0, -1);
      await box.fill(head);
      await page.evaluate((q) => window.paintedFor(q), head);
      const painted = page.evaluate((q) => window.paintedFor(q), query);
      await box.press(query.at(-1));
      const at = await painted;
      totals.push(at - (await page.evaluate(() => window.keyAt)));
      if (process.env.VERBOSE) console.log(query, (totals.at(-1) - DEBOUNCE).toFixed(1));
    }
  }
  const after = totals.map((t) => t - DEBOUNCE);
  const line = (name, xs) => `${name}: p50 ${quantile(xs, 0.5).toFixed(1)} ms, p95 ${quantile(xs, 0.95).toFixed(1)} ms`;
  console.log(`keystroke to painted results, ${totals.length} two-word queries on the KJV`);
  console.log(line('  total, with the 150 ms pause', totals));
  console.log(line('  after the pause', after));
} finally {
  await context.close();
  server.close();
  server.closeAllConnections();
  await rm(profile, { recursive: true, force: true });
}
