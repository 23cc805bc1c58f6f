// The reader on a phone with a touch screen: the selection toolbar stands
// clear of the selection and of the system's own edit menu, its buttons work
// by tap, and the composer stays in sight when the on-screen keyboard takes
// the bottom of the screen.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { loadChapter, openBrowser, waitForBoot } from './harness.js';

const PHONE = { width: 390, height: 844 };

let browser;
let page;
before(async () => {
  browser = await openBrowser({ viewport: PHONE, device: { hasTouch: true, isMobile: true, deviceScaleFactor: 3 } });
  page = await browser.newPage();
  await waitForBoot(page);
});
after(async () => { await browser?.close(); });

const go = (address, title) => loadChapter(page, `${browser.url}${address}`, title);

// Scrolls verse `ref` to `y` px under the top of the screen and selects
// characters [from, to) of it through the document's selection, as touch
// handles do; answers the selection's first and last line rectangles.
const select = (ref, from, to, y) => page.evaluate(async ([ref, from, to, y]) => {
  const { pointAt } = await import('./src/app/anchor.js');
  const verse = document.querySelector(`.verse[data-ref="${ref}"]`);
  window.scrollBy(0, verse.getBoundingClientRect().top - y);
  const a = pointAt(verse, from);
  const b = pointAt(verse, to);
  document.getSelection().setBaseAndExtent(a.node, a.offset, b.node, b.offset);
  const rects = [...document.getSelection().getRangeAt(0).getClientRects()].filter((r) => r.width || r.height)
    .map(({ left, right, top, bottom }) => ({ left, right, top, bottom }));
  return { first: rects[0], last: rects.at(-1) };
}, [ref, from, to, y]);

const tools = () => page.getByRole('group', { name: 'Selected text' });
const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test('the toolbar stands clear of the selection and of the system menu, and its buttons work by tap', async () => {
  await go('#/kjv/john/3', 'John 3');
  assert.ok(await page.evaluate(() => matchMedia('(pointer: coarse)').matches), 'a coarse pointer');
  // NATIVE in points, on a screen at scale 1.
  const menu = { height: 44, over: 31, under: 15, stack: 8 };
  const cases = [
    // [where the words stand, where the system menu goes, where the toolbar goes]
    [140, 'below', 'under'],
    [600, 'above', 'under'],
    [760, 'above', 'over'],
  ];
  for (const [y, system, side] of cases) {
    await page.evaluate(() => document.getSelection().removeAllRanges());
    await tools().waitFor({ state: 'detached' });
    const { first, last } = await select('john.3.16', 4, 40, y);
    await tools().waitFor();
    await page.waitForFunction(() => document.querySelector('.selection-tools')?.style.top);
    const box = await tools().evaluate((el) => { const r = el.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom }; });
    const view = await page.evaluate(() => ({ top: visualViewport.offsetTop, bottom: visualViewport.offsetTop + visualViewport.height, width: visualViewport.width }));
    const label = `words at ${y}`;
    assert.equal(first.top - view.top >= view.bottom - last.bottom ? 'above' : 'below', system, label);
    const band = system === 'above'
      ? { left: 0, right: view.width, top: first.top - menu.over - menu.height, bottom: first.top - menu.over }
      : { left: 0, right: view.width, top: last.bottom + menu.under, bottom: last.bottom + menu.under + menu.height };
    assert.ok(!overlap(box, band), `${label}: the toolbar is clear of the system menu`);
    assert.ok(![first, last].some((line) => overlap(box, line)), `${label}: the toolbar is clear of the words`);
    assert.ok(side === 'under' ? box.top >= last.bottom : box.bottom <= first.top, `${label}: the toolbar goes ${side} the words`);
    assert.ok(box.top >= view.top && box.bottom <= view.bottom, `${label}: the toolbar is on screen`);
    const gap = side === 'under' ? box.top - last.bottom : first.top - box.bottom;
    const expected = side === 'under'
      ? menu.under + (system === 'below' ? menu.height + menu.stack : 0)
      : menu.over + (system === 'above' ? menu.height + menu.stack : 0);
    assert.ok(Math.abs(gap - expected) <= 1, `${label}: ${gap} px from the words, not ${expected}`);
    const middle = (Math.min(first.left, last.left) + Math.max(first.right, last.right)) / 2;
    const width = box.right - box.left;
    const centred = Math.min(Math.max(middle - width / 2, 16), view.width - 16 - width);
    assert.ok(Math.abs(box.left - centred) <= 1, `${label}: centred on the words within 16 px of the sides`);
  }
  assert.deepEqual(await tools().getByRole('button').allTextContents(), ['Add Note', 'Add to Study', 'Search']);

  // Scrolled while it shows, it is placed again for where the words now are.
  await page.evaluate(() => window.scrollBy(0, document.getSelection().getRangeAt(0).getClientRects()[0].top - 140));
  await page.waitForFunction(() => {
    const lines = [...document.getSelection().getRangeAt(0).getClientRects()].filter((r) => r.width);
    return document.querySelector('.selection-tools').getBoundingClientRect().top > lines.at(-1).bottom;
  });

  // "Add Note" by tap: the composer opens as a sheet on the words.
  await tools().getByRole('button', { name: 'Add note' }).tap();
  const composer = page.getByRole('dialog', { name: 'New note' });
  await composer.waitFor();
  assert.equal(await tools().count(), 0, 'the toolbar goes');
  await composer.getByRole('textbox', { name: 'Note' }).fill('Tapped.');
  await composer.getByRole('button', { name: 'Save' }).tap();
  await composer.waitFor({ state: 'detached' });
  const note = await page.evaluate(async () => {
    const { queries, reading } = await import('./src/main.js');
    return queries.notesForChapter(reading.value, 'john.3').find((n) => n.body === 'Tapped.');
  });
  assert.equal(note.anchor.quote, 'God so loved the world, that he gave');

  // "Add to Study" by tap clips the words into the current study.
  await select('john.3.17', 0, 20, 300);
  await tools().getByRole('button', { name: 'Add to study' }).tap();
  await page.getByRole('status').filter({ hasText: 'Added to My notes' }).waitFor();
});

test('the composer stays in sight above the on-screen keyboard', async () => {
  await go('#/kjv/ps/23', 'Psalms 23');
  await page.getByRole('button', { name: 'Select verse 4', exact: true }).tap();
  const composer = page.getByRole('dialog', { name: 'New note' });
  await composer.waitFor();
  const field = composer.getByRole('textbox', { name: 'Note' });
  assert.equal(await field.evaluate((el) => el === document.activeElement), true, 'the field takes focus');
  await field.fill('Through the valley.\nNot alone.');
  // Where the platform lays the page out again for the keyboard, the window
  // itself gets shorter; the inset then stays 0 and the sheet rides up with
  // the window's bottom.
  for (const height of [508, 420, PHONE.height]) {
    await page.setViewportSize({ width: PHONE.width, height });
    await page.waitForFunction((h) => visualViewport.height === h, height);
    const seen = await page.evaluate(() => {
      const view = { top: visualViewport.offsetTop, bottom: visualViewport.offsetTop + visualViewport.height };
      const box = (el) => { const r = el.getBoundingClientRect(); return { top: r.top, bottom: r.bottom }; };
      return {
        view,
        bar: box(document.querySelector('.bar')),
        sheet: box(document.querySelector('.composer')),
        field: box(document.querySelector('.composer textarea')),
        inset: document.documentElement.style.getPropertyValue('--keyboard'),
        expected: `${Math.max(0, Math.round(innerHeight - visualViewport.height - visualViewport.offsetTop))}px`,
      };
    });
    const label = `a window ${height} px tall`;
    assert.equal(seen.inset, seen.expected, `${label}: the keyboard inset follows the visual viewport`);
    assert.ok(seen.field.top >= seen.view.top && seen.field.bottom <= seen.view.bottom, `${label}: the field is on screen`);
    assert.ok(Math.abs(seen.sheet.bottom - seen.view.bottom) <= 1, `${label}: the sheet stands on the bottom of what shows`);
    assert.ok(seen.sheet.top >= seen.bar.bottom, `${label}: the sheet stays under the bar`);
  }
  await composer.getByRole('button', { name: 'Save' }).tap();
  await composer.waitFor({ state: 'detached' });
});
