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

test('a setup link asks first, naming the bucket; Keep and Escape decline', async () => {
  await page.setViewportSize({ width: 390, height: 844 });
  const askSetup = () => page.evaluate(async () => {
    const { setupQuestion } = await import('/src/main.js');
    window.answered = undefined;
    setupQuestion.ask({ bucket: 'my-notes', endpoint: 's3.amazonaws.com' }).then((value) => { window.answered = value; });
  });
  await askSetup();
  const dialog = page.getByRole('dialog', { name: 'Set up sync' });
  assert.ok(await dialog.getByText('the bucket my-notes at s3.amazonaws.com', { exact: false }).isVisible());
  await page.screenshot({ path: `${process.env.SHOTS ?? '/tmp'}/setup-confirm-390.png` });
  await dialog.getByRole('button', { name: 'Set up sync' }).click();
  assert.equal(await answered(), true);
  for (const decline of [() => page.getByRole('button', { name: 'Keep' }).click(), () => page.keyboard.press('Escape')]) {
    await askSetup();
    await page.getByRole('dialog', { name: 'Set up sync' }).waitFor();
    await decline();
    assert.notEqual(await answered(), true);
  }
});
