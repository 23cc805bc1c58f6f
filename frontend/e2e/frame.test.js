// The application frame in a real browser: boot and the address, the pane
// layout at a phone, a narrow and a wide window, dividers, the keyboard,
// themes, preferences across a reload, reading history and the update run.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

import { openBrowser, waitForBoot } from './harness.js';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
// The page under test is the real index.html with its entry module swapped
// for one that mounts the app over stand-in services.
const STAND_ENTRY = fileURLToPath(new URL('./app.js', import.meta.url));
const SHOTS = process.env.SHOTS ?? '/tmp';

const PHONE = { width: 390, height: 844 };
const NARROW = { width: 1000, height: 800 };
const WIDE = { width: 1440, height: 900 };

// Loads the page afresh: a fragment change alone would keep the running app.
async function load(browser, page, hash) {
  await page.goto('about:blank');
  await page.goto(`${browser.url}${hash}`);
  await waitForBoot(page);
}

async function open(browser, hash = '', { real = false } = {}) {
  const page = await browser.newPage(null);
  await page.unrouteAll();
  if (!real) await page.route('**/src/main.js', (route) => route.fulfill({ path: STAND_ENTRY }));
  await load(browser, page, hash);
  return page;
}

const chapterTitle = (page) => page.locator('#chapter-title').textContent();
const hash = (page) => page.evaluate(() => location.hash);
const stored = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k)), key);
const box = (page, selector) => page.locator(selector).evaluate((el) => {
  const r = el.getBoundingClientRect();
  return { x: Math.round(r.x), width: Math.round(r.width), visible: r.width > 0 && getComputedStyle(el).visibility !== 'hidden' };
});

async function audit(page, label) {
  await page.addScriptTag({ path: AXE });
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  assert.deepEqual(bad, [], label);
}

describe('boot and the address', () => {
  let browser;
  before(async () => { browser = await openBrowser({ viewport: NARROW }); });
  after(async () => { await browser?.close(); });

  test('the real page boots to John 1 in the KJV with no errors', async () => {
    const page = await open(browser, '', { real: true });
    assert.equal(await hash(page), '#/kjv/john/1');
    await page.waitForFunction(() => document.querySelector('#chapter-title')?.textContent === 'John 1');
    assert.match(await page.locator('[data-ref="john.1.1"]').textContent(), /In the beginning was the Word/);
    assert.equal(await page.getByRole('button', { name: 'Choose translation, KJV' }).count(), 1);
    assert.equal(await page.getByRole('button', { name: 'Notes' }).count(), 1);
    assert.equal(await page.getByRole('button', { name: 'Search' }).count(), 1, 'the search service offers search');
    assert.deepEqual(browser.errors, []);
  });

  test('a first start seeds the identity, the KJV and the default study, and shows John 1', async () => {
    const page = await open(browser);
    await page.waitForSelector('#chapter-title');
    assert.equal(await chapterTitle(page), 'John 1');
    assert.deepEqual(await page.evaluate(() => window.stand.commands.log),
      ['identities.create', 'addons.install kjv', 'stories.create']);
  });

  test('one-time links leave the address before the router reads it', async () => {
    let page = await open(browser, '#setup=c2VjcmV0');
    assert.equal(await hash(page), '#/kjv/john/1');
    assert.doesNotMatch(await page.evaluate(() => location.href), /setup/);

    page = await open(browser, '#signin=12345&email=ann%2Bbible%40example.org');
    await page.waitForFunction(() => location.hash.endsWith('?settings=sync'));
    assert.equal(await hash(page), '#/kjv/john/1?settings=sync');

    page = await open(browser, '?sync=bucket#/kjv/john/3');
    await page.waitForFunction(() => location.hash === '#/kjv/john/3?settings=storage');
    assert.equal(await page.evaluate(() => location.search), '');
    assert.equal(await page.getByRole('dialog', { name: 'Settings' }).count(), 1);
  });

  test('a study route naming no study, or the old unfiled id, settles on the default study in place', async () => {
    for (const address of ['#/stories', '#/stories/unfiled/kjv/john/2']) {
      const page = await open(browser, address);
      const entries = await page.evaluate(() => history.length);
      await page.waitForFunction(() => location.hash.startsWith('#/stories/notes-me/'));
      assert.equal(await page.evaluate(() => history.length), entries, address);
      if (address.includes('john/2')) assert.equal(await hash(page), '#/stories/notes-me/kjv/john/2');
    }
  });

  test('garbage in the address or in stored preferences reads as the defaults', async () => {
    const page = await open(browser);
    await page.evaluate(() => {
      localStorage.setItem('tovanelbooks.device', '{"theme":"purple","panes":[7],"red":"x","last":"#/../../etc"');
      localStorage.setItem('tovanelbooks.history', '[{"kind":"view"},"junk"');
    });
    for (const address of ['#%%%', '#/', '#/stories/', '#/kjv/exod/999', '#/nope/gen/2']) {
      await load(browser, page, address);
      await page.waitForSelector('#chapter-title', { state: 'attached' });
      assert.match(await hash(page), /^#(\/kjv\/|\/stories\/notes-me\/kjv\/)/, address);
    }
    assert.equal(await hash(page), '#/kjv/gen/2', 'an unknown version settles on the installed one');
    await load(browser, page, '#/kjv/exod/999');
    await page.waitForFunction(() => location.hash === '#/kjv/exod/2');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), undefined);
    assert.equal(await page.locator('.shell').getAttribute('data-red'), 'on');
    assert.deepEqual(browser.errors, []);
  });
});

// The three windows the frame is checked at, each in both themes.
for (const [name, viewport] of [['phone', PHONE], ['narrow', NARROW], ['wide', WIDE]]) {
  describe(`layout at ${viewport.width} x ${viewport.height}`, () => {
    let browser;
    before(async () => { browser = await openBrowser({ viewport }); });
    after(async () => { await browser?.close(); });

    test('reader, search and study panes', async () => {
      const page = await open(browser);
      await page.waitForSelector('#chapter-title');
      const wide = viewport.width >= 1100;
      for (const scheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme: scheme });
        await page.screenshot({ path: `${SHOTS}/frame-${name}-${scheme}-reader.png` });
      }
      await page.emulateMedia({ colorScheme: 'light' });
      await audit(page, 'reader');

      await page.keyboard.press('/');
      await page.waitForFunction(() => document.activeElement?.matches('.search-pane input'));
      assert.equal(await page.locator('.shell').getAttribute('data-search'), wide ? 'column' : 'overlay');
      const search = await box(page, '.search-pane');
      assert.equal(search.width, wide ? 320 : Math.min(320, viewport.width));
      const bible = await box(page, '.bible-pane');
      assert.equal(bible.x, wide ? 321 : 0, 'a column pushes the Bible pane; an overlay lies over it');
      await page.screenshot({ path: `${SHOTS}/frame-${name}-light-search.png` });
      await page.getByRole('button', { name: 'Close search' }).click();
      await page.waitForFunction(() => document.activeElement?.matches('.bar [data-search]'));

      await page.keyboard.press('\\');
      await page.waitForFunction(() => location.hash === '#/stories/notes-me/kjv/john/1');
      await page.waitForFunction(() => document.activeElement?.matches('.story-pane [data-autofocus]'));
      assert.equal(await page.getByRole('button', { name: 'Notes, study My notes' }).getAttribute('aria-pressed'), 'true');
      if (wide) {
        assert.equal((await box(page, '.story-pane')).width, viewport.width - 800);
        assert.equal(await page.getByRole('tablist', { name: 'Panes' }).count(), 0);
      } else {
        assert.equal((await box(page, '.bible-pane')).visible, false, 'a narrow split shows only the study');
        assert.equal(await page.getByRole('tab', { name: 'Study' }).getAttribute('aria-selected'), 'true');
      }
      for (const scheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme: scheme });
        await page.screenshot({ path: `${SHOTS}/frame-${name}-${scheme}-study.png` });
        await audit(page, `study, ${scheme}`);
      }
      await page.emulateMedia({ colorScheme: 'light' });

      // Search beside a study: a column only where 320 + 560 + 400 fit.
      await page.keyboard.press('Control+k');
      await page.waitForFunction(() => document.activeElement?.matches('.search-pane input'));
      assert.equal(await page.locator('.shell').getAttribute('data-search'), viewport.width >= 1280 ? 'column' : 'overlay');
      if (viewport.width >= 1280) assert.equal((await box(page, '.story-pane')).width, viewport.width - 320 - 560);
      await page.screenshot({ path: `${SHOTS}/frame-${name}-light-study-search.png` });
      await page.getByRole('button', { name: 'Close search' }).click();

      if (!wide) {
        await page.getByRole('tab', { name: 'Bible' }).click();
        assert.equal((await box(page, '.bible-pane')).visible, true);
      }
    });

    test('the bar holds its controls in one row with their labels', async () => {
      const page = await open(browser, '#/kjv/gen/1');
      await page.waitForSelector('#chapter-title');
      const names = ['Search', 'Choose book and chapter, Genesis 1', 'Choose translation, KJV', 'Next chapter',
        'Settings, sync off', 'Notes'];
      const tops = [];
      for (const label of names) {
        const control = page.getByRole(label === 'Next chapter' ? 'link' : 'button', { name: label, exact: true });
        assert.equal(await control.count(), 1, label);
        tops.push(Math.round((await control.boundingBox()).y));
      }
      assert.equal(new Set(tops).size, 1, `one row: ${tops}`);
      assert.equal(await page.getByRole('link', { name: 'Previous chapter' }).count(), 0, 'no way back from Genesis 1');
      assert.equal(await page.locator('.bar-arrow.empty').count(), 1, 'an empty slot keeps the place');
      const bar = await page.locator('.bar').boundingBox();
      assert.equal(Math.round(bar.height), 55);
      assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bar')), '55px');
    });
  });
}

describe('the phone bar at 320 px', () => {
  let browser;
  before(async () => { browser = await openBrowser({ viewport: { width: 320, height: 640 } }); });
  after(async () => { await browser?.close(); });

  test('holds every control and a short book name in one row', async () => {
    const page = await open(browser, '#/kjv/1macc/16');
    const picker = page.getByRole('button', { name: 'Choose book and chapter, 1 Maccabees 16' });
    assert.equal(await picker.textContent(), '1 Macc 16');
    const rows = await page.locator('.bar button, .bar a, .bar .bar-arrow').evaluateAll((els) =>
      els.map((el) => { const r = el.getBoundingClientRect(); return [Math.round(r.top), Math.round(r.right)]; }));
    assert.equal(new Set(rows.map(([top]) => top)).size, 1, `one row: ${JSON.stringify(rows)}`);
    assert.ok(rows.every(([, right]) => right <= 320), `inside the window: ${JSON.stringify(rows)}`);
    await page.screenshot({ path: `${SHOTS}/frame-320-light-bar.png` });
  });
});

describe('dividers, keyboard and the steady place', () => {
  let browser;
  before(async () => { browser = await openBrowser({ viewport: WIDE }); });
  after(async () => { await browser?.close(); });

  test('the study divider moves by 16 px, to its bounds, follows a drag and resets', async () => {
    const page = await open(browser, '#/stories/notes-me/kjv/john/1');
    const divider = page.getByRole('separator', { name: 'Resize study' });
    const attrs = async () => divider.evaluate((el) => ['aria-valuenow', 'aria-valuemin', 'aria-valuemax']
      .map((a) => Number(el.getAttribute(a))));
    assert.deepEqual(await attrs(), [800, 560, 1040]);
    await divider.focus();
    await page.keyboard.press('ArrowLeft');
    assert.deepEqual(await attrs(), [784, 560, 1040]);
    assert.equal((await box(page, '.story-pane')).width, 656);
    assert.equal(await hash(page), '#/stories/notes-me/kjv/john/1', 'the arrow does not turn the page');
    await page.keyboard.press('Home');
    assert.equal((await attrs())[0], 560);
    await page.keyboard.press('End');
    assert.equal((await attrs())[0], 1040);
    assert.equal((await box(page, '.story-pane')).width, 400);
    const focused = await divider.evaluate((el) => getComputedStyle(el).outlineStyle);
    assert.equal(focused, 'solid', 'keyboard focus shows');

    const b = await divider.boundingBox();
    await page.mouse.move(b.x, b.y + 200);
    await page.mouse.down();
    await page.mouse.move(900.4, b.y + 220, { steps: 4 });
    await page.mouse.move(100, b.y + 220, { steps: 4 });
    await page.mouse.up();
    assert.equal((await attrs())[0], 560, 'a drag is clamped to the bounds');
    await page.mouse.move(560, b.y + 200);
    await page.mouse.down();
    await page.mouse.move(900.4, b.y + 220, { steps: 4 });
    await page.mouse.up();
    assert.equal((await attrs())[0], 900);
    assert.deepEqual(await stored(page, 'tovanelbooks.device').then((d) => d.panes), { story: 540 });
    await divider.dblclick();
    assert.equal((await attrs())[0], 800);
    assert.deepEqual(await stored(page, 'tovanelbooks.device').then((d) => d.panes), {});
    await page.screenshot({ path: `${SHOTS}/frame-wide-light-divider.png` });
  });

  test('the search divider keeps to 280 to 480', async () => {
    const page = await open(browser, '#/kjv/john/1');
    await page.keyboard.press('/');
    await page.waitForFunction(() => document.activeElement?.matches('.search-pane input'));
    const divider = page.getByRole('separator', { name: 'Resize search' });
    await divider.focus();
    for (let i = 0; i < 20; i++) await page.keyboard.press('ArrowRight');
    assert.equal(await divider.getAttribute('aria-valuenow'), '480');
    assert.equal((await box(page, '.search-pane')).width, 480);
    await page.keyboard.press('Home');
    assert.equal((await box(page, '.search-pane')).width, 280);
    await divider.dblclick();
    assert.equal((await box(page, '.search-pane')).width, 320);
    await page.getByRole('button', { name: 'Close search' }).click();
  });

  test('arrows turn chapters across books; typing and the ends do not', async () => {
    const page = await open(browser, '#/kjv/john/2');
    await page.waitForSelector('#chapter-title');
    const steps = [['ArrowLeft', '#/kjv/john/1'], ['ArrowLeft', '#/kjv/1macc/16'], ['ArrowRight', '#/kjv/john/1'],
      ['ArrowRight', '#/kjv/john/2'], ['ArrowRight', '#/kjv/john/3'], ['ArrowRight', '#/kjv/rev/1'], ['ArrowLeft', '#/kjv/john/3'],
      ['ArrowRight', '#/kjv/rev/1'], ['ArrowRight', '#/kjv/rev/2'], ['ArrowRight', '#/kjv/rev/2']];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      assert.equal(await hash(page), expected, `${key} -> ${expected}`);
    }
    await page.waitForFunction(() => document.querySelector('#chapter-title')?.textContent === 'Revelation 2');
    await page.keyboard.press('/');
    await page.waitForFunction(() => document.activeElement?.matches('.search-pane input'));
    await page.keyboard.type('ab/\\');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.locator('.search-pane input').inputValue(), 'ab/\\');
    assert.equal(await hash(page), '#/kjv/rev/2');
    await page.goBack();
    assert.equal(await hash(page), '#/kjv/rev/1', 'each chapter turned is a history entry');
  });

  test('a chapter enters the history only once it has held still for 1200 ms', async () => {
    const page = await open(browser);
    await page.evaluate(() => localStorage.clear());
    await load(browser, page, '#/kjv/gen/3');
    await page.waitForSelector('#chapter-title');
    for (let i = 0; i < 2; i++) await page.keyboard.press('ArrowRight');
    assert.equal(await hash(page), '#/kjv/exod/2');
    await page.waitForTimeout(600);
    assert.equal(await stored(page, 'tovanelbooks.history'), null);
    await page.waitForTimeout(1000);
    const views = await stored(page, 'tovanelbooks.history');
    assert.deepEqual(views.map((v) => [v.translation, v.book, v.chapter, v.title]), [['kjv', 'exod', 2, 'Exodus 2']]);
    await page.getByRole('button', { name: 'Choose book and chapter, Exodus 2' }).click();
    assert.equal(await page.getByRole('button', { name: 'Open Exodus 2, KJV' }).count(), 1, 'the picker offers it');
    await page.keyboard.press('Escape');
  });

  test('the verse at the top holds its place while panes open and the window resizes', async () => {
    const page = await open(browser, '#/kjv/john/1');
    await page.waitForSelector('#chapter-title');
    const topVerse = () => page.evaluate(() => {
      const bar = document.querySelector('.bar').getBoundingClientRect().height;
      const v = [...document.querySelectorAll('.bible-pane [data-ref]')].find((el) => el.getBoundingClientRect().bottom > bar);
      return { ref: v.dataset.ref, top: Math.round(v.getBoundingClientRect().top) };
    });
    const topOf = (ref) => page.locator(`[data-ref="${ref}"]`).evaluate((el) => Math.round(el.getBoundingClientRect().top));
    await page.locator('[data-ref="john.1.20"]').evaluate((el) => {
      document.querySelector('.bible-pane').scrollTop += el.getBoundingClientRect().top - 120;
    });
    await page.waitForTimeout(100);
    const held = await topVerse();
    const moves = [
      ['search opens', () => page.keyboard.press('/')],
      ['search closes', () => page.getByRole('button', { name: 'Close search' }).click()],
      ['the window narrows', () => page.setViewportSize({ width: 1150, height: 900 })],
    ];
    for (const [what, act] of moves) {
      await act();
      await page.waitForTimeout(300);
      const top = await topOf(held.ref);
      assert.ok(Math.abs(top - held.top) <= 2, `${what}: ${held.ref} at ${top}, held at ${held.top}`);
    }
    await page.setViewportSize(WIDE);
  });
});

describe('sync hooks', () => {
  let browser;
  before(async () => { browser = await openBrowser({ viewport: WIDE }); });
  after(async () => { await browser?.close(); });

  test('boot syncs the identity read, the bar shows the status, and chapters ask for pulls', async () => {
    const page = await open(browser, '#/kjv/john/1');
    await page.waitForSelector('#chapter-title');
    const calls = () => page.evaluate(() => window.stand.sync.calls);
    assert.deepEqual((await calls()).syncNow, ['me']);
    for (const [state, label] of [['idle', 'in sync'], ['syncing', 'syncing'], ['error', 'sync error'], ['off', 'sync off']]) {
      await page.evaluate((s) => { window.stand.sync.state.value = s; }, state);
      const button = page.getByRole('button', { name: `Settings, ${label}` });
      await button.waitFor();
      assert.equal(await button.locator('.dot').getAttribute('data-state'), state);
    }
    const pulls = (await calls()).pulls.length;
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction((n) => window.stand.sync.calls.pulls.length === n + 1, pulls);
    assert.deepEqual((await calls()).pulls.at(-1), ['me', false]);
  });

  test('a pulled fold lands without moving the verse at the top', async () => {
    const page = await open(browser, '#/kjv/john/1');
    await page.waitForSelector('#chapter-title');
    await page.locator('[data-ref="john.1.12"]').evaluate((el) => {
      document.querySelector('.bible-pane').scrollTop += el.getBoundingClientRect().top - 200;
    });
    const top = () => page.locator('[data-ref="john.1.12"]').evaluate((el) => Math.round(el.getBoundingClientRect().top));
    const before = await top();
    // The fold puts 300 px of new matter above the text, as notes landing would.
    await page.evaluate(() => window.stand.sync.steady(async () => {
      const note = document.createElement('div');
      note.style.height = '300px';
      document.querySelector('.chapter').prepend(note);
    }));
    assert.ok(Math.abs((await top()) - before) <= 1, `${await top()} vs ${before}`);
  });
});

describe('themes, settings and preferences across a reload', () => {
  let browser;
  before(async () => { browser = await openBrowser({ viewport: NARROW }); });
  after(async () => { await browser?.close(); });

  const background = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  const metas = (page) => page.evaluate(() => [...document.querySelectorAll('meta[name="theme-color"]')].map((m) => m.content));

  test('System follows the platform; Dark and Light apply on any platform', async () => {
    const page = await open(browser, '#/kjv/john/1');
    await page.emulateMedia({ colorScheme: 'light' });
    assert.equal(await background(page), 'rgb(255, 255, 255)');
    await page.emulateMedia({ colorScheme: 'dark' });
    assert.equal(await background(page), 'rgb(18, 18, 18)', 'System follows without a reload');
    assert.deepEqual(await metas(page), ['#ffffff', '#121212']);

    const entries = await page.evaluate(() => history.length);
    const settings = page.getByRole('button', { name: 'Settings, sync off' });
    await settings.focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor();
    assert.match(await hash(page), /\?settings$/);
    await page.keyboard.press('ArrowRight');
    assert.equal(await hash(page), '#/kjv/john/1?settings', 'no chapter turns under the dialog');
    await dialog.getByRole('button', { name: 'Light' }).click();
    assert.equal(await background(page), 'rgb(255, 255, 255)', 'Light on a dark system applies no night token');
    assert.deepEqual(await metas(page), ['#ffffff', '#ffffff']);
    await page.emulateMedia({ colorScheme: 'light' });
    await dialog.getByRole('button', { name: 'Dark' }).click();
    assert.equal(await background(page), 'rgb(18, 18, 18)', 'Dark on a light system applies every night token');
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.bar')).backgroundImage),
      'linear-gradient(rgb(44, 44, 43), rgb(36, 36, 35))');
    assert.deepEqual(await metas(page), ['#121212', '#121212']);
    await dialog.getByRole('switch', { name: 'Words of Jesus in red' }).click();
    await audit(page, 'settings, dark');
    await page.screenshot({ path: `${SHOTS}/frame-narrow-dark-settings.png` });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !location.hash.includes('settings'));
    assert.equal(await page.evaluate(() => history.length), entries + 1, 'closing went back over the entry it opened');
    await page.goForward();
    await page.waitForFunction(() => location.hash.endsWith('?settings=reading') || location.hash.endsWith('?settings'));
    await page.goBack();
    await page.waitForFunction(() => !location.hash.includes('settings'));
    await page.waitForFunction(() => document.activeElement?.matches('.bar [data-settings]'));
  });

  test('a reload restores theme, red letters, widths, the folded study and the open search', async () => {
    const page = await open(browser);
    await page.setViewportSize(WIDE);
    await load(browser, page, '#/stories/notes-me/kjv/john/2');
    await page.getByRole('separator', { name: 'Resize study' }).focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('/');
    await page.waitForFunction(() => document.activeElement?.matches('.search-pane input'));
    const searchDivider = page.getByRole('separator', { name: 'Resize search' });
    await searchDivider.focus();
    await page.keyboard.press('ArrowRight');
    const layout = async () => ({
      theme: await page.evaluate(() => document.documentElement.dataset.theme ?? 'system'),
      red: await page.locator('.shell').getAttribute('data-red'),
      search: (await box(page, '.search-pane')).width,
      story: (await box(page, '.story-pane')).width,
    });
    const expected = await layout();
    assert.deepEqual(expected, { theme: 'dark', red: 'off', search: 336, story: 544 });
    await page.reload();
    await waitForBoot(page);
    await page.waitForSelector('#chapter-title');
    assert.deepEqual(await layout(), expected);
    assert.equal(await hash(page), '#/stories/notes-me/kjv/john/2');

    await page.keyboard.press('Escape');
    await page.locator('body').click({ position: { x: 700, y: 400 } });
    await page.keyboard.press('\\');
    await page.waitForFunction(() => !document.querySelector('.story-pane'));
    await page.reload();
    await waitForBoot(page);
    await page.waitForSelector('#chapter-title');
    assert.equal(await page.locator('.story-pane').count(), 0, 'the folded study stays folded');
    assert.equal(await page.getByRole('button', { name: 'Notes', exact: true }).getAttribute('aria-pressed'), 'false');
    await page.screenshot({ path: `${SHOTS}/frame-wide-dark-restored.png` });
    await audit(page, 'wide, dark, search open');
  });
});

describe('shared controls and the update run', () => {
  let browser;
  before(async () => { browser = await openBrowser({ viewport: NARROW }); });
  after(async () => { await browser?.close(); });

  test('the book picker opens on the current book, closes on Escape and on a press outside', async () => {
    const page = await open(browser, '#/kjv/john/2');
    const trigger = page.getByRole('button', { name: 'Choose book and chapter, John 2' });
    await trigger.click();
    const panel = page.getByRole('dialog', { name: 'Choose book and chapter' });
    await panel.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'John');
    await audit(page, 'picker open');
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Choose book and chapter, John 2');
    await trigger.click();
    await panel.waitFor();
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'John 3' }).click();
    assert.equal(await hash(page), '#/kjv/john/3');
    await page.getByRole('button', { name: 'Choose translation, KJV' }).click();
    await page.getByRole('dialog', { name: 'Choose translation' }).waitFor();
    await page.mouse.click(20, 700);
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    assert.notEqual(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Choose translation, KJV');
  });

  test('another version opens on the same passage in its own numbering', async () => {
    const page = await open(browser, '#/kjv/john/1/3');
    await page.waitForSelector('#chapter-title');
    await page.evaluate(() => {
      const { commands, queries } = window.stand;
      commands.installAddon(queries.allIdentities()[0], { id: 'web', type: 'translation', name: 'World English Bible', abbr: 'WEB' }, 'bible/web/addon.json');
    });
    await page.getByRole('button', { name: 'Choose translation, KJV' }).click();
    await page.getByRole('button', { name: /World English Bible/ }).click();
    await page.waitForFunction(() => location.hash === '#/web/john/1/2');
    await page.getByRole('button', { name: 'Choose translation, WEB' }).click();
    await page.getByRole('button', { name: /King James Version/ }).click();
    await page.waitForFunction(() => location.hash === '#/kjv/john/1/3');
    await page.evaluate(() => history.go(-2));
    await page.waitForFunction(() => location.hash === '#/kjv/john/1/3');
  });

  test('Confirm starts on Keep, keeps on Escape without closing what is around it, and gives focus back', async () => {
    const page = await open(browser, '#/kjv/john/1');
    const events = await page.evaluate(async () => {
      const { render } = await import('preact');
      const { html } = await import('/src/app/html.js');
      const { Confirm } = await import('/src/app/Confirm.js');
      const host = document.createElement('div');
      host.innerHTML = '<button aria-controls="c1">Delete study</button><div id="mount"></div>';
      document.body.append(host);
      const seen = [];
      host.addEventListener('keydown', (e) => seen.push(`outer ${e.key}`));
      const show = (on) => render(on ? html`<${Confirm} id="c1" sentence="Delete this study? Its notes move to My notes."
        act="Delete" actLabel="Confirm delete" onAct=${() => seen.push('act')} onKeep=${() => { seen.push('keep'); show(false); }} />` : null,
      host.querySelector('#mount'));
      host.querySelector('button').focus();
      show(true);
      seen.push(`focus ${document.activeElement.textContent}`);
      window.showConfirm = show;
      window.seen = seen;
      return seen;
    });
    assert.deepEqual(events, ['focus Keep']);
    const group = page.getByRole('group', { name: 'Delete this study? Its notes move to My notes.' });
    assert.equal(await group.getByRole('button', { name: 'Confirm delete' }).textContent(), 'Delete');
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => window.seen), ['focus Keep', 'keep']);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Delete study');
    await page.evaluate(() => window.showConfirm(true));
    await page.getByRole('button', { name: 'Confirm delete' }).click();
    assert.deepEqual((await page.evaluate(() => window.seen)).slice(-1), ['act']);
  });

  test('the update run shows its progress, then a quiet notice that a click dismisses', async () => {
    const page = await open(browser, '#/kjv/john/1');
    await page.waitForFunction(() => window.stand.bible.calls.update === 1);
    await page.evaluate(() => window.stand.bible.progress('kjv', 10, 66));
    const progress = page.getByRole('progressbar', { name: 'Update progress' });
    await progress.waitFor();
    assert.equal(await progress.getAttribute('aria-valuenow'), '10');
    await page.screenshot({ path: `${SHOTS}/frame-narrow-light-updating.png` });
    await page.evaluate(() => window.stand.bible.finishUpdate({
      switched: [{ id: 'kjv' }], updated: [{ id: 'kjv', name: 'King James Version' }],
    }));
    const notice = page.getByRole('button', { name: 'King James Version updated' });
    await notice.waitFor();
    assert.equal(await progress.count(), 0);
    await page.screenshot({ path: `${SHOTS}/frame-narrow-light-updated.png` });
    await notice.click();
    assert.equal(await notice.count(), 0);
  });
});
