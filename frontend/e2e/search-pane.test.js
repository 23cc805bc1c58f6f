// The search pane in a real browser over the real page and the built KJV:
// words, a reference, a misspelling, a phrase, the book a search is limited
// to, paging as the reader scrolls, the pane kept across closing and a
// reload, recent searches, matching notes, and the overlay at phone width.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';

import { audit, inApp, loadApp, openBrowser, waitForBoot } from './harness.js';

const built = existsSync(new URL('../bible/kjv/addon.json', import.meta.url));
const SHOTS = process.env.SHOTS ?? '/tmp/search-shots';
const WIDE = { width: 1440, height: 900 };
const PHONE = { width: 390, height: 844 };

let browser;
before(async () => {
  if (!built) return;
  await mkdir(SHOTS, { recursive: true });
  browser = await openBrowser({ viewport: WIDE });
});
after(async () => { await browser?.close(); });

const box = (page) => page.locator('.search-pane input[type="search"]');
const verses = (page) => page.locator('.search-pane .result.verse');
const refs = (page) => page.locator('.search-pane .result.verse .ref').allTextContents();

async function open(address, viewport = WIDE) {
  const page = await browser.newPage(null);
  await page.setViewportSize(viewport);
  await loadApp(page, `${browser.url}${address}`);
  return page;
}

async function openPane(page) {
  if (await page.locator('.search-pane:not([hidden])').count()) return;
  await page.keyboard.press('/');
  await page.waitForFunction(() => document.activeElement?.matches('.search-pane input'));
}

// Types `query` into the box and waits for the result of that query.
async function searchFor(page, query) {
  await openPane(page);
  await box(page).fill(query);
  await page.waitForFunction((q) => {
    const p = document.querySelector('.search-pane');
    return p.querySelector('input').value === q && p.querySelector('.search-results .count')
      && !p.querySelector('.status');
  }, query, { timeout: 120000 });
  // The count reads the result of this query once the debounce has run.
  await page.waitForTimeout(200);
  await page.waitForFunction(() => !document.querySelector('.search-pane .status'));
}

test('words, a reference, a misspelling and a phrase', { skip: !built && 'the KJV is not built', timeout: 300000 }, async () => {
  const page = await open('#/kjv/john/1');
  await openPane(page);
  await page.getByText('Search King James Version for words, a phrase in quotes, or a reference.', { exact: false }).waitFor();

  await searchFor(page, 'love one another');
  assert.ok((await refs(page)).includes('John 13:34'), 'John 13:34 is among the verses');
  const marks = await page.locator('.search-pane .result.verse mark').allTextContents();
  assert.ok(marks.some((m) => /^love$/i.test(m)) && marks.some((m) => /^another$/i.test(m)), marks.join(','));
  assert.match(await page.locator('.search-results .count').textContent(), /^\d+ verses$/);

  await searchFor(page, 'jn 3:16');
  assert.equal(await page.locator('.result.reference').textContent(), 'Go to John 3:16');
  assert.deepEqual(await refs(page), ['John 3:16']);
  assert.equal(await page.locator('.search-results .end').textContent(), '1 result');
  // Enter with no active row opens the first row, the reference.
  await box(page).press('Enter');
  await page.waitForFunction(() => location.hash === '#/kjv/john/3/16');
  await page.locator('.verse.current[data-ref="john.3.16"]').waitFor();

  await searchFor(page, 'pharoah');
  const found = await page.locator('.search-pane .result.verse mark').allTextContents();
  assert.ok(found.length && found.every((m) => m.startsWith('Pharaoh')), found.slice(0, 5).join(','));

  await searchFor(page, '"god so loved" world');
  assert.deepEqual(await refs(page), ['John 3:16']);
  assert.equal(await page.locator('.search-pane .result.verse mark').allTextContents().then((m) => m.join(' ')), 'God so loved world');

  // A search limited to a book says so, and can be widened.
  await searchFor(page, 'love in john');
  assert.equal(await page.locator('.search-top .scope .chip').textContent(), 'Searching in John');
  assert.ok((await refs(page)).every((r) => r.startsWith('John ')));
  const inJohn = await page.locator('.search-results .count').textContent();
  await page.getByRole('button', { name: 'Search everywhere' }).click();
  await page.waitForFunction((before) => document.querySelector('.search-pane input').value === 'love'
    && document.querySelector('.search-results .count')?.textContent !== before, inJohn);
  assert.equal(await page.locator('.search-top .scope').count(), 0);

  // The arrow keys walk the rows; Best match reorders and is remembered.
  await box(page).press('ArrowDown');
  await box(page).press('ArrowDown');
  assert.equal(await page.locator('.result.active').getAttribute('data-row'), '1');
  await box(page).press('ArrowUp');
  await box(page).press('ArrowUp');
  assert.equal(await page.locator('.result.active').getAttribute('data-row'), '19');
  await page.getByRole('button', { name: 'Best match' }).click();
  await page.waitForFunction(() => !document.querySelector('.search-pane .book-head'));
  assert.equal(await page.evaluate(() => JSON.parse(localStorage['tovanelbooks.device']).search.sort), 'relevance');
  await page.getByRole('button', { name: 'In order' }).click();
  await page.locator('.search-pane .book-head').first().waitFor();
  await audit(page, 'the search pane with results');
  assert.deepEqual(browser.errors, []);
});

// Scrolls the pane to its end until `rows` verse rows are loaded.
async function scrollUntil(page, rows) {
  for (let i = 0; i < 40 && (await verses(page).count()) < rows; i++) {
    await page.locator('.search-pane').evaluate((p) => { p.scrollTop = p.scrollHeight; });
    await page.waitForTimeout(150);
  }
  assert.ok((await verses(page).count()) >= rows, `${await verses(page).count()} rows loaded`);
}

const place = (page) => page.locator('.search-pane').evaluate((p) => ({
  top: Math.round(p.scrollTop), rows: p.querySelectorAll('.result.verse').length, query: p.querySelector('input').value,
}));

test('words picked in the reader are searched as a phrase', { skip: !built && 'the KJV is not built', timeout: 300000 }, async () => {
  const page = await open('#/kjv/john/3');
  if (await page.locator('.search-pane:not([hidden])').count()) await page.getByRole('button', { name: 'Close search' }).click();
  await page.locator('.verse[data-ref="john.3.16"]').waitFor();
  await page.evaluate(async () => {
    const { pointAt } = await import('./src/app/anchor.js');
    const verse = document.querySelector('.verse[data-ref="john.3.16"]');
    const [a, b] = [pointAt(verse, 0), pointAt(verse, 26)];
    document.getSelection().setBaseAndExtent(a.node, a.offset, b.node, b.offset);
  });
  await page.getByRole('group', { name: 'Selected text' }).getByRole('button', { name: 'Search for this' }).click();
  await page.waitForFunction(() => document.querySelector('.search-pane input').value === '"For God so loved the world"');
  await page.waitForFunction(() => document.querySelector('.search-pane .result.verse .ref')?.textContent === 'John 3:16');
  assert.deepEqual(await refs(page), ['John 3:16']);
  assert.deepEqual(browser.errors, []);
});

test('paging as the reader scrolls, kept across closing and a reload', { skip: !built && 'the KJV is not built', timeout: 300000 }, async () => {
  const page = await open('#/kjv/john/1');
  await searchFor(page, 'lord');
  assert.equal(await verses(page).count(), 20);
  await scrollUntil(page, 41);
  assert.equal(await verses(page).count(), 60, 'the third page, and no more until the reader scrolls on');
  // Into the third page; the pages it brings into reach load, then all holds still.
  await page.locator('.search-pane .result.verse').nth(44).evaluate((row) => row.scrollIntoView({ block: 'start' }));
  await page.waitForTimeout(500);
  await page.waitForFunction(() => !document.querySelector('.search-pane .loading'));
  const left = await place(page);
  assert.ok(left.top > 1000 && left.rows % 20 === 0, JSON.stringify(left));

  // A click as a reader makes it: no scrolling the button into view first.
  await page.getByRole('button', { name: 'Close search' }).dispatchEvent('click');
  await page.waitForFunction(() => document.querySelector('.search-pane').hidden);
  await page.keyboard.press('/');
  await page.waitForFunction(() => document.activeElement?.matches('.search-pane input'));
  assert.deepEqual(await place(page), left);

  await page.reload();
  await waitForBoot(page);
  await page.waitForFunction((n) => document.querySelectorAll('.search-pane .result.verse').length >= n, left.rows, { timeout: 120000 });
  await page.waitForTimeout(300);
  const back = await place(page);
  assert.equal(back.query, 'lord');
  assert.equal(back.rows, left.rows);
  assert.ok(Math.abs(back.top - left.top) <= 2, `${back.top} after the reload, ${left.top} before`);
  assert.deepEqual(browser.errors, []);
});

test('recent searches and matching notes', { skip: !built && 'the KJV is not built', timeout: 300000 }, async () => {
  const page = await open('#/kjv/john/1');
  await inApp(page, async ({ commands, me }) => {
    await commands.addNote(me, { ref: 'rom.5.8', body: 'Love shown while we were sinners' });
    await commands.addNote(me, { body: 'Questions about love to ask on Sunday' });
  });
  await searchFor(page, 'grace');
  await page.waitForTimeout(1400); // a search enters the history once it has settled
  await searchFor(page, 'sinners love');
  const notes = page.locator('.search-notes .result.note');
  assert.equal(await notes.count(), 1);
  assert.match(await notes.locator('.card-body').textContent(), /^Love shown while we were sinners$/);
  assert.deepEqual(await notes.locator('.card-body mark').allTextContents(), ['Love', 'sinners']);
  assert.equal(await notes.locator('.chip').textContent(), 'My notes');
  await notes.click();
  await page.waitForFunction(() => location.hash === '#/kjv/rom/5/8');
  await page.waitForTimeout(1400);

  // A note on no verse opens its study beside the reader.
  await searchFor(page, 'sunday');
  await page.locator('.search-notes button.result.note').click();
  await page.locator('.story-pane').waitFor();
  assert.match(await page.evaluate(() => location.hash), /^#\/stories\//);
  await page.waitForTimeout(1400);

  await box(page).fill('');
  await page.getByText('Recent searches').waitFor();
  const recent = await page.locator('.list.recent button').evaluateAll((b) => b.map((x) => x.getAttribute('aria-label')));
  assert.deepEqual(recent.slice(0, 3), ['Search again, sunday', 'Search again, sinners love', 'Search again, grace']);
  assert.equal(await page.locator('.list.recent button').nth(2).locator('.count').textContent(),
    `${await page.evaluate(() => JSON.parse(localStorage['tovanelbooks.history']).find((e) => e.query === 'grace').total)} results`);
  await page.getByRole('button', { name: 'Search again, grace' }).click();
  await page.waitForFunction(() => document.querySelector('.search-pane input').value === 'grace'
    && document.querySelectorAll('.search-pane .result.verse').length === 20);
  assert.ok(await page.evaluate(() => document.activeElement?.matches('.search-pane input')));
  assert.deepEqual(browser.errors, []);
});

test('the pane lies over the reader at phone width and closes on a choice', { skip: !built && 'the KJV is not built', timeout: 300000 }, async () => {
  const page = await open('#/kjv/john/1', PHONE);
  assert.equal(await page.locator('.search-pane').isVisible(), false, 'an overlay does not come back open at start');
  await page.getByRole('button', { name: 'Search', exact: true }).click();
  assert.equal(await page.locator('.shell').getAttribute('data-search'), 'overlay');
  await searchFor(page, 'love one another');
  const pane = await page.locator('.search-pane').boundingBox();
  assert.ok(pane.width <= PHONE.width);
  await page.locator('.search-pane .result.verse', { hasText: 'John 13:34' }).click();
  await page.waitForFunction(() => location.hash === '#/kjv/john/13/34' && document.querySelector('.search-pane').hidden);
  await page.locator('.verse.current[data-ref="john.13.34"]').waitFor();
  // Escape closes it too.
  await page.getByRole('button', { name: 'Search', exact: true }).click();
  await page.waitForFunction(() => document.activeElement?.matches('.search-pane input'));
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.querySelector('.search-pane').hidden);
  assert.deepEqual(browser.errors, []);
});

test('screenshots at phone and desktop widths, light and dark', { skip: !built && 'the KJV is not built', timeout: 300000 }, async () => {
  for (const [name, viewport] of [['phone', PHONE], ['desktop', WIDE]]) {
    for (const scheme of ['light', 'dark']) {
      const page = await open('#/kjv/john/3', viewport);
      await page.emulateMedia({ colorScheme: scheme });
      await inApp(page, async ({ commands, queries, me }) => {
        const body = 'The new commandment: love as he loved';
        const story = queries.defaultStory(me);
        if (!queries.notesForStory(me, story.id).some((n) => n.body === body)) await commands.addNote(me, { ref: 'john.13.34', body });
      });
      await searchFor(page, 'love one another');
      await page.screenshot({ path: `${SHOTS}/search-${name}-${scheme}-results.png` });
      await box(page).fill('');
      await page.locator('.search-empty').waitFor();
      await page.screenshot({ path: `${SHOTS}/search-${name}-${scheme}-empty.png` });
      await page.evaluate(() => { localStorage.clear(); });
      await page.close();
    }
  }
});
