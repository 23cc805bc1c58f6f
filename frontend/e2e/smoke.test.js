import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { openBrowser, waitForBoot } from './harness.js';

let browser;
before(async () => { browser = await openBrowser(); });
after(async () => { await browser?.close(); });

test('the page boots and the core answers in the page', async () => {
  const page = await browser.newPage();
  await waitForBoot(page);
  const answer = await page.evaluate(async () => {
    const { loadCore } = await import('./src/core.js');
    const core = await loadCore();
    return [core.eventVersion(), core.utf16Length('J\u00e9sus \u{1F600}')];
  });
  assert.deepEqual(answer, ['v1', 8]);
  assert.deepEqual(browser.errors, []);
});

test('the core answers inside a module worker', async () => {
  const page = await browser.newPage();
  await waitForBoot(page);
  const answer = await page.evaluate(async () => {
    const source = `import { loadCore } from '${location.origin}/src/core.js';
      const core = await loadCore();
      postMessage(core.utf16Length('\u{1F600}\u{1F600}'));`;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    const worker = new Worker(url, { type: 'module' });
    return new Promise((resolve, reject) => {
      worker.onmessage = (e) => resolve(e.data);
      worker.onerror = (e) => reject(new Error(e.message));
    });
  });
  assert.equal(answer, 4);
});
