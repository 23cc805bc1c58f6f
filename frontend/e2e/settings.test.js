// The settings dialog in a real browser over the real page and data: the
// menu and the route, focus, closing, the phone layout, and what each
// section does.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { audit, inApp, installVersion, loadApp, openBrowser } from './harness.js';

// Screenshots for a reader's look; never committed.
const SHOTS = process.env.SHOTS ?? '/tmp/settings-shots';

const PHONE = { width: 390, height: 844 };
const WIDE = { width: 1440, height: 900 };

const load = (browser, page, address) => loadApp(page, `${browser.url}${address}`);

async function open(browser, address = '#/kjv/john/1') {
  const page = await browser.newPage(null);
  await load(browser, page, address);
  return page;
}

const hash = (page) => page.evaluate(() => location.hash);
const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  return `${el.tagName.toLowerCase()} ${el.getAttribute('aria-label') ?? el.textContent.trim()}`;
});
const rect = (locator) => locator.evaluate((el) => {
  const r = el.getBoundingClientRect();
  return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };
});
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const shown = (locator) => locator.evaluate((el) => el.getClientRects().length > 0);

describe('the dialog in a wide window', () => {
  let browser;
  before(async () => { browser = await openBrowser({ viewport: WIDE }); });
  after(async () => { await browser?.close(); });

  test('the gear opens the menu beside Reading; sections route without history entries and take focus', async () => {
    const page = await open(browser);
    const entries = await page.evaluate(() => history.length);
    await page.getByRole('button', { name: 'Settings, sync off' }).click();
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor();
    assert.equal(await hash(page), '#/kjv/john/1?settings');
    assert.equal(await focused(page), 'button Reading', 'the menu screen focuses its current item');
    assert.deepEqual(await rect(dialog), { x: 280, y: 130, width: 880, height: 640 });
    assert.equal((await rect(dialog.getByRole('navigation'))).width, 220);
    assert.equal(await dialog.getByRole('heading', { name: 'Reading' }).count(), 1, 'Reading shows beside the menu');
    const menu = dialog.getByRole('navigation', { name: 'Settings' });
    assert.deepEqual(await menu.getByRole('button').allTextContents(), ['Reading', 'History', 'Sync', 'Versions', 'Account', 'About']);

    await menu.getByRole('button', { name: 'Account' }).click();
    await page.waitForFunction(() => location.hash === '#/kjv/john/1?settings=account');
    assert.equal(await focused(page), 'h3 Account', 'a section screen focuses its heading');
    assert.equal(await menu.getByRole('button', { name: 'Account' }).getAttribute('aria-current'), 'page');
    assert.equal(await menu.getByRole('button', { name: 'Reading' }).getAttribute('aria-current'), null);
    assert.match(await dialog.textContent(), /My Account\s*Your notes live on this device\./);
    assert.equal(await shown(dialog.locator('.settings-back')), false, 'no way back beside the menu');
    assert.equal(await page.evaluate(() => history.length), entries + 1, 'opening is one entry; moving is none');

    // An address for a section with no screen here opens the menu.
    await load(browser, page, '#/kjv/john/3?settings=nowhere');
    await dialog.waitFor();
    assert.equal(await focused(page), 'button Reading');

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await hash(page), '#/kjv/john/3');
  });

  test('Escape and the backdrop close it and give focus back; presses inside keep it', async () => {
    const page = await open(browser);
    const gear = page.getByRole('button', { name: 'Settings, sync off' });
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await gear.focus();
    await page.keyboard.press('Enter');
    await dialog.waitFor();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.activeElement?.matches('.bar [data-settings]'));
    assert.equal(await hash(page), '#/kjv/john/1');

    await gear.click();
    await dialog.waitFor();
    const box = await rect(dialog);
    await page.mouse.click(box.x + 5, box.y + box.height - 5);
    await page.mouse.click(box.x + 400, box.y + 300);
    assert.equal(await dialog.count(), 1, 'a press inside keeps the dialog');
    await page.mouse.click(box.x - 40, box.y + 100);
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await hash(page), '#/kjv/john/1');
  });

  test('a section with a status shows it as a dot and in its name', async () => {
    const page = await open(browser);
    const names = await page.evaluate(async () => {
      const { render } = await import('preact');
      const { html } = await import('/src/app/html.js');
      const { SettingsMenu } = await import('/src/app/SettingsMenu.js');
      const host = document.createElement('div');
      document.body.append(host);
      const rows = [{ key: 'reading', title: 'Reading' }, { key: 'sync', title: 'Sync', dot: 'syncState' }];
      const seen = [];
      for (const state of ['off', 'idle', 'syncing', 'error']) {
        render(html`<${SettingsMenu} rows=${rows} current="sync" syncState=${state} onPick=${() => {}} />`, host);
        const button = host.querySelector('[data-key="sync"]');
        seen.push([button.getAttribute('aria-label'), button.querySelector('.dot').dataset.state,
          button.getAttribute('aria-current')]);
      }
      return seen;
    });
    assert.deepEqual(names, [['Sync, off', 'off', 'page'], ['Sync, in sync', 'idle', 'page'],
      ['Sync, syncing', 'syncing', 'page'], ['Sync, error', 'error', 'page']]);
  });
});

describe('the dialog on a phone', () => {
  let browser;
  before(async () => { browser = await openBrowser({ viewport: PHONE }); });
  after(async () => { await browser?.close(); });

  test('fills the screen with the menu or one section, with a way back to the menu', async () => {
    const page = await open(browser);
    await page.getByRole('button', { name: 'Settings, sync off' }).click();
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor();
    assert.deepEqual(await rect(dialog), { x: 0, y: 0, width: 390, height: 844 });
    // Hidden parts leave the accessibility tree, so they are found by class.
    const menu = dialog.locator('.settings-menu');
    assert.equal(await shown(menu), true);
    assert.equal(await shown(dialog.locator('.settings-body')), false, 'the menu alone');
    assert.equal(await focused(page), 'button Reading');

    await menu.getByRole('button', { name: 'Reading' }).click();
    await page.waitForFunction(() => location.hash.endsWith('?settings=reading'));
    assert.equal(await shown(menu), false, 'one section alone');
    assert.equal(await focused(page), 'h3 Reading');
    const back = dialog.getByRole('button', { name: 'All settings' });
    assert.equal(await back.textContent(), 'Settings');
    assert.equal(await shown(dialog.getByRole('button', { name: 'Close settings' })), true);
    await audit(page, 'phone, Reading');
    await back.click();
    await page.waitForFunction(() => location.hash.endsWith('?settings'));
    assert.equal(await shown(menu), true);
    assert.equal(await focused(page), 'button Reading', 'back on the menu, focus is on the section left');
    await page.getByRole('button', { name: 'Close settings' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await hash(page), '#/kjv/john/1');
  });
});

// Opens the page on a section of the dialog.
async function section(browser, page, key, place = '#/kjv/john/3') {
  await load(browser, page, `${place}?settings=${key}`);
  const dialog = page.getByRole('dialog', { name: 'Settings' });
  await dialog.waitFor();
  return dialog;
}


describe('Reading', () => {
  let browser;
  before(async () => { browser = await openBrowser({ viewport: WIDE }); });
  after(async () => { await browser?.close(); });

  const theme = (page) => page.evaluate(() => document.documentElement.dataset.theme ?? 'system');

  test('the theme is one choice of three, by pointer or arrow keys, and stays across a reload', async () => {
    const page = await open(browser);
    let dialog = await section(browser, page, 'reading');
    const group = dialog.getByRole('radiogroup', { name: 'Theme' });
    const checked = () => group.getByRole('radio', { checked: true }).getAttribute('value');
    assert.deepEqual(await group.getByRole('radio').evaluateAll((els) => els.map((el) => el.labels[0].textContent)),
      ['System', 'Light', 'Dark']);
    assert.equal(await checked(), 'system');
    assert.match(await dialog.textContent(), /System follows this device's own light or dark setting\./);
    await group.getByRole('radio', { name: 'Dark' }).click();
    assert.equal(await theme(page), 'dark');
    await group.getByRole('radio', { name: 'Dark' }).focus();
    await page.keyboard.press('ArrowLeft');
    assert.equal(await theme(page), 'light');
    assert.equal(await checked(), 'light');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await theme(page), 'system');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await theme(page), 'dark', 'the arrows go round');
    dialog = await section(browser, page, 'reading');
    assert.equal(await theme(page), 'dark');
    assert.equal(await checked(), 'dark');
    await dialog.getByRole('radio', { name: 'System' }).click();
    assert.equal(await theme(page), 'system');
  });

  test('the words of Jesus lose their colour and keep their marks when the switch is off', async () => {
    const page = await open(browser);
    const dialog = await section(browser, page, 'reading');
    await page.locator('.wj').first().waitFor({ state: 'attached' });
    const colours = () => page.evaluate(() => [document.querySelector('.wj'), document.querySelector('.verse')]
      .map((el) => getComputedStyle(el).color));
    const red = dialog.getByRole('switch', { name: 'Words of Jesus in red' });
    assert.equal(await red.getAttribute('aria-checked'), 'true');
    const [on, text] = await colours();
    assert.equal(on, 'rgb(193, 39, 29)');
    assert.match(await dialog.textContent(), /Some editions mark the words Jesus spoke\. Versions that do not mark them are listed under Versions\./);
    await red.click();
    assert.equal(await red.getAttribute('aria-checked'), 'false');
    assert.deepEqual(await colours(), [text, text]);
    assert.ok(await page.locator('.wj').count() > 0, 'the marks stay');
    await section(browser, page, 'reading');
    assert.equal(await page.getByRole('switch', { name: 'Words of Jesus in red' }).getAttribute('aria-checked'), 'false');
    await page.getByRole('switch', { name: 'Words of Jesus in red' }).click();
  });

  test("the Strong's switch downloads the lexicons with progress, turns word study on, and off at once", async () => {
    const page = await open(browser);
    let release;
    const held = new Promise((r) => { release = r; });
    await page.route('**/bible/strongs/lexicon/**', async (route) => { await held; await route.continue(); });
    const dialog = await section(browser, page, 'reading');
    const sw = dialog.getByRole('switch', { name: "Strong's word study" });
    const installed = () => inApp(page, ({ strongs, me }) => strongs.isInstalled(me));
    await page.waitForFunction(() => !document.querySelector('.strongs-switch [role="switch"]').disabled);
    assert.equal(await sw.getAttribute('aria-checked'), 'false');
    const bytes = await page.evaluate(async () => (await (await fetch('bible/strongs/addon.json')).json()).lexiconSize);
    const size = `${(bytes / 1048576).toFixed(1)} MB`;
    assert.match(await dialog.locator('.strongs-switch .setting').textContent(), new RegExp(`^Strong's word study${size}$`));
    await dialog.getByText("The word tags are for King James Version. Each book's tags are fetched as you read it.").waitFor();
    const line = dialog.getByText('Tap a tagged word to see the Greek or Hebrew behind it.');
    const room = await rect(dialog.locator('.strongs-switch'));

    await sw.click();
    const bar = dialog.getByRole('progressbar', { name: "Strong's download progress" });
    await bar.waitFor();
    assert.equal(await sw.getAttribute('aria-checked'), 'true');
    assert.equal(await sw.isDisabled(), true, 'no second tap while it downloads');
    assert.equal(await line.evaluate((el) => getComputedStyle(el).visibility), 'hidden');
    assert.equal(await dialog.locator('.strongs-progress').textContent(), `Downloading ${size}`);
    assert.deepEqual(await rect(dialog.locator('.strongs-switch')), room, 'nothing moves while it downloads');
    const tags = page.waitForRequest((r) => r.url().endsWith('/bible/strongs/tags/kjv/john.jsonz'));
    release();
    await bar.waitFor({ state: 'detached' });
    assert.equal(await installed(), true);
    assert.equal(await sw.getAttribute('aria-checked'), 'true');
    await tags;
    assert.equal(await line.evaluate((el) => getComputedStyle(el).visibility), 'visible');

    await sw.click();
    await page.waitForFunction(() => document.querySelector('.strongs-switch [role="switch"]').getAttribute('aria-checked') === 'false');
    assert.equal(await installed(), false);
    await dialog.locator('.strongs-switch').getByText(size).waitFor();
    assert.deepEqual(browser.errors, []);
  });

  test("a failed download says so, records nothing, and names the versions Strong's cannot cover", async () => {
    const page = await open(browser);
    await installVersion(page, 'dra');
    await page.route('**/bible/strongs/lexicon/hebrew*', (route) => route.abort());
    // The Greek lexicon lands only after the Hebrew one has failed.
    let release;
    const held = new Promise((r) => { release = r; });
    await page.route('**/bible/strongs/lexicon/greek*', async (route) => { await held; await route.continue(); });
    const dialog = await section(browser, page, 'reading');
    const sw = dialog.getByRole('switch', { name: "Strong's word study" });
    await page.waitForFunction(() => !document.querySelector('.strongs-switch [role="switch"]').disabled);
    await dialog.getByText(/^Strong's is not available for Douay-Rheims[^.]*\. Its word tags would have to be machine-aligned, which is wrong often enough to mislead; the King James tags are hand-made\.$/).waitFor();
    await dialog.getByText(/^The word tags are for King James Version\./).waitFor();
    await sw.click();
    await dialog.getByRole('alert').filter({ hasText: "Could not download Strong's. Try again when you are online." }).waitFor();
    const greek = page.waitForResponse((r) => r.url().includes('/lexicon/greek'));
    release();
    await greek;
    await frames(page);
    assert.equal(await dialog.locator('.strongs-progress').count(), 0, 'a lexicon landing late shows no progress');
    assert.equal(await sw.getAttribute('aria-checked'), 'false');
    assert.equal(await sw.isDisabled(), false);
    assert.equal(await inApp(page, ({ strongs, me }) => strongs.isInstalled(me)), false);
    await page.unroute('**/bible/strongs/lexicon/hebrew*');
    await sw.click();
    await page.waitForFunction(() => document.querySelector('.strongs-switch [role="switch"]').getAttribute('aria-checked') === 'true'
      && !document.querySelector('.strongs-progress'));
    assert.equal(await dialog.getByRole('alert').count(), 0, 'a new attempt clears the message');
    assert.equal(await inApp(page, ({ strongs, me }) => strongs.isInstalled(me)), true);
    await sw.click();
    await page.waitForFunction(() => document.querySelector('.strongs-switch [role="switch"]').getAttribute('aria-checked') === 'false');
  });
});

describe('History', () => {
  let browser;
  before(async () => { browser = await openBrowser({ viewport: WIDE }); });
  after(async () => { await browser?.close(); });

  // Two views today (one in a version no longer installed), a search today
  // and a scoped search and a view yesterday, newest first.
  async function seed(page) {
    await page.evaluate(() => {
      const today = new Date();
      today.setHours(12, 5, 0, 0);
      const at = (daysBack, h, m) => new Date(today.getFullYear(), today.getMonth(), today.getDate() - daysBack, h, m).getTime();
      localStorage.setItem('tovanelbooks.history', JSON.stringify([
        { kind: 'search', at: at(0, 11, 7), query: 'love one another', scope: null, sort: 'relevance', total: 12 },
        { kind: 'view', at: at(0, 9, 30), translation: 'kjv', book: 'gen', chapter: 1, verse: null, title: 'Genesis 1' },
        { kind: 'view', at: at(0, 8, 0), translation: 'ylt', book: 'ruth', chapter: 2, verse: null, title: 'Ruth 2' },
        { kind: 'search', at: at(1, 21, 45), query: 'grace', scope: 'rom', sort: 'canonical', total: 1 },
        { kind: 'view', at: at(1, 7, 1), translation: 'kjv', book: 'ps', chapter: 23, verse: 4, title: 'Psalms 23' },
      ]));
    });
  }

  test('shows the days newest first, opens a chapter in its version, and runs a search again', async () => {
    const page = await open(browser);
    await seed(page);
    let dialog = await section(browser, page, 'history');
    assert.match(await dialog.textContent(), /What you opened and searched on this device\. It stays here: history is never synced\./);
    const days = dialog.locator('.history-day');
    assert.deepEqual(await days.locator('h4').allTextContents(), ['Today', 'Yesterday']);
    const today = await days.nth(0).locator('li').evaluateAll((els) => els.map((el) =>
      [el.firstElementChild.getAttribute('aria-label'), el.textContent]));
    assert.deepEqual(today, [
      ['Search again, love one another', 'love one another12 results · 11:07'],
      ['Open Genesis 1, KJV', 'Genesis 1KJV · 9:30'],
      ['Open Ruth 2, YLT', 'Ruth 2YLT · 8:00'],
    ]);
    const yesterday = await days.nth(1).locator('li').allTextContents();
    assert.deepEqual(yesterday, ['graceRomans · 21:45', 'Psalms 23KJV · 7:01']);

    await dialog.getByRole('link', { name: 'Open Psalms 23, KJV' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await hash(page), '#/kjv/ps/23/4');

    // Opened from the gear, the dialog closes by going back over its entry,
    // which lands later; the search runs once it has.
    await page.getByRole('button', { name: 'Settings, sync off' }).click();
    await dialog.getByRole('button', { name: 'History' }).click();
    await dialog.getByRole('button', { name: 'Search again, love one another' }).click();
    await dialog.waitFor({ state: 'detached' });
    const input = page.locator('.search-pane input');
    await page.waitForFunction(() => document.querySelector('.search-pane')?.hidden === false);
    assert.equal(await input.inputValue(), 'love one another');
    assert.equal(await hash(page), '#/kjv/ps/23/4', 'the place is kept');
  });

  test('Clear history asks first, keeps on Escape, and then forgets everything', async () => {
    const page = await open(browser);
    await seed(page);
    const dialog = await section(browser, page, 'history');
    const clear = dialog.getByRole('button', { name: 'Clear history', exact: true });
    // The chapter under the dialog enters the history once it holds still.
    await dialog.getByRole('link', { name: 'Open John 3, KJV' }).waitFor();
    const entries = await dialog.locator('.history-day li').count();
    await clear.click();
    const confirm = dialog.getByRole('group', { name: 'Clear everything this device remembers looking at? This cannot be undone.' });
    await confirm.waitFor();
    assert.equal(await focused(page), 'button Keep');
    await page.keyboard.press('Escape');
    await confirm.waitFor({ state: 'detached' });
    assert.equal(await dialog.count(), 1, 'Escape keeps, and the dialog stays');
    assert.equal(await focused(page), 'button Clear history');
    assert.equal(await dialog.locator('.history-day li').count(), entries);

    await clear.click();
    await confirm.getByRole('button', { name: 'Confirm clear history' }).click();
    await dialog.getByText('Nothing yet. The chapters you read and the searches you run show up here.').waitFor();
    assert.equal(await clear.isDisabled(), true);
    assert.equal(await focused(page), 'h3 History');
    assert.equal(await page.evaluate(() => localStorage.getItem('tovanelbooks.history')), null);
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: /^Choose book and chapter/ }).click();
    assert.equal(await page.getByRole('dialog', { name: 'Choose book and chapter' }).getByText('Genesis 1').count(), 0,
      'the recent chapters are gone too');
  });
});

describe('Account and About', () => {
  let browser;
  before(async () => { browser = await openBrowser({ viewport: WIDE }); });
  after(async () => { await browser?.close(); });

  test('About names the build, the licences as the manifests state them, the font and the source', async () => {
    const page = await open(browser);
    await installVersion(page, 'dra');
    const dialog = await section(browser, page, 'about');
    const expected = await page.evaluate(async () => {
      const manifest = async (id) => (await fetch(`bible/${id}/addon.json`)).json();
      const rows = [];
      for (const id of ['kjv', 'dra', 'strongs']) {
        const m = await manifest(id);
        rows.push(`${m.name}: ${m.license}`);
      }
      const worker = await (await fetch('sw.js')).text();
      const { SOURCE_URL } = await import('/src/wasm/build-settings.js');
      return { rows, version: /VERSION = '([^']*)'/.exec(worker)[1], source: SOURCE_URL };
    });
    await dialog.locator('.product .meta').waitFor();
    assert.equal(await dialog.locator('.product').textContent(), `Tovanel ${expected.version}`);
    assert.equal(await dialog.getByRole('heading', { name: 'Licences' }).count(), 1);
    // The versions in the order they are listed, then Strong's and the font.
    const rows = await dialog.locator('.licences li').allTextContents();
    assert.deepEqual([...rows.slice(0, 2).sort(), ...rows.slice(2)],
      [...expected.rows.slice(0, 2).sort(), expected.rows[2], 'Newsreader: SIL Open Font License 1.1']);
    const font = await dialog.getByRole('link', { name: 'SIL Open Font License 1.1' }).getAttribute('href');
    assert.match(await page.evaluate(async (href) => (await fetch(href)).text(), font), /SIL OPEN FONT LICENSE Version 1\.1/);
    assert.equal(await dialog.getByRole('link', { name: 'Source code' }).getAttribute('href'), expected.source);
    assert.ok(expected.source.startsWith('https://'), expected.source);
  });
});

// Each section at a phone and a wide window, in both themes: an audit of
// what shows, and a screenshot for a reader's look.
for (const [name, viewport] of [['phone', PHONE], ['wide', WIDE]]) {
  describe(`every section at ${viewport.width} x ${viewport.height}`, () => {
    let browser;
    before(async () => { browser = await openBrowser({ viewport }); });
    after(async () => { await browser?.close(); });

    test('reads clearly in light and dark', async () => {
      const page = await open(browser);
      await installVersion(page, 'dra');
      await page.evaluate(() => {
        const now = Date.now();
        localStorage.setItem('tovanelbooks.history', JSON.stringify([
          { kind: 'search', at: now - 60000, query: 'love one another', scope: null, sort: 'relevance', total: 12 },
          { kind: 'view', at: now - 3600000, translation: 'kjv', book: 'gen', chapter: 1, verse: null, title: 'Genesis 1' },
          { kind: 'search', at: now - 90000000, query: 'grace', scope: 'rom', sort: 'canonical', total: 1 },
          { kind: 'view', at: now - 91000000, translation: 'dra', book: 'ps', chapter: 22, verse: null, title: 'Psalms 22' },
        ]));
      });
      for (const key of ['', 'reading', 'history', 'account', 'about']) {
        const dialog = await section(browser, page, key);
        if (key === 'reading') await dialog.getByText(/^Strong's is not available/).waitFor();
        if (key === 'about') await dialog.locator('.product .meta').waitFor();
        for (const scheme of ['light', 'dark']) {
          await page.emulateMedia({ colorScheme: scheme });
          await page.screenshot({ path: `${SHOTS}/settings-${name}-${scheme}-${key || 'menu'}.png` });
          await audit(page, `${key || 'menu'}, ${scheme}`);
        }
        await page.emulateMedia({ colorScheme: 'light' });
      }
    });
  });
}
