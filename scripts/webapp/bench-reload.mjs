// Times a reload of the web app to a ready page, from the offline worker's
// cache and from the network (worker and HTTP cache bypassed), in Chromium
// over 127.0.0.1 as a static host serves it; then again with the network
// slowed to a mobile link (150 ms round trip, 1.6 Mbit/s down).
//   xvfb-run -a node scripts/webapp/bench-reload.mjs [RUNS]
// Prints the median and range of each in milliseconds from the start of the
// navigation to the page marking itself ready.
import { openBrowser, waitForBoot } from '../../frontend/e2e/harness.js';

const RUNS = Number(process.argv[2] ?? 9);
const SLOW = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 };
const FAST = { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 };

const browser = await openBrowser({ host: true, worker: true });
try {
  const page = await browser.newPage(null);
  // Runs before the page has a root element, so it watches the document.
  await page.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (document.documentElement?.dataset.boot !== 'ready') return;
      window.readyAt = performance.now();
      observer.disconnect();
    }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-boot'] });
  });
  await page.goto(`${browser.url}#/kjv/john/3`);
  await waitForBoot(page);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');

  const time = async (fromNetwork) => {
    await cdp.send('Network.setBypassServiceWorker', { bypass: fromNetwork });
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: fromNetwork });
    const runs = [];
    for (let i = 0; i < RUNS; i += 1) {
      await page.reload();
      await waitForBoot(page);
      await page.waitForFunction(() => window.readyAt !== undefined);
      runs.push(await page.evaluate(() => window.readyAt));
    }
    runs.sort((a, b) => a - b);
    return `median ${runs[runs.length >> 1].toFixed(0)} ms (${runs[0].toFixed(0)} to ${runs.at(-1).toFixed(0)})`;
  };

  for (const [link, conditions] of [['127.0.0.1', FAST], ['slow link', SLOW]]) {
    await cdp.send('Network.emulateNetworkConditions', conditions);
    console.log(`${link}, worker's cache: ${await time(false)}`);
    console.log(`${link}, network:        ${await time(true)}`);
  }
} finally {
  await browser.close();
}
