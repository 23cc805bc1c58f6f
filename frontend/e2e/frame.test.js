// The application frame in a real browser, over the real page and services
// (state store, KJV text and search): boot and the address, the pane layout
// at a phone, a narrow and a wide window, dividers, the keyboard, themes,
// preferences across a reload, reading history and the update run. Only the
// sync engine is a stand-in, in the hook tests, which set its state.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { audit, installVersion, loadApp, openBrowser, showing, waitForBoot } from './harness.js';

// Screenshots for a reader's look; never committed.
const SHOTS = process.env.SHOTS ?? '/tmp/frame-shots';

const PHONE = { width: 390, height: 844 };
const NARROW = { width: 1000, height: 800 };
const WIDE = { width: 1440, height: 900 };

const load = (browser, page, address) => loadApp(page, `${browser.url}${address}`);

async function open(browser, address = '') {
  const page = await browser.newPage(null);
  await page.unrouteAll();
  await load(browser, page, address);
  return page;
}

const hash = (page) => page.evaluate(() => location.hash);
const stored = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k)), key);
const box = (page, selector) => page.locator(selector).evaluate((el) => {
  const r = el.getBoundingClientRect();
  return { x: Math.round(r.x), width: Math.round(r.width), visible: r.width > 0 && getComputedStyle(el).visibility !== 'hidden' };
});
// WebKit has no scroll anchoring, so the app holds the reading place itself;
// Chromium's is turned off where a test checks that.
const withoutAnchoring = (page) => page.addStyleTag({ content: '* { overflow-anchor: none !important; }' });
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// The id of the identity the page reads, and its default study's.
const reader = (page) => page.evaluate(async () => (await import('./src/main.js')).reading.value);
const notesOf = async (page) => `notes-${await reader(page)}`;

// Installs a version from this site for the identity read, as the version
// manager will; `manifest` stands for one the site does not have.

// The verse the reader holds: the first one not wholly under the bar.
const topVerse = (page) => page.evaluate(() => {
  const bar = document.querySelector('.bar').getBoundingClientRect().height;
  const v = [...document.querySelectorAll('.bible-pane [data-ref]')].find((el) => el.getBoundingClientRect().bottom > bar);
  return { ref: v.dataset.ref, top: Math.round(v.getBoundingClientRect().top) };
});

// Waits for the verse `held` to be back where it was, as the app puts it
// back once the redraw has laid the text out anew.
async function heldBack(page, held, what) {
  const back = await page.waitForFunction(({ ref, top }) => Math.abs(document.querySelector(`[data-ref="${ref}"]`)
    .getBoundingClientRect().top - top) <= 2, held, { timeout: 2000 }).then(() => true, () => false);
  const now = await page.locator(`[data-ref="${held.ref}"]`).evaluate((el) => Math.round(el.getBoundingClientRect().top));
  assert.ok(back, `${what}: ${held.ref} at ${now}, held at ${held.top}`);
}

describe('boot and the address', () => {
  let browser;
  before(async () => { browser = await openBrowser({ viewport: NARROW }); });
  after(async () => { await browser?.close(); });

  test('a first start seeds the identity, the KJV and the default study, and shows John 1 with no errors', async () => {
    const page = await open(browser);
    assert.equal(await hash(page), '#/kjv/john/1');
    await showing(page, 'John 1');
    assert.match(await page.locator('[data-ref="john.1.1"]').textContent(), /^In the beginning was the Word, and the Word was with God/);
    const lefts = await page.locator('#chapter-title, .num[data-v="1"]').evaluateAll((els) =>
      els.map((el) => Math.round(el.getBoundingClientRect().left)));
    assert.equal(lefts[0], lefts[1], 'the first verse number stands at the text edge');
    assert.equal(await page.getByRole('button', { name: 'Choose translation, KJV' }).count(), 1);
    assert.equal(await page.getByRole('button', { name: 'Notes' }).count(), 1);
    assert.equal(await page.getByRole('button', { name: 'Search' }).count(), 1, 'the search service offers search');
    const seeded = () => page.evaluate(async () => {
      const { queries, reading } = await import('./src/main.js');
      const all = queries.allIdentities();
      const me = all.find((i) => i.id === reading.value);
      return {
        identities: all.map((i) => i.name),
        addons: queries.installedAddons(me, 'translation').map((a) => a.id),
        study: queries.defaultStory(me)?.name,
      };
    });
    const first = await seeded();
    assert.deepEqual(first, { identities: ['My Account'], addons: ['kjv'], study: 'My notes' });
    await load(browser, page, '');
    assert.deepEqual(await seeded(), first, 'a second start seeds nothing more');
    assert.deepEqual(browser.errors, []);
  });

  test('one-time links leave the address before the router reads it', async () => {
    let page = await open(browser, '#setup=c2VjcmV0');
    assert.equal(await hash(page), '#/kjv/john/1');
    assert.doesNotMatch(await page.evaluate(() => location.href), /setup|c2VjcmV0/);

    page = await open(browser, '#signin=12345&email=ann%2Bbible%40example.org');
    await page.waitForFunction(() => location.hash.endsWith('?settings=sync'));
    assert.equal(await hash(page), '#/kjv/john/1?settings=sync');
    assert.doesNotMatch(await page.evaluate(() => location.href), /signin|12345|example/);

    page = await open(browser, '?sync=bucket#/kjv/john/3');
    await page.waitForFunction(() => location.hash === '#/kjv/john/3?settings=storage');
    assert.equal(await page.evaluate(() => location.search), '');
    assert.equal(await page.getByRole('dialog', { name: 'Settings' }).count(), 1);
  });

  test('a study route naming no study, or the old unfiled id, settles on the default study in place', async () => {
    const page = await open(browser, '#/kjv/john/1');
    const notes = await notesOf(page);
    for (const [address, settled] of [['#/stories', `#/stories/${notes}/kjv/john/1`],
      ['#/stories/unfiled/kjv/john/2', `#/stories/${notes}/kjv/john/2`]]) {
      await load(browser, page, address);
      const entries = await page.evaluate(() => history.length);
      await page.waitForFunction((s) => location.hash === s, settled, { timeout: 5000 })
        .catch(async () => assert.equal(await hash(page), settled, address));
      assert.equal(await page.evaluate(() => history.length), entries, address);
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
      assert.match(await hash(page), /^#(\/kjv\/|\/stories\/notes-[^/]+\/kjv\/)/, address);
    }
    assert.equal(await hash(page), '#/kjv/gen/2', 'an unknown version settles on the installed one');
    await load(browser, page, '#/kjv/exod/999');
    await page.waitForFunction(() => location.hash === '#/kjv/exod/40');
    await showing(page, 'Exodus 40');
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
      await showing(page, 'John 1');
      const notes = await notesOf(page);
      const wide = viewport.width >= 1100;
      for (const scheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme: scheme });
        await page.screenshot({ path: `${SHOTS}/frame-${name}-${scheme}-reader.png` });
        await audit(page, `reader, ${scheme}`);
      }
      await page.emulateMedia({ colorScheme: 'light' });

      await page.keyboard.press('/');
      await page.waitForFunction(() => document.activeElement?.matches('.search-pane input'));
      assert.equal(await page.locator('.shell').getAttribute('data-search'), wide ? 'column' : 'overlay');
      const search = await box(page, '.search-pane');
      assert.equal(search.width, wide || viewport.width >= 480 ? 320 : viewport.width);
      const bible = await box(page, '.bible-pane');
      assert.equal(bible.x, wide ? 321 : 0, 'a column pushes the Bible pane; an overlay lies over it');
      await page.screenshot({ path: `${SHOTS}/frame-${name}-light-search.png` });
      await page.getByRole('button', { name: 'Close search' }).click();
      await page.waitForFunction(() => document.activeElement?.matches('.bar [data-search]'));

      await page.keyboard.press('\\');
      await page.waitForFunction((s) => location.hash === s, `#/stories/${notes}/kjv/john/1`);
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
      await showing(page, 'Genesis 1');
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
    const page = await open(browser);
    await installVersion(page, 'dra');
    await load(browser, page, '#/dra/1macc/16');
    await showing(page, '1 Maccabees 16');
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
    const page = await open(browser);
    const study = `#/stories/${await notesOf(page)}/kjv/john/1`;
    await load(browser, page, study);
    const divider = page.getByRole('separator', { name: 'Resize study' });
    const attrs = async () => divider.evaluate((el) => ['aria-valuenow', 'aria-valuemin', 'aria-valuemax']
      .map((a) => Number(el.getAttribute(a))));
    assert.deepEqual(await attrs(), [800, 560, 1040]);
    await divider.focus();
    await page.keyboard.press('ArrowLeft');
    assert.deepEqual(await attrs(), [784, 560, 1040]);
    assert.equal((await box(page, '.story-pane')).width, 656);
    assert.equal(await hash(page), study, 'the arrow does not turn the page');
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
    assert.deepEqual(await divider.evaluate((el) => ['aria-valuenow', 'aria-valuemin', 'aria-valuemax']
      .map((a) => el.getAttribute(a))), ['320', '280', '480']);
    await divider.focus();
    for (let i = 0; i < 20; i++) await page.keyboard.press('ArrowRight');
    assert.equal(await divider.getAttribute('aria-valuenow'), '480');
    assert.equal((await box(page, '.search-pane')).width, 480);
    await page.keyboard.press('Home');
    assert.equal((await box(page, '.search-pane')).width, 280);
    await page.keyboard.press('End');
    assert.equal((await box(page, '.search-pane')).width, 480);
    await divider.dblclick();
    assert.equal((await box(page, '.search-pane')).width, 320);
    await page.getByRole('button', { name: 'Close search' }).click();
  });

  test('resizing moves search between a column and an overlay at 1100 px, and at 1280 px beside a study', async () => {
    const page = await open(browser, '#/kjv/john/1');
    await page.keyboard.press('/');
    await page.waitForFunction(() => document.activeElement?.matches('.search-pane input'));
    const check = async (width, mode, what) => {
      await page.setViewportSize({ width, height: WIDE.height });
      const settled = await page.waitForFunction((m) => document.querySelector('.shell').dataset.search === m, mode,
        { timeout: 2000 }).then(() => true, () => false);
      assert.ok(settled, `${what} at ${width} px: ${await page.locator('.shell').getAttribute('data-search')}, not ${mode}`);
      assert.equal((await box(page, '.bible-pane')).x, mode === 'column' ? 321 : 0, `${what} at ${width} px`);
    };
    for (const [width, mode] of [[1100, 'column'], [1099, 'overlay'], [1440, 'column']]) await check(width, mode, 'reading');
    await page.getByRole('button', { name: 'Notes', exact: true }).click();
    await page.locator('.story-pane').waitFor();
    for (const [width, mode] of [[1280, 'column'], [1279, 'overlay'], [1440, 'column']]) await check(width, mode, 'beside a study');
    assert.equal((await box(page, '.story-pane')).width, 1440 - 320 - 560);
    await page.setViewportSize({ width: 1099, height: WIDE.height });
    await page.getByRole('tab', { name: 'Study' }).waitFor();
    assert.equal((await box(page, '.bible-pane')).visible, false, 'under 1100 px a split shows one pane at a time');
    await page.setViewportSize(WIDE);
    await page.getByRole('button', { name: 'Notes, study My notes' }).click();
    await page.getByRole('button', { name: 'Close search' }).click();
  });

  test('arrows and the bar turn chapters across books; typing and the ends do not', async () => {
    const page = await open(browser, '#/kjv/gen/1');
    // From each place, each key in turn, and where it leads.
    const walks = [
      ['#/kjv/gen/1', 'Genesis 1', [['ArrowLeft', '#/kjv/gen/1'], ['ArrowRight', '#/kjv/gen/2'], ['ArrowLeft', '#/kjv/gen/1']]],
      ['#/kjv/john/1', 'John 1', [['ArrowLeft', '#/kjv/luke/24'], ['ArrowRight', '#/kjv/john/1']]],
      ['#/kjv/john/21', 'John 21', [['ArrowRight', '#/kjv/acts/1'], ['ArrowLeft', '#/kjv/john/21']]],
      ['#/kjv/rev/22', 'Revelation 22', [['ArrowRight', '#/kjv/rev/22'], ['ArrowLeft', '#/kjv/rev/21'], ['ArrowRight', '#/kjv/rev/22']]],
    ];
    for (const [start, title, steps] of walks) {
      await load(browser, page, start);
      await showing(page, title);
      for (const [key, expected] of steps) {
        await page.keyboard.press(key);
        assert.equal(await hash(page), expected, `${start}: ${key} -> ${expected}`);
      }
    }
    assert.equal(await page.getByRole('link', { name: 'Next chapter' }).count(), 0, 'no way on from Revelation 22');

    await load(browser, page, '#/kjv/john/21');
    await page.getByRole('link', { name: 'Next chapter' }).click();
    await showing(page, 'Acts 1');
    assert.match(await page.locator('[data-ref="acts.1.1"]').textContent(), /The former treatise have I made, O Theophilus/);
    await page.getByRole('link', { name: 'Previous chapter' }).click();
    await showing(page, 'John 21');

    await page.keyboard.press('/');
    await page.waitForFunction(() => document.activeElement?.matches('.search-pane input'));
    await page.keyboard.type('ab/\\');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.locator('.search-pane input').inputValue(), 'ab/\\');
    assert.equal(await hash(page), '#/kjv/john/21');
    await page.goBack();
    assert.equal(await hash(page), '#/kjv/acts/1', 'each chapter turned is a history entry');
    await page.getByRole('button', { name: 'Close search' }).click();
  });

  test('a chapter enters the history only once it has held still for 1200 ms', async () => {
    const page = await open(browser, '#/kjv/gen/49');
    await showing(page, 'Genesis 49');
    // Each turn is stamped after the app has heard it, so an entry's time
    // set against the last stamp is never more than its time held still.
    const since = await page.evaluate(() => {
      window.moves = [];
      addEventListener('keydown', () => window.moves.push(Date.now()));
      return Date.now();
    });
    for (let i = 0; i < 2; i++) await page.keyboard.press('ArrowRight');
    assert.equal(await hash(page), '#/kjv/exod/1');
    await page.waitForFunction((t) => JSON.parse(localStorage.getItem('tovanelbooks.history') ?? '[]')[0]?.at >= t,
      since, { timeout: 5000 });
    const views = (await stored(page, 'tovanelbooks.history')).filter((v) => v.at >= since);
    assert.deepEqual(views.map((v) => [v.translation, v.book, v.chapter, v.title]), [['kjv', 'exod', 1, 'Exodus 1']],
      'Genesis 50, passed through, is not recorded');
    const moves = await page.evaluate(() => window.moves);
    assert.equal(moves.length, 2);
    assert.ok(views[0].at - moves[1] >= 1200, `recorded ${views[0].at - moves[1]} ms after the last move`);
    await page.getByRole('button', { name: 'Choose book and chapter, Exodus 1' }).click();
    assert.equal(await page.getByRole('button', { name: 'Open Exodus 1, KJV' }).count(), 1, 'the picker offers it');
    await page.keyboard.press('Escape');
  });

  test('the verse at the top holds its place while panes open and the window resizes', async () => {
    const page = await open(browser, '#/kjv/john/1');
    await showing(page, 'John 1');
    await withoutAnchoring(page);
    await page.locator('[data-ref="john.1.20"]').evaluate((el) => {
      document.querySelector('.bible-pane').scrollTop += el.getBoundingClientRect().top - 120;
    });
    await frames(page);
    const moves = [
      ['search opens', () => page.keyboard.press('/')],
      ['search closes', () => page.getByRole('button', { name: 'Close search' }).click()],
      ['the window narrows', () => page.setViewportSize({ width: 1150, height: 900 })],
      ['the study opens', () => page.keyboard.press('\\')],
    ];
    for (const [what, act] of moves) {
      const held = await topVerse(page);
      await act();
      await heldBack(page, held, what);
    }
    await page.setViewportSize(WIDE);
  });
});

describe('sync hooks', () => {
  let browser;
  before(async () => { browser = await openBrowser({ viewport: WIDE }); });
  after(async () => { await browser?.close(); });

  // The bar's part of sync is what it shows for each state of the engine, so
  // the app is mounted again over the real services and an engine whose state
  // the test sets, left on `window.standSync`; the engine's own work is
  // tested against real storage elsewhere.
  async function openWithSync(address) {
    const page = await open(browser, address);
    await page.evaluate(async () => {
      const { render } = await import('preact');
      const { html } = await import('./src/app/html.js');
      const { App } = await import('./src/app/App.js');
      const { createBible } = await import('./src/bible.js');
      const { Commands } = await import('./src/commands/index.js');
      const { Queries } = await import('./src/queries/index.js');
      const { createSearch } = await import('./src/search/index.js');
      const { MultiEventStore } = await import('./src/state/multi-event-store.js');
      const { createStandSync } = await import('./e2e/sync-stand.js');
      const root = document.getElementById('app');
      render(null, root);
      const state = new MultiEventStore();
      const queries = new Queries(state);
      const commands = new Commands(state, queries);
      const bible = createBible();
      const sync = createStandSync();
      window.standSync = sync;
      await new Promise((ready) => {
        render(html`<${App} bible=${bible} commands=${commands} queries=${queries} search=${createSearch({ bible })}
          sync=${sync} onReady=${ready} />`, root);
      });
    });
    return page;
  }

  test('boot syncs the identity read, the bar shows the status, and chapters ask for pulls', async () => {
    const page = await openWithSync('#/kjv/john/1');
    await showing(page, 'John 1');
    const calls = () => page.evaluate(() => window.standSync.calls);
    assert.deepEqual((await calls()).syncNow, [await reader(page)]);
    for (const [state, label] of [['idle', 'in sync'], ['syncing', 'syncing'], ['error', 'sync error'], ['off', 'sync off']]) {
      await page.evaluate((s) => { window.standSync.state.value = s; }, state);
      const button = page.getByRole('button', { name: `Settings, ${label}` });
      await button.waitFor();
      assert.equal(await button.locator('.dot').getAttribute('data-state'), state);
    }
    const pulls = (await calls()).pulls.length;
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction((n) => window.standSync.calls.pulls.length === n + 1, pulls);
    assert.deepEqual((await calls()).pulls.at(-1), [await reader(page), false]);
  });

  test('a pulled fold lands without moving the verse at the top', async () => {
    const page = await openWithSync('#/kjv/john/1');
    await showing(page, 'John 1');
    await withoutAnchoring(page);
    await page.locator('[data-ref="john.1.12"]').evaluate((el) => {
      document.querySelector('.bible-pane').scrollTop += el.getBoundingClientRect().top - 200;
    });
    const top = () => page.locator('[data-ref="john.1.12"]').evaluate((el) => Math.round(el.getBoundingClientRect().top));
    const before = await top();
    // The fold puts 300 px of new matter above the text, as notes landing would.
    await page.evaluate(() => window.standSync.steady(async () => {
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
    await dialog.getByRole('radio', { name: 'Light' }).click();
    assert.equal(await background(page), 'rgb(255, 255, 255)', 'Light on a dark system applies no night token');
    assert.deepEqual(await metas(page), ['#ffffff', '#ffffff']);
    await page.emulateMedia({ colorScheme: 'light' });
    await dialog.getByRole('radio', { name: 'Dark' }).click();
    assert.equal(await background(page), 'rgb(18, 18, 18)', 'Dark on a light system applies every night token');
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.bar')).backgroundImage),
      'linear-gradient(rgb(44, 44, 43), rgb(36, 36, 35))');
    assert.deepEqual(await metas(page), ['#121212', '#121212']);
    await dialog.getByRole('switch', { name: 'Words of Jesus in red' }).click();
    const lefts = await page.locator('#settings-heading, #theme-label, #red-label').evaluateAll((els) =>
      els.map((el) => Math.round(el.getBoundingClientRect().left)));
    assert.equal(new Set(lefts).size, 1, `the section's heading and its settings line up: ${lefts}`);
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

    // A press inside the dialog, even on its own padding, keeps it; one on
    // the backdrop closes it.
    await settings.click();
    await dialog.waitFor();
    const edge = await dialog.boundingBox();
    await page.mouse.click(edge.x + edge.width / 2, edge.y + edge.height - 4);
    assert.equal(await dialog.count(), 1);
    await page.mouse.click(edge.x / 2, edge.y + edge.height + 20);
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await hash(page), '#/kjv/john/1');
  });

  test('a reload restores theme, red letters, widths, the folded study and the open search', async () => {
    const page = await open(browser);
    const study = `#/stories/${await notesOf(page)}/kjv/john/2`;
    await page.setViewportSize(WIDE);
    await load(browser, page, study);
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
    assert.equal(await hash(page), study);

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
    const page = await open(browser, '#/kjv/ps/23/1');
    await installVersion(page, 'dra');
    await showing(page, 'Psalms 23');
    await page.getByRole('button', { name: 'Choose translation, KJV' }).click();
    await page.getByRole('button', { name: /Douay-Rheims/ }).click();
    await page.waitForFunction(() => location.hash === '#/dra/ps/22/1');
    await showing(page, 'Psalms 22');
    assert.match(await page.locator('[data-ref="ps.22.1"]').textContent(), /The Lord ruleth me/);
    await page.getByRole('button', { name: 'Choose translation, DRA' }).click();
    await page.getByRole('button', { name: /King James Version/ }).click();
    await page.waitForFunction(() => location.hash === '#/kjv/ps/23/1');
    await page.evaluate(() => history.go(-2));
    await page.waitForFunction(() => location.hash === '#/kjv/ps/23/1');
  });

  test("a version that is not on this device says so in the chapter's place and leads to Versions", async () => {
    const page = await open(browser, '#/kjv/john/1');
    await installVersion(page, 'gone', { id: 'gone', type: 'translation', name: 'Gone Version', abbr: 'GONE', version: '1' });
    await load(browser, page, '#/gone/john/1');
    const notice = page.getByRole('alert').filter({ hasText: 'This version is not downloaded on this device.' });
    await notice.waitFor();
    assert.equal(await hash(page), '#/gone/john/1', 'the place is kept for when it is downloaded');
    await notice.getByRole('button', { name: 'Versions' }).click();
    await page.waitForFunction(() => location.hash === '#/gone/john/1?settings=versions');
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
});

describe('the update run', () => {
  let browser;
  before(async () => { browser = await openBrowser({ viewport: NARROW }); });
  after(async () => { await browser?.close(); });

  test('shows its progress, then a quiet notice that a click dismisses', async () => {
    const page = await open(browser, '#/kjv/john/1');
    // A whole KJV on the device, so the new version is fetched whole.
    await page.evaluate(async () => {
      const { createBible } = await import('./src/bible.js');
      const bible = createBible();
      const [kjv] = await bible.translations([{ id: 'kjv', type: 'translation', url: 'bible/kjv/addon.json' }]);
      await bible.download(kjv);
    });
    // The site now offers version 3, and holds Revelation back until released.
    await page.route('**/bible/kjv/addon.json', async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, body: JSON.stringify({ ...(await response.json()), version: '3' }) });
    });
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/bible/kjv/rev.jsonz', async (route) => { await held; await route.continue(); });
    try {
      await load(browser, page, '#/kjv/john/1');
      const progress = page.getByRole('progressbar', { name: 'Update progress' });
      await page.waitForFunction(() => document.querySelector('[aria-label="Update progress"]')?.getAttribute('aria-valuenow') === '65');
      assert.equal(await progress.getAttribute('aria-valuemax'), '66');
      assert.equal(await page.getByRole('status').filter({ hasText: 'Updating KJV' }).count(), 1);
      await showing(page, 'John 1');
      await page.screenshot({ path: `${SHOTS}/frame-narrow-light-updating.png` });
      // Read into the chapter, the progress going takes nothing from under the reader.
      await withoutAnchoring(page);
      await page.evaluate(() => window.scrollTo(0, 500));
      await frames(page);
      const held = await topVerse(page);
      release();
      const notice = page.getByRole('button', { name: 'King James Version updated' });
      await notice.waitFor();
      assert.equal(await progress.count(), 0);
      await heldBack(page, held, 'the progress went');
      assert.equal(await page.evaluate(async () => (await (await import('./src/bible.js')).createBible()
        .manifestOf('kjv')).version), '3', 'the new version is the one in use');
      await page.emulateMedia({ colorScheme: 'dark' });
      await page.screenshot({ path: `${SHOTS}/frame-narrow-dark-updated.png` });
      await notice.click();
      assert.equal(await notice.count(), 0);
    } finally {
      release();
    }
  });
});
