// Settings, Versions in a real browser over the real page and the built
// data: the YLT downloaded with its progress seen, read offline and removed;
// the last version kept; a failed download tried again for only its missing
// files; every control off while offline; an update check with one site
// unreached; versions added from another site's address.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { certificate, startAddonSite, translationFiles } from './addon-server.js';
import { audit, inApp, loadApp, openBrowser } from './harness.js';

const SHOTS = process.env.SHOTS ?? '/tmp/shots-versions';
const WIDE = { width: 1440, height: 900 };
const PHONE = { width: 390, height: 844 };
const YLT = "Young's Literal Translation";

let browser, certDir, site, gone, closed;

before(async () => {
  certDir = await mkdtemp(join(tmpdir(), 'tovanel-tls-'));
  const tls = await certificate(certDir);
  site = await startAddonSite({ tls });
  gone = await startAddonSite({ tls });
  closed = await startAddonSite({ tls, cors: false });
  browser = await openBrowser({ viewport: WIDE, args: ['--ignore-certificate-errors'] });
  await mkdir(SHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await Promise.all([site?.close(), gone?.close(), closed?.close()]);
  if (certDir) await rm(certDir, { recursive: true, force: true });
});

async function openVersions(address = '#/kjv/john/3') {
  const page = await browser.newPage(null);
  await loadApp(page, `${browser.url}${address}?settings=versions`);
  await page.locator('.version-row[data-id="ylt"]').waitFor();
  return page;
}

const row = (page, id) => page.locator(`.version-row[data-id="${id}"]`);
// Every row's id and box, top to bottom.
const boxes = (page) => page.locator('.version-row').evaluateAll((rows) => rows.map((r) => {
  const { top, height } = r.getBoundingClientRect();
  return { id: r.dataset.id, top: Math.round(top), height: Math.round(height) };
}));
const storedStores = (page) => page.evaluate(async () => {
  const { LocalDB } = await import('./src/adapters/local-db.js');
  return [...new Set((await LocalDB.createInstance({ name: 'bible-files' }).keys()).map((k) => k.split('\n')[0]))];
});
const installed = (page) => inApp(page, ({ queries, me }) => queries.installedAddons(me, 'translation').map((a) => a.id));

// Fetches the manifest at `address` and installs it.
async function addFromUrl(page, address, name) {
  await page.getByRole('textbox', { name: 'Manifest URL' }).fill(address);
  await page.getByRole('button', { name: 'Fetch' }).click();
  await page.getByRole('button', { name: `Install ${name}` }).click();
}

async function shoot(page, name) {
  for (const [size, viewport] of [['phone', PHONE], ['wide', WIDE]]) {
    await page.setViewportSize(viewport);
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.screenshot({ path: join(SHOTS, `${name}-${size}-${scheme}.png`), fullPage: false });
    }
  }
  await page.setViewportSize(WIDE);
  await page.emulateMedia({ colorScheme: 'light' });
}

test('the library lists the KJV first, then the catalog, and keeps the last version', async () => {
  const page = await openVersions();
  // The KJV leads once the versions read are known.
  await row(page, 'kjv').getByText('Reading', { exact: true }).waitFor();
  assert.deepEqual((await boxes(page)).map((b) => b.id), ['kjv', 'asv', 'darby', 'dra', 'web', 'ylt']);
  for (const [id, unmarked] of [['asv', true], ['ylt', true], ['kjv', false], ['web', false]]) {
    assert.equal(await row(page, id).getByText('This edition has no red letters.').count(), unmarked ? 1 : 0, id);
  }
  assert.match(await row(page, 'ylt').locator('.meta').first().textContent(), /^Public domain · \d+\.\d MB$/);
  // Strong's covers the KJV: its row holds the switch, and only its row.
  await row(page, 'kjv').getByRole('switch', { name: "Strong's word study" }).waitFor();
  assert.equal(await page.getByRole('switch', { name: "Strong's word study" }).count(), 1);
  await row(page, 'kjv').getByRole('button', { name: 'Remove', exact: false }).click();
  await row(page, 'kjv').getByRole('alert').getByText('You need one version to read.').waitFor();
  assert.equal(await row(page, 'kjv').getByRole('button', { name: 'Confirm remove' }).count(), 0);
  assert.deepEqual(await installed(page), ['kjv']);
  await page.waitForFunction(() => !document.querySelector('.checks .hint')?.textContent.startsWith('Checking'));
  await audit(page, 'Versions');
  await shoot(page, 'versions');
});

test('the YLT downloads with its progress in place, reads offline, and leaves on Remove', async () => {
  const page = await openVersions();
  const before = await boxes(page);
  // Every value the progress bar and its count take, and every box of
  // the rows while it moves.
  await page.evaluate(() => {
    window.seen = { values: [], counts: [], boxes: [] };
    new MutationObserver(() => {
      const bar = document.querySelector('.version-row[data-id="ylt"] [role="progressbar"]');
      if (!bar) return;
      window.seen.values.push(`${bar.getAttribute('aria-valuenow')}/${bar.getAttribute('aria-valuemax')}`);
      window.seen.counts.push(bar.nextElementSibling.textContent);
      window.seen.boxes.push([...document.querySelectorAll('.version-row')].map((r) => Math.round(r.getBoundingClientRect().top)));
    }).observe(document.querySelector('.versions'), { subtree: true, childList: true, attributes: true, characterData: true });
  });
  await page.getByRole('button', { name: `Download ${YLT}` }).click();
  await row(page, 'ylt').getByText('On this device').waitFor({ timeout: 60000 });
  const seen = await page.evaluate(() => window.seen);
  assert.equal(seen.values[0], '0/66');
  assert.ok(seen.values.length > 10, `progress moved: ${seen.values.join(' ')}`);
  assert.ok(seen.values.some((v) => v !== '0/66' && v !== '66/66'), 'progress between the ends');
  assert.match(seen.counts.at(-1), /^Downloading \d+ of 66$/);
  const tops = before.map((b) => b.top);
  for (const b of seen.boxes) assert.deepEqual(b, tops, 'no row moves while the YLT downloads');
  const after = await boxes(page);
  assert.deepEqual(after.map((b) => [b.id, b.top, b.height]), before.map((b) => [b.id, b.top, b.height]));
  assert.deepEqual((await installed(page)).sort(), ['kjv', 'ylt']);

  // Read it offline: books never opened come from this device, in the
  // page and in a loader started afresh.
  await browser.context.setOffline(true);
  try {
    for (const [address, ref] of [['#/ylt/john/3', 'john.3.16'], ['#/ylt/rev/22', 'rev.22.21']]) {
      await page.evaluate((a) => { window.location.hash = a; }, address);
      await page.locator(`.chapter .verse[data-ref="${ref}"]`).waitFor();
    }
    const fresh = await page.evaluate(async () => {
      const { createBible, verseText } = await import('./src/bible.js');
      const bible = createBible();
      const [ylt] = await bible.translations([{ id: 'ylt', url: 'bible/ylt/addon.json', type: 'translation' }]);
      return { whole: await bible.isOffline(ylt), text: verseText(await bible.book('ylt', 'john'), 3, 16) };
    });
    assert.equal(fresh.whole, true);
    assert.match(fresh.text, /for God did so love the world/i);
  } finally {
    await browser.context.setOffline(false);
  }

  await page.goto(`${browser.url}#/kjv/john/3?settings=versions`);
  await row(page, 'ylt').getByText('On this device').waitFor();
  // The catalog's rows join the installed ones once it is read.
  await page.waitForFunction((count) => document.querySelectorAll('.version-row').length === count, before.length);
  const held = await boxes(page);
  const remove = row(page, 'ylt').getByRole('button', { name: `Remove ${YLT}` });
  const confirm = row(page, 'ylt').getByRole('group', { name: `Remove ${YLT} from this account? Its files leave this device.` });
  // Escape keeps, inside the dialog, and gives focus back to Remove.
  await remove.click();
  await confirm.getByRole('button', { name: 'Keep' }).and(page.locator(':focus')).waitFor();
  await page.keyboard.press('Escape');
  await confirm.waitFor({ state: 'detached' });
  assert.equal(await remove.evaluate((el) => el === document.activeElement), true);
  assert.equal(await page.getByRole('dialog', { name: 'Settings' }).count(), 1);
  await remove.click();
  await confirm.getByRole('button', { name: 'Confirm remove' }).click();
  await page.getByRole('button', { name: `Download ${YLT}` }).waitFor();
  assert.deepEqual((await boxes(page)).map((b) => b.id), held.map((b) => b.id), 'the YLT keeps its place');
  assert.deepEqual(await installed(page), ['kjv']);
  assert.ok(!(await storedStores(page)).some((s) => s.startsWith('bible-ylt')), 'its files left this device');
});

test('add from a URL: a manifest found and installed, a file that is no manifest, a site that refuses reads', async () => {
  site.set('addons/tst', translationFiles({ id: 'tst', version: '7', books: ['gen', 'exod'] }));
  site.set('addons/junk', { 'addon.json': JSON.stringify({ hello: 'world' }) });
  closed.set('addons/tst', translationFiles({ id: 'tst', version: '7' }));
  const page = await openVersions();
  const field = page.getByRole('textbox', { name: 'Manifest URL' });
  const fetch = page.getByRole('button', { name: 'Fetch' });
  const addArea = page.locator('.add-url');
  for (const [address, message] of [
    [`${site.url}addons/junk/addon.json`, 'That is not an addon manifest.'],
    [`${closed.url}addons/tst/addon.json`, 'Could not reach that URL. The site must allow this app to read it (CORS).'],
  ]) {
    await field.fill(address);
    await fetch.click();
    await addArea.getByRole('alert').getByText(message).waitFor();
  }
  assert.equal(await installed(page).then((ids) => ids.includes('tst')), false);

  // The second book fails the first time: the row offers Try again, and
  // the new attempt fetches only that book.
  site.fail('/addons/tst/exod.jsonz', 503);
  await field.fill(`  ${site.url}addons/tst/addon.json `);
  await fetch.click();
  const found = addArea.locator('.found');
  await found.getByText('Test tst').waitFor();
  assert.equal(await found.locator('.meta').textContent(), '2 books');
  await found.getByRole('button', { name: 'Install Test tst' }).click();
  assert.equal(await field.inputValue(), '');
  await row(page, 'tst').getByRole('button', { name: 'Try again to download Test tst' }).waitFor();
  await row(page, 'tst').getByRole('alert').getByText('The download stopped. Check the connection and try again.').waitFor();
  assert.deepEqual((await boxes(page)).map((b) => b.id), ['kjv', 'asv', 'darby', 'dra', 'web', 'ylt', 'tst']);
  site.fail('/addons/tst/exod.jsonz', 0);
  const gen = site.hits.get('/addons/tst/gen.jsonz');
  await row(page, 'tst').getByRole('button', { name: 'Try again to download Test tst' }).click();
  await row(page, 'tst').getByText('On this device').waitFor();
  assert.equal(site.hits.get('/addons/tst/gen.jsonz'), gen, 'Genesis is not fetched again');
  assert.equal(await row(page, 'tst').getByRole('alert').count(), 0);
  await shoot(page, 'versions-added');
});

test('an update check names the site it could not reach; a new version waits behind Update', async () => {
  gone.set('addons/far', translationFiles({ id: 'far', version: '1', books: ['gen'] }));
  site.set('addons/upd', translationFiles({ id: 'upd', version: '1', books: ['gen', 'exod'] }));
  const page = await openVersions();
  await addFromUrl(page, `${gone.url}addons/far/addon.json`, 'Test far');
  await addFromUrl(page, `${site.url}addons/upd/addon.json`, 'Test upd');
  await row(page, 'far').getByText('On this device').waitFor();
  await row(page, 'upd').getByText('On this device').waitFor();
  await gone.close();
  gone = null;
  // upd offers version 2, whose second book fails: the check finds it, and
  // the device keeps version 1 until it downloads.
  site.set('addons/upd', translationFiles({ id: 'upd', version: '2', books: ['gen', 'exod'] }));
  site.fail('/addons/upd/exod.jsonz', 503);
  await page.getByRole('button', { name: 'Check for updates' }).click();
  const status = page.locator('.checks .hint');
  await status.getByText('Could not check Test far. Try again when you are online.').waitFor({ timeout: 30000 });
  await row(page, 'upd').getByText('Update available. This device keeps the one it has until the update downloads.').waitFor();
  await shoot(page, 'versions-update');
  site.fail('/addons/upd/exod.jsonz', 0);
  await row(page, 'upd').getByRole('button', { name: 'Update Test upd' }).click();
  await row(page, 'upd').getByText('On this device').waitFor();
  await status.getByText(/^Could not check Test far\./).waitFor();
  // A loader started afresh reads the new version from this device.
  const text = await inApp(page, async ({ queries, me }) => {
    const { createBible, verseText } = await import('./src/bible.js');
    const bible = createBible();
    await bible.translations([queries.findAddon(me, 'upd')]);
    return verseText(await bible.book('upd', 'exod'), 1, 1);
  });
  assert.equal(text, 'exod in version 2');
});

test('offline, every download, try again, update and check is off, and the screen says why', async () => {
  const page = await openVersions();
  await browser.context.setOffline(true);
  try {
    await page.getByRole('status').getByText('You are offline. Downloads need a connection.').waitFor();
    const controls = page.locator('.version-control button, .checks button');
    const states = await controls.evaluateAll((buttons) => buttons.map((b) => [b.getAttribute('aria-label'), b.disabled]));
    assert.ok(states.length >= 5, JSON.stringify(states));
    assert.deepEqual(states.filter(([, off]) => !off), [], 'every control is off');
    assert.equal(await row(page, 'kjv').getByRole('switch', { name: "Strong's word study" }).isDisabled(), true);
    await shoot(page, 'versions-offline');
    // Opened offline, the list of versions cannot load; the installed ones
    // still show.
    await page.evaluate(() => { window.location.hash = '#/kjv/john/3'; });
    await page.locator('.version-list').waitFor({ state: 'detached' });
    await page.evaluate(() => { window.location.hash = '#/kjv/john/3?settings=versions'; });
    await page.getByRole('alert').getByText('Could not load the list of versions.').waitFor();
    const shown = (await boxes(page)).map((b) => b.id);
    assert.deepEqual([...shown].sort(), (await installed(page)).sort());
    assert.ok(shown.includes('kjv'));
  } finally {
    await browser.context.setOffline(false);
  }
  await page.getByRole('button', { name: 'Check for updates' }).and(page.locator(':enabled')).waitFor();
  assert.equal(await page.getByText('You are offline. Downloads need a connection.').count(), 0);
});
