// The reader on the real KJV and DRA: the chapter's text counts as the
// core counts it, selections become notes that come back on exactly their
// words after a reload, and notes show across numberings.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { audit, inApp, installVersion, loadChapter, openBrowser, waitForBoot } from './harness.js';

let browser;
let page;
before(async () => {
  browser = await openBrowser({ viewport: { width: 1440, height: 900 } });
  page = await browser.newPage();
  await waitForBoot(page);
});
after(async () => { await browser?.close(); });

const go = (address, title) => loadChapter(page, `${browser.url}${address}`, title);

// The client point just inside the character at `offset` of a verse's
// plain text: its left edge, or with `right` its right edge.
const pointOf = (ref, offset, right = false) => page.evaluate(async ([ref, offset, right]) => {
  const { pointAt } = await import('./src/app/anchor.js');
  const verse = document.querySelector(`.verse[data-ref="${ref}"]`);
  const at = pointAt(verse, offset + 1);
  const range = document.createRange();
  range.setStart(at.node, at.offset - 1);
  range.setEnd(at.node, at.offset);
  const r = range.getBoundingClientRect();
  return { x: right ? r.right - 1 : r.left + 1, y: r.top + r.height / 2 };
}, [ref, offset, right]);

// Selects from (ref, offset) to (ref, offset) through the document's
// selection, as a keyboard or touch handles would.
const select = (from, to) => page.evaluate(async ([from, to]) => {
  const { pointAt } = await import('./src/app/anchor.js');
  const at = ([ref, offset]) => pointAt(document.querySelector(`.verse[data-ref="${ref}"]`), offset);
  const a = at(from);
  const b = at(to);
  document.getSelection().setBaseAndExtent(a.node, a.offset, b.node, b.offset);
}, [from, to]);

const highlighted = () => page.evaluate(() => [...(CSS.highlights.get('note') ?? [])].map((r) => r.toString()));
const tools = () => page.getByRole('group', { name: 'Selected text' });

async function writeNote(body) {
  await tools().getByRole('button', { name: 'Add note' }).click();
  const composer = page.getByRole('dialog', { name: 'New note' });
  await composer.getByRole('textbox', { name: 'Note' }).fill(body);
  await composer.getByRole('button', { name: 'Save' }).click();
  await composer.waitFor({ state: 'detached' });
}

test('every verse of whole chapters reads as the core counts its plain text', async () => {
  for (const [address, title, file, chapter] of [
    ['#/kjv/ps/119', 'Psalms 119', 'kjv/ps', 119], ['#/kjv/gen/1', 'Genesis 1', 'kjv/gen', 1],
    ['#/web/ps/23', 'Psalms 23', 'web/ps', 23], ['#/kjv/matt/5', 'Matthew 5', 'kjv/matt', 5]]) {
    if (address.startsWith('#/web')) await installVersion(page, 'web');
    await go(address, title);
    const bad = await page.evaluate(async ([file, chapter]) => {
      const { textOf } = await import('./src/app/anchor.js');
      const { loadCore } = await import('./src/core.js');
      const core = await loadCore();
      const body = (await fetch(`bible/${file}.jsonz`)).body.pipeThrough(new DecompressionStream('gzip'));
      const book = await new Response(body).json();
      const verses = book.chapters[chapter - 1].filter((i) => i.v !== undefined);
      const out = verses.filter((v) => {
        const el = document.querySelector(`.verse[data-ref$=".${chapter}.${v.v}"]`);
        return !el || textOf(el) !== core.plainText(v.html);
      }).map((v) => v.v);
      return { out, count: verses.length };
    }, [file, chapter]);
    assert.deepEqual(bad.out, [], address);
    assert.ok(bad.count > 0);
  }
});

test('a verse number never ends a line apart from the first word of its verse', async () => {
  const orphans = [];
  for (const [address, title] of [['#/kjv/john/3', 'John 3'], ['#/kjv/ps/119', 'Psalms 119'], ['#/kjv/rom/8', 'Romans 8']]) {
    await go(address, title);
    for (const width of [320, 390, 768, 1024, 1280, 1440]) {
      await page.setViewportSize({ width, height: 900 });
      const apart = await page.evaluate(() => [...document.querySelectorAll('.chapter .num')].filter((num) => {
        const words = document.createTreeWalker(num.nextElementSibling, NodeFilter.SHOW_TEXT);
        let t = words.nextNode();
        while (t && !t.data.trim()) t = words.nextNode();
        if (!t) return false;
        const first = document.createRange();
        first.setStart(t, t.data.search(/\S/));
        first.setEnd(t, t.data.search(/\S/) + 1);
        const n = num.getBoundingClientRect();
        return first.getBoundingClientRect().top - n.top > n.height;
      }).map((num) => num.dataset.v));
      if (apart.length) orphans.push(`${title} at ${width}: ${apart.join(', ')}`);
    }
  }
  await page.setViewportSize({ width: 1440, height: 900 });
  assert.deepEqual(orphans, []);
});

test('words selected with the mouse in John 3:16 become a note highlighted on exactly them after a reload', async () => {
  await go('#/kjv/john/3', 'John 3');
  const text = 'For God so loved the world, that he gave his only begotten Son';
  const start = text.indexOf('only');
  const from = await pointOf('john.3.16', start);
  const to = await pointOf('john.3.16', text.length - 1, true);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 5 });
  await page.mouse.up();
  await tools().waitFor();
  await writeNote('The gift.');
  await go('#/kjv/john/3', 'John 3');
  await page.waitForFunction(() => CSS.highlights.get('note')?.size === 1);
  assert.deepEqual(await highlighted(), ['only begotten Son']);
  const note = await page.evaluate(async () => {
    const { queries, reading } = await import('./src/main.js');
    return queries.notesForChapter(reading.value, 'john.3').at(-1);
  });
  assert.deepEqual(note.anchor, { translation: 'kjv', start: { ref: 'john.3.16', offset: start },
    end: { ref: 'john.3.16', offset: text.length }, quote: 'only begotten Son' });
});

const anchorOfSelection = (translation) => page.evaluate(async (t) => (await import('./src/app/anchor.js'))
  .rangeToAnchor(document.getSelection().getRangeAt(0), document.querySelector('.chapter .text'), t), translation);

test('backwards selections across two verses, over a footnote marker and inside words of Jesus, anchor on the words', async () => {
  await go('#/kjv/gen/1', 'Genesis 1');
  // Genesis 1:4 ends with a footnote marker.
  await select(['gen.1.5', 7], ['gen.1.4', 76]);
  await tools().waitFor();
  const over = await anchorOfSelection('kjv');
  assert.deepEqual([over.start, over.end], [{ ref: 'gen.1.4', offset: 76 }, { ref: 'gen.1.5', offset: 7 }]);
  assert.equal(over.quote, 'darkness. And God');

  await go('#/kjv/john/3', 'John 3');
  await select(['john.3.6', 10], ['john.3.5', 24]);
  await tools().waitFor();
  const anchor = await anchorOfSelection('kjv');
  assert.deepEqual([anchor.start, anchor.end], [{ ref: 'john.3.5', offset: 24 }, { ref: 'john.3.6', offset: 10 }]);
  await writeNote('Born again.');
  const stored = await page.evaluate(async () => {
    const { queries, reading } = await import('./src/main.js');
    return queries.notesForChapter(reading.value, 'john.3').find((n) => n.body === 'Born again.').anchor;
  });
  assert.deepEqual(stored, anchor);
  await page.waitForFunction(() => CSS.highlights.get('note')?.size === 2);
});

test('a selection from the very end of a verse anchors on the next one alone; a footnote letter alone offers nothing', async () => {
  await go('#/kjv/gen/1', 'Genesis 1');
  const length = await page.evaluate(async () => (await import('./src/app/anchor.js')).textOf(document.querySelector('.verse[data-ref="gen.1.3"]')).length);
  await select(['gen.1.3', length], ['gen.1.4', 11]);
  await tools().waitFor();
  const anchor = await page.evaluate(async () => (await import('./src/app/anchor.js'))
    .rangeToAnchor(document.getSelection().getRangeAt(0), document.querySelector('.chapter .text'), 'kjv'));
  assert.deepEqual([anchor.start, anchor.end, anchor.quote], [{ ref: 'gen.1.4', offset: 0 }, { ref: 'gen.1.4', offset: 11 }, 'And God saw']);
  // Genesis 1:5's footnote letter, selected alone.
  await page.evaluate(() => {
    const letter = document.querySelector('.verse[data-ref="gen.1.5"] .fn').firstChild;
    document.getSelection().setBaseAndExtent(letter, 0, letter, 1);
  });
  await tools().waitFor({ state: 'detached' });
});

test('notes are edited and deleted in their card', async () => {
  await go('#/kjv/john/3', 'John 3');
  await page.locator('.margin [data-note]').filter({ hasText: 'The gift.' }).click();
  const editing = page.locator('.note-card.editing');
  await editing.getByRole('textbox', { name: 'Note' }).fill('The gift of God.');
  await editing.getByRole('button', { name: 'Save' }).click();
  const again = page.locator('.margin [data-note]').filter({ hasText: 'The gift of God.' });
  await again.click();
  await editing.getByRole('button', { name: 'Delete note' }).click();
  await editing.getByRole('button', { name: 'Confirm delete' }).click();
  await editing.waitFor({ state: 'detached' });
  assert.equal(await page.locator('.margin [data-note]').filter({ hasText: 'The gift' }).count(), 0);
});

test('a note on KJV Psalm 23:1 shows on DRA Psalm 22:1, from the verse number and the keyboard', async () => {
  await go('#/kjv/ps/23', 'Psalms 23');
  await page.getByRole('button', { name: 'Select verse 1', exact: true }).focus();
  await page.keyboard.press('Enter');
  const composer = page.getByRole('dialog', { name: 'New note' });
  await composer.getByRole('textbox', { name: 'Note' }).fill('My shepherd.');
  await page.keyboard.press('Control+Enter');
  await composer.waitFor({ state: 'detached' });
  await installVersion(page, 'dra');
  await go('#/dra/ps/22', 'Psalms 22');
  await page.waitForFunction(() => CSS.highlights.get('note')?.size === 1);
  // A whole-verse note in the KJV covers the whole DRA verse.
  assert.match((await highlighted())[0], /^A psalm for David\. The Lord ruleth me/);
  await page.locator('.margin [data-note]').filter({ hasText: 'My shepherd.' }).waitFor();
});

test("with Strong's installed, \"created\" in Genesis 1:1 opens H1254 before H853, and the keyboard reaches it", async () => {
  await page.evaluate(async () => {
    const { strongs, queries, reading } = await import('./src/main.js');
    await strongs.install(queries.allIdentities().find((i) => i.id === reading.value));
  });
  await go('#/kjv/gen/1', 'Genesis 1');
  await page.waitForFunction(() => document.querySelector('.verse[data-ref="gen.1.1"]') && document.documentElement.dataset.boot === 'ready');
  const created = await pointOf('gen.1.1', 'In the beginning God cr'.length);
  await page.waitForTimeout(300);
  await page.mouse.click(created.x, created.y);
  const card = page.getByRole('dialog', { name: "Strong's for created" });
  await card.waitFor();
  assert.deepEqual(await card.locator('.entry .chip').allTextContents(), ['H1254', 'H853']);
  assert.match(await card.locator('.credit').first().textContent(), /Brown-Driver-Briggs/);
  await page.keyboard.press('ArrowRight');
  await page.getByRole('dialog', { name: "Strong's for the heaven" }).or(page.getByRole('dialog', { name: "Strong's for heaven" })).waitFor();
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.v), '1');
  await page.keyboard.press('w');
  await page.getByRole('dialog', { name: "Strong's for In the beginning" }).waitFor();
  await audit(page, 'word card open');
  await page.keyboard.press('Escape');
  assert.equal(await page.getByRole('dialog').count(), 0);
});

test('a chapter with notes and the composer open passes the accessibility audit, light and dark', async () => {
  await go('#/kjv/john/3', 'John 3');
  await page.locator('.margin [data-note]').first().waitFor();
  await page.getByRole('button', { name: 'Select verse 2', exact: true }).click();
  await page.getByRole('dialog', { name: 'New note' }).waitFor();
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    await audit(page, `notes and composer, ${scheme}`);
  }
  await page.keyboard.press('Escape');
  await page.getByRole('dialog', { name: 'New note' }).waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => document.activeElement.dataset.v), '2', 'focus goes back to the verse number');
});

// The margin cards of a chapter as they stand, top to bottom (left before
// right): side of the text, top and height, once every card has its place.
async function cardPlaces() {
  await page.evaluate(() => document.fonts.ready.then(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))));
  await page.waitForFunction(() => {
    const cards = [...document.querySelectorAll('.margin [data-note]')];
    return cards.length && cards.every((el) => getComputedStyle(el).visibility === 'visible');
  });
  return page.evaluate(() => {
    const text = document.querySelector('.chapter .text').getBoundingClientRect();
    return [...document.querySelectorAll('.margin [data-note]')].map((el) => {
      const r = el.getBoundingClientRect();
      return { side: r.right <= text.left ? 'left' : 'right', top: Math.round(r.top), height: Math.round(r.height) };
    }).sort((a, b) => a.top - b.top || a.side.localeCompare(b.side));
  });
}

test('margin cards start level with their words, on the side that pushes them down least, and stack when one margin shows', async () => {
  await go('#/kjv/rom/8', 'Romans 8');
  await inApp(page, ({ commands, me }) => {
    for (const body of ['1 First.', '2 Second.', '3 Third.']) commands.addNote(me, { ref: 'rom.8.1', body });
  });
  const words = () => page.evaluate(() => {
    const range = document.createRange();
    range.selectNodeContents(document.querySelector('.verse[data-ref="rom.8.1"]'));
    return Math.round(range.getClientRects()[0].top);
  });
  const wide = await cardPlaces();
  const top = await words();
  const h = wide[0].height;
  assert.deepEqual(wide.map(({ side, top: t }) => [side, t]), [['left', top], ['right', top], ['right', top + h + 12]],
    'both margins: the second card on the left level with the first, the third under the first (a tie goes right)');
  await page.setViewportSize({ width: 1200, height: 900 });
  await page.waitForFunction(() => document.querySelector('.margin.left').getBoundingClientRect().width > 0
    && getComputedStyle(document.querySelector('.margin.left')).visibility === 'hidden');
  await page.waitForFunction(() => [...document.querySelectorAll('.margin [data-note]')]
    .every((el) => el.getBoundingClientRect().left > document.querySelector('.chapter .text').getBoundingClientRect().right));
  const one = await cardPlaces();
  const at = await words();
  assert.deepEqual(one.map(({ side, top: t }) => [side, t]), [['right', at], ['right', at + h + 12], ['right', at + 2 * (h + 12)]],
    'one margin: the cards stack 12 px apart');
  await page.setViewportSize({ width: 1000, height: 900 });
  await page.getByRole('button', { name: 'Notes on verse 1', exact: true }).waitFor();
  await page.setViewportSize({ width: 1440, height: 900 });
  assert.deepEqual(await cardPlaces(), wide, 'back in a wide window, the cards return to their places');
  const onLeft = await page.evaluate(() => {
    const text = document.querySelector('.chapter .text').getBoundingClientRect();
    return [...document.querySelectorAll('.margin [data-note]')].filter((el) => el.getBoundingClientRect().right <= text.left).map((el) => el.id);
  });
  assert.equal(onLeft.length, 1);
  assert.equal(await page.getByRole('complementary', { name: 'Margin notes, left' }).getAttribute('aria-owns'), onLeft[0],
    'the left margin owns the card shown in it');
  await audit(page, 'cards in both margins');
});

test('"Add to study" clips the passage into the current study at once, and Undo takes it back', async () => {
  await go('#/kjv/john/3', 'John 3');
  const clips = () => page.evaluate(async () => {
    const { queries, reading } = await import('./src/main.js');
    return queries.notesForChapter(reading.value, 'john.3').filter((n) => !n.body).map((n) => n.anchor.quote);
  });
  await select(['john.3.17', 0], ['john.3.17', 20]);
  await tools().waitFor();
  await tools().getByRole('button', { name: 'Add to study' }).click();
  const status = page.getByRole('status').filter({ hasText: 'Added to' });
  await status.waitFor();
  assert.equal(await status.textContent(), 'Added to My notes · Undo');
  assert.deepEqual(await clips(), ['For God sent not his']);
  assert.equal(await page.locator('.margin [data-note]').filter({ hasText: 'For God sent not his' }).count(), 0,
    'a clip is a highlight, not a card');
  await status.getByRole('button', { name: 'Undo' }).click();
  await status.waitFor({ state: 'detached' });
  assert.deepEqual(await clips(), []);
});

test('the reader at a phone and a wide window, light and dark: poetry with a note, red letters, the composer and a word card', async () => {
  const shots = process.env.SHOTS ?? '/tmp/reader-shots';
  // W opens a word once the chapter's tags have come, which is a moment
  // after the text: press it until the card shows.
  const openWordCard = async () => {
    const card = page.getByRole('dialog', { name: /^Strong's for / });
    await page.getByRole('button', { name: 'Select verse 1', exact: true }).focus();
    for (let tries = 0; tries < 40 && !(await card.count()); tries++) {
      await page.keyboard.press('w');
      await card.waitFor({ timeout: 500 }).catch(() => {});
    }
    await card.waitFor();
  };
  for (const [width, height] of [[390, 844], [1440, 900]]) {
    await page.setViewportSize({ width, height });
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      const shot = async (name) => {
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        await page.screenshot({ path: `${shots}/reader-${name}-${width}-${scheme}.png` });
      };
      await go('#/kjv/ps/23', 'Psalms 23');
      await shot('poetry');
      await go('#/kjv/matt/5', 'Matthew 5');
      await shot('red-letters');
      await page.getByRole('button', { name: 'Select verse 3', exact: true }).click();
      await page.getByRole('dialog', { name: 'New note' }).waitFor();
      await shot('composer');
      await page.keyboard.press('Escape');
      await go('#/kjv/gen/1', 'Genesis 1');
      await openWordCard();
      await shot('word-card');
      await page.keyboard.press('Escape');
    }
  }
  await page.emulateMedia({ colorScheme: 'light' });
  await page.setViewportSize({ width: 1440, height: 900 });
});
