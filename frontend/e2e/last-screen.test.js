// The last screen: a start paints the reading screen saved at its address
// (on a device that has never run the app, the first screen the build made)
// before any module runs, and the app takes its place once it has drawn its
// own chapter. The app's entry is held back where a test must see the copy
// alone.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { inApp, loadChapter, openBrowser, waitForBoot } from './harness.js';

const SCREEN_KEY = 'tovanelbooks.screen';
const DEVICE_KEY = 'tovanelbooks.device';

let browser;
let page;
// A page of browser `b`, not yet navigated.
async function pageOf(b) {
  const p = await b.newPage(null);
  // The page that sets the storage has no icon of its own.
  await p.route('**/favicon.ico', (route) => route.fulfill({ status: 204 }));
  return p;
}
before(async () => {
  browser = await openBrowser({ viewport: { width: 1440, height: 900 } });
  page = await pageOf(browser);
});
after(async () => { await browser?.close(); });

// Holds every request for the app's entry module in `page` until the answer
// is called.
async function holdApp(page) {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const hold = async (route) => {
    await held;
    // A request the test has since navigated away from is gone.
    await route.continue().catch(() => {});
  };
  await page.route('**/src/main.js', hold);
  return async () => {
    release();
    await page.unroute('**/src/main.js', hold);
  };
}

// Opens `address` afresh with the app held back (by default in the shared
// browser and page); answers the page's state then, and the function that lets the app
// run.
async function openHeld(address, on = { browser, page }) {
  const release = await holdApp(on.page);
  await on.page.goto('about:blank');
  await on.page.goto(`${on.browser.url}${address}`, { waitUntil: 'domcontentloaded' });
  const seen = await on.page.evaluate(() => {
    const screen = document.getElementById('last-screen');
    return {
      shown: !!screen && document.documentElement.hasAttribute('data-last-screen'),
      title: screen?.querySelector('#chapter-title')?.textContent ?? null,
      app: document.getElementById('app').childElementCount,
    };
  });
  return { seen, release };
}

// The chapter text, the note cards' text, the verse at (or first below) the
// middle of the window, and which view the pointer meets there: the copy or the live
// view.
const view = (scope, on = page) => on.evaluate((scope) => {
  const root = document.querySelector(scope);
  const middle = innerHeight / 2;
  return {
    text: root.querySelector('.chapter .text').innerText,
    notes: [...root.querySelectorAll('.margin .note-card')].map((c) => c.innerText.trim()),
    middle: [...root.querySelectorAll('.verse')]
      .find((v) => [...v.getClientRects()].some((r) => r.bottom >= middle))?.dataset.ref ?? null,
    front: document.elementFromPoint(innerWidth / 2, middle)?.closest('#last-screen, #app')?.id ?? null,
  };
}, scope);

// Sets the storage keys of `entries` to their values, removing those whose
// value is null. It is set from a page of the same origin that runs no app,
// which would save its own screen as it goes.
async function setStorage(entries, on = { browser, page }) {
  await on.page.goto(`${on.browser.url}bible/kjv/addon.json`);
  await on.page.evaluate((entries) => {
    for (const [key, value] of entries) {
      if (value === null) localStorage.removeItem(key);
      else localStorage.setItem(key, value);
    }
  }, entries);
}

let saved;

test('a start paints the screen left at its address before the app runs, and the app takes its place unseen', async () => {
  await loadChapter(page, `${browser.url}#/kjv/john/3/16`, 'John 3');
  await inApp(page, ({ commands, me }) => commands.addNote(me, { ref: 'john.3.16', body: 'So loved.' }));
  await page.waitForFunction((key) => localStorage.getItem(key)?.includes('So loved.'), SCREEN_KEY);
  const live = await view('#app');
  assert.equal(live.notes.length, 1);

  const { seen, release } = await openHeld('#/kjv/john/3/16');
  assert.deepEqual(seen, { shown: true, title: 'John 3', app: 0 }, 'the copy, painted before the app has drawn anything');
  await page.evaluate(() => document.fonts.ready);
  assert.deepEqual(await view('#last-screen'), { ...live, front: 'last-screen' }, 'the same text and notes, and it is in front');
  assert.equal(await page.evaluate(() => [...document.querySelectorAll('#last-screen [data-highlight~="note"]')]
    .map((s) => s.textContent).join('')), 'For God so loved the world, that he gave his only begotten Son, that whosoever '
    + 'believeth in him should not perish, but have everlasting life.', 'the note\'s passage is highlighted');
  const copy = await page.screenshot();

  await release();
  await waitForBoot(page);
  const after = await page.evaluate(() => ({
    chapters: document.querySelectorAll('.chapter').length,
    marked: document.documentElement.hasAttribute('data-last-screen'),
    opacity: getComputedStyle(document.getElementById('app')).opacity,
  }));
  assert.deepEqual(after, { chapters: 1, marked: false, opacity: '1' });
  assert.deepEqual(await view('#app'), live);
  await page.waitForFunction(() => CSS.highlights.get('note')?.size === 1);
  assert.ok((await page.screenshot()).equals(copy), 'the live view looks exactly as the copy did');
  saved = await page.evaluate(([s, d]) => [localStorage.getItem(s), localStorage.getItem(d)], [SCREEN_KEY, DEVICE_KEY]);
  assert.deepEqual(browser.errors, []);
});

test('a screen is painted only for the address it was saved at, by the same build', async () => {
  assert.ok(saved, 'the first test saved a screen');
  const otherBuild = JSON.stringify({ ...JSON.parse(saved[0]), build: 'v000000000000' });
  // The app reopens at the last chapter read, without its verse.
  const atChapter = JSON.stringify({ ...JSON.parse(saved[0]), address: '#/kjv/john/3' });
  for (const [label, address, screen, shown] of [
    ['its own address', '#/kjv/john/3/16', saved[0], true],
    ['no address: where the app reopens', '', atChapter, true],
    ['no address, and a screen saved elsewhere', '', saved[0], false],
    ['another chapter', '#/kjv/john/4', saved[0], false],
    ['its address with the settings over it', '#/kjv/john/3/16?settings=', saved[0], false],
    ['its chapter without the verse', '#/kjv/john/3', saved[0], false],
    ['a screen another build saved', '#/kjv/john/3/16', otherBuild, false],
    ['a record that does not parse', '#/kjv/john/3/16', '{"build":', false],
  ]) {
    await setStorage([[SCREEN_KEY, screen], [DEVICE_KEY, saved[1]]]);
    const { seen, release } = await openHeld(address);
    assert.equal(seen.shown, shown, label);
    await release();
    await waitForBoot(page);
    await page.waitForSelector('#app .chapter');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.chapter').length), 1, label);
    assert.deepEqual(browser.errors, [], label);
  }
});

test('the place the reader scrolls the copy to is kept when the app takes over, in a wide window and on a phone', async () => {
  // A wide window scrolls the Bible pane, a phone the page itself.
  for (const [size, scroller] of [[{ width: 1440, height: 900 }, 'pane'], [{ width: 390, height: 844 }, 'page']]) {
    await page.setViewportSize(size);
    await loadChapter(page, `${browser.url}#/kjv/john/3`, 'John 3');
    await page.evaluate(() => window.dispatchEvent(new Event('blur'))); // saved at this size now
    const { seen, release } = await openHeld('#/kjv/john/3');
    assert.equal(seen.shown, true);
    await page.mouse.move(size.width / 2, size.height / 2);
    await page.mouse.wheel(0, 700);
    await page.waitForFunction((scroller) => (scroller === 'page' ? scrollY : document.querySelector('#last-screen .bible-pane').scrollTop) > 0,
      scroller);
    const { middle } = await view('#last-screen');
    assert.notEqual(middle, 'john.3.1');
    await release();
    await waitForBoot(page);
    assert.equal((await view('#app')).middle, middle, `${size.width} wide`);
  }
  await page.setViewportSize({ width: 1440, height: 900 });
});

test('a saved screen leaves out what a start does not open again', async () => {
  await loadChapter(page, `${browser.url}#/kjv/john/3`, 'John 3');
  await page.locator('.bar .picker').first().click();
  await page.locator('.bar [role="dialog"]').waitFor();
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  const html = await page.evaluate((key) => JSON.parse(localStorage.getItem(key)).html, SCREEN_KEY);
  assert.match(html, /class="chapter"/);
  assert.doesNotMatch(html, /role="dialog"/);
  await page.keyboard.press('Escape');

  // With the settings open, the screen under them stays the one saved.
  await page.locator('.bar [data-settings]').click();
  await page.locator('dialog[open]').waitFor();
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.equal(await page.evaluate((key) => JSON.parse(localStorage.getItem(key)).address, SCREEN_KEY), '#/kjv/john/3');
});

test('a device that has never run the app paints the first screen the build made, at any width, and only there', async () => {
  // The desktop program's first window, where the build made it, and a phone.
  for (const [viewport, device] of [
    [{ width: 1100, height: 800 }, {}],
    [{ width: 390, height: 844 }, { hasTouch: true, isMobile: true, deviceScaleFactor: 2 }],
  ]) {
    const fresh = await openBrowser({ viewport, device });
    try {
      const on = { browser: fresh, page: await pageOf(fresh) };
      const { seen, release } = await openHeld('', on);
      assert.deepEqual(seen, { shown: true, title: 'John 1', app: 0 }, 'the first screen, painted before the app has drawn anything');
      await on.page.evaluate(() => document.fonts.ready);
      const copy = await on.page.screenshot();
      await release();
      await waitForBoot(on.page);
      assert.equal(await on.page.evaluate(() => document.querySelectorAll('.chapter').length), 1);
      assert.ok((await on.page.screenshot()).equals(copy), `the live view looks exactly as the first screen did, ${viewport.width} wide`);
      if (viewport.width < 1100) continue;

      const preferences = await on.page.evaluate((key) => localStorage.getItem(key), DEVICE_KEY);
      for (const [label, address, kept, shown] of [
        ['no preferences yet, at the place the app first opens', '#/kjv/john/1', null, true],
        ['no preferences yet, elsewhere', '#/kjv/john/2', null, false],
        ['preferences kept, without a saved screen', '', preferences, false],
      ]) {
        await setStorage([[SCREEN_KEY, null], [DEVICE_KEY, kept]], on);
        const opened = await openHeld(address, on);
        assert.equal(opened.seen.shown, shown, label);
        await opened.release();
        await waitForBoot(on.page);
      }
      assert.deepEqual(fresh.errors, []);
    } finally {
      await fresh.close();
    }
  }
});

test('the copy stays up until the app has drawn its chapter, unless the page has left its address', async () => {
  const fresh = await openBrowser({ viewport: { width: 1100, height: 800 } });
  try {
    const on = { browser: fresh, page: await pageOf(fresh) };
    // The chapter's book is held back, so the app is drawn without it.
    await on.page.route('**/bible/kjv/john.jsonz', () => {});
    for (const [label, leave, up] of [
      ['at its address', null, true],
      ['a link in it followed', '#last-screen a[aria-label="Next chapter"]', false],
    ]) {
      await setStorage([[SCREEN_KEY, null], [DEVICE_KEY, null]], on);
      const { seen, release } = await openHeld('', on);
      assert.equal(seen.shown, true, label);
      if (leave) await on.page.click(leave);
      await release();
      await on.page.waitForFunction(() => document.documentElement.dataset.boot === 'ready');
      assert.equal(await on.page.evaluate(() => !!document.getElementById('last-screen')), up, label);
    }
  } finally {
    await fresh.close();
  }
});
