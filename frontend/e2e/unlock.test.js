// The unlock dialog in the real page: the keychain's question, answered by
// Unlock with what was typed, or by Not now and Escape with nothing.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { openBrowser, waitForBoot } from './harness.js';

let browser;
let page;
before(async () => {
  browser = await openBrowser();
  page = await browser.newPage();
  await waitForBoot(page);
});
after(() => browser?.close());

// Asks through the page's prompt; answers a handle on what it settles with.
const ask = () => page.evaluate(async () => {
  const { passphrase } = await import('/src/main.js');
  window.answered = undefined;
  passphrase.prompt().then((value) => { window.answered = value; });
});
const answered = () => page.waitForFunction(() => window.answered !== undefined).then(() => page.evaluate(() => window.answered));

test('Unlock answers the typed passphrase and empties the field', async () => {
  await ask();
  const dialog = page.getByRole('dialog', { name: 'Unlock sync' });
  await dialog.waitFor();
  assert.ok(await dialog.getByText('Your synced notes are encrypted. Enter the passphrase to sync on this device.').isVisible());
  await dialog.getByLabel('Passphrase').fill('correct horse');
  await dialog.getByRole('button', { name: 'Unlock' }).click();
  assert.equal(await answered(), 'correct horse');
  assert.equal(await page.getByRole('dialog', { name: 'Unlock sync' }).count(), 0);
});

test('Not now and Escape answer nothing', async () => {
  for (const decline of [() => page.getByRole('button', { name: 'Not now' }).click(), () => page.keyboard.press('Escape')]) {
    await ask();
    await page.getByRole('dialog', { name: 'Unlock sync' }).getByLabel('Passphrase').fill('typed');
    await decline();
    assert.equal(await answered(), null);
  }
});

test('the dialog as a reader sees it', async () => {
  const shots = process.env.SHOTS ?? '/tmp';
  for (const [width, height] of [[390, 844], [1440, 900]]) {
    for (const scheme of ['light', 'dark']) {
      await page.setViewportSize({ width, height });
      await page.emulateMedia({ colorScheme: scheme });
      await ask();
      await page.getByRole('dialog', { name: 'Unlock sync' }).waitFor();
      await page.screenshot({ path: `${shots}/unlock-${width}-${scheme}.png` });
      await page.keyboard.press('Escape');
      await answered();
    }
  }
});
