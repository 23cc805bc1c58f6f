// The study pane in a real browser over the real page and data: studies
// made, renamed and deleted from the dropdown, notes written, reordered by
// dragging and by the keyboard, moved between studies; a study shared as a
// link and added in another profile; the import dialog; the Markdown export.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';

import { inApp as inPage, installVersion, loadApp, openBrowser } from './harness.js';

const SHOTS = process.env.SHOTS ?? '/tmp/studies-shots';
const WIDE = { width: 1440, height: 900 };
const PHONE = { width: 390, height: 844 };

let first;
let second;
before(async () => { [first, second] = await Promise.all([openBrowser({ viewport: WIDE }), openBrowser({ viewport: WIDE })]); });
after(async () => { await Promise.all([first?.close(), second?.close()]); });

async function open(browser, address) {
  const page = await browser.newPage(null);
  await loadApp(page, `${browser.url}${address}`);
  return page;
}


const bodies = (page) => page.locator('.story-pane .note-row .note-body').allTextContents();
// The row of the note with this body.
const rowOf = (page, body) => page.locator('.story-pane .note-row').filter({ has: page.locator('.note-body', { hasText: new RegExp(`^${body}$`) }) });
const picker = (page) => page.locator('.story-pane .story-picker');

// Opens the study pane beside the chapter when it is not open.
async function openPane(page) {
  if (await picker(page).count()) return;
  await page.locator('.bar [data-notes]').click();
  await picker(page).waitFor();
}

async function pickStudy(page, name) {
  await openPane(page);
  await picker(page).click();
  await page.locator('.panel .study-list .row-btn', { hasText: name }).click();
  await page.waitForFunction((n) => document.querySelector('.story-pane .story-picker')?.textContent.startsWith(n), name);
}

async function newStudy(page, name) {
  await picker(page).click();
  await page.getByRole('button', { name: 'New study' }).click();
  await page.getByRole('textbox', { name: 'New study name' }).fill(name);
  await page.keyboard.press('Enter');
  await page.waitForFunction((n) => document.querySelector('.story-pane .story-picker')?.textContent.startsWith(n), name);
}

test('three studies: notes written, reordered by drag and keyboard, moved, and the default deleted', async () => {
  const page = await open(first, '#/kjv/john/3');
  await openPane(page);
  assert.match(await picker(page).textContent(), /^My notes/);
  await page.getByText('No notes here yet. Select a verse while reading to write one.').waitFor();

  await inPage(page, ({ commands, me }) => {
    for (const [ref, body] of [['john.3.16', 'Loved'], ['john.3.17', 'Not to condemn'], ['john.3.18', 'Believe']]) {
      commands.addNote(me, { ref, body });
    }
  });
  await page.waitForFunction(() => document.querySelectorAll('.story-pane .note-row').length === 3);
  assert.deepEqual(await bodies(page), ['Loved', 'Not to condemn', 'Believe']);
  // The verse line names the verse and quotes it once its book has loaded.
  await rowOf(page, 'Loved').getByText('For God so loved the world', { exact: false }).waitFor();
  assert.equal(await page.locator('.note-row .note-meta a').first().textContent(), 'John 3:16');

  // Writing from the gap above the third note lands between the second and third.
  await page.locator('.note-row').nth(2).hover();
  await page.getByRole('button', { name: 'Add a note here' }).nth(1).click();
  await page.getByRole('textbox', { name: 'New note' }).fill('Between');
  await page.getByRole('button', { name: 'Save' }).click();
  await page.waitForFunction(() => document.querySelectorAll('.story-pane .note-row').length === 4);
  assert.deepEqual(await bodies(page), ['Loved', 'Not to condemn', 'Between', 'Believe']);

  // Dragging the last note onto the top half of the first puts it first;
  // dropping a note just below itself records nothing.
  const before = await inPage(page, ({ queries, me }) => queries.eventsToFile(me).split('\n').length);
  await page.locator('.note-row').nth(1).locator('.handle').dragTo(page.locator('.note-row').nth(2), { targetPosition: { x: 40, y: 4 } });
  assert.equal(await inPage(page, ({ queries, me }) => queries.eventsToFile(me).split('\n').length), before, 'no move');
  await page.locator('.note-row').nth(3).locator('.handle').dragTo(page.locator('.note-row').nth(0), { targetPosition: { x: 40, y: 4 } });
  await page.waitForFunction(() => document.querySelector('.story-pane .note-row .note-body')?.textContent === 'Believe');
  assert.deepEqual(await bodies(page), ['Believe', 'Loved', 'Not to condemn', 'Between']);

  // The keyboard: the menu opens on Enter, the arrows walk it, Enter acts,
  // and focus comes back to the same note's button.
  await page.locator('.note-row').nth(0).getByRole('button', { name: 'Note actions' }).focus();
  await page.keyboard.press('Enter');
  await page.getByRole('menu', { name: 'Note actions' }).waitFor();
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Edit');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Move down');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelectorAll('.story-pane .note-body')[1]?.textContent === 'Believe');
  await page.waitForFunction(() => document.activeElement?.closest('.note-row')?.textContent.includes('Believe')
    && document.activeElement.matches('[aria-label="Note actions"]'));
  assert.deepEqual(await bodies(page), ['Loved', 'Believe', 'Not to condemn', 'Between']);

  // Three studies; notes moved into two of them from the menu.
  await newStudy(page, 'Psalms');
  await newStudy(page, 'Prophets');
  await pickStudy(page, 'My notes');
  for (const [body, to] of [['Believe', 'Psalms'], ['Between', 'Prophets']]) {
    await rowOf(page, body).getByRole('button', { name: 'Note actions' }).click();
    await page.getByRole('menuitem', { name: 'Move to study' }).click();
    await page.getByRole('menuitemradio', { name: to }).click();
    await page.waitForFunction((b) => ![...document.querySelectorAll('.story-pane .note-body')].some((n) => n.textContent === b), body);
  }
  assert.deepEqual(await bodies(page), ['Loved', 'Not to condemn']);
  await pickStudy(page, 'Psalms');
  assert.deepEqual(await bodies(page), ['Believe']);

  // Make Psalms the default, then delete it: the confirmation names where
  // its notes go, and they land there in their order.
  await picker(page).click();
  await page.getByRole('button', { name: 'Make this the default' }).click();
  await page.getByRole('button', { name: /^Psalms, default, 1 note$/ }).waitFor();
  assert.equal(await page.getByRole('button', { name: 'Make this the default' }).count(), 0);
  await page.screenshot({ path: `${SHOTS}/studies-switcher-1440-light.png` });
  await page.getByRole('button', { name: 'Delete study' }).click();
  const question = page.getByRole('group', { name: /^Delete this study\?/ });
  assert.equal(await question.locator('p').textContent(), 'Delete this study? Its notes move to My notes.');
  await question.getByRole('button', { name: 'Delete study' }).click();
  await page.waitForFunction(() => document.querySelector('.story-pane .story-picker')?.textContent.startsWith('My notes'));
  // A moved note keeps its order key, so it lands where its key sorts.
  assert.deepEqual((await bodies(page)).sort(), ['Believe', 'Loved', 'Not to condemn']);
  const names = await inPage(page, ({ queries, me }) => queries.allStories(me).map((s) => s.name));
  assert.deepEqual(names, ['My notes', 'Prophets']);
  assert.deepEqual(first.errors, []);
});

test('a shared study opens read-only in another profile and is added once, however often', async () => {
  const page = await open(first, '#/kjv/john/3');
  await pickStudy(page, 'Prophets');
  await inPage(page, ({ commands, queries, me }) => {
    const story = queries.allStories(me).find((s) => s.name === 'Prophets');
    commands.addNote(me, { body: 'Read Isaiah first.', storyId: story.id });
    commands.addNote(me, { body: '', storyId: story.id, anchor: { translation: 'kjv', start: { ref: 'john.3.16', offset: 4 }, end: { ref: 'john.3.16', offset: 21 }, quote: 'God so loved the world' } });
  });
  await picker(page).click();
  await page.getByRole('button', { name: 'Share' }).click();
  const link = await page.getByRole('textbox', { name: 'Share link' }).inputValue();
  assert.match(link, /^https:\/\/tovanel\.app\/#story=s1\.[A-Za-z0-9_-]+$/);
  const payload = link.slice(link.indexOf('story=') + 6);

  const other = await open(second, `#story=${payload}/kjv/john/3`);
  await other.getByText('Shared with you, 3 notes').waitFor();
  assert.match(await other.locator('.story-pane .story-picker').textContent(), /^Shared: Prophets/);
  assert.equal(await other.locator('.story-pane [aria-label="Note actions"]').count(), 0, 'read-only');
  assert.equal(await other.locator('.story-pane .handle').count(), 0);
  await other.getByRole('button', { name: 'Add to my studies' }).click();
  await other.waitForFunction(() => location.hash.startsWith('#/stories/'));
  const count = () => inPage(other, ({ queries, me }) => queries.eventsToFile(me).split('\n').length);
  const once = await count();
  // The same link again: the study is there with every note, so the pane
  // moves straight to the ordinary route and nothing is recorded.
  await other.evaluate((p) => { location.hash = `story=${p}/kjv/john/3`; }, payload);
  await other.waitForFunction(() => location.hash.startsWith('#/stories/'));
  assert.equal(await count(), once);
  assert.deepEqual(await other.locator('.story-pane .note-body').allTextContents(), ['Between', 'Read Isaiah first.', 'God so loved the world']);

  // A damaged link pasted in the import dialog.
  await other.locator('.story-pane .story-picker').click();
  await other.getByRole('button', { name: 'Import a study' }).click();
  const dialog = other.getByRole('dialog', { name: 'Import a study' });
  await dialog.getByRole('textbox', { name: 'Shared study link' }).fill(`<${link.slice(0, -6)}x!>`);
  await dialog.getByRole('alert').getByText('This link is not a valid study.').waitFor();
  await other.screenshot({ path: `${SHOTS}/studies-import-1440-light.png` });
  // The whole link, wrapped as a mail client does, opens the study.
  await dialog.getByRole('textbox', { name: 'Shared study link' }).fill(`<${link.slice(0, 40)}\n${link.slice(40)}>`);
  await other.waitForFunction(() => !document.querySelector('dialog.import-story'));
  assert.equal(await count(), once);
  await other.goto(`${second.url}#story=s1.AAAA`);
  await other.getByText('This link is not a valid study. Pick a study above to go on.').waitFor();
  assert.deepEqual(second.errors, []);
});

test('a study exports as Markdown with notes in two translations and one on no verse', async () => {
  const page = await open(first, '#/kjv/john/3');
  await installVersion(page, 'web');
  await inPage(page, ({ commands, me }) => {
    const story = commands.addStory(me, { name: 'Export: one/two' });
    const storyId = story.objectId;
    commands.addNote(me, { body: 'First the words of Jesus.', storyId });
    commands.addNote(me, { ref: 'john.11.35', body: 'The shortest verse.', storyId });
    commands.addNote(me, { body: 'In another version.', storyId, anchor: { translation: 'web', start: { ref: 'john.3.16', offset: 0 }, end: { ref: 'john.3.17', offset: 3 }, quote: 'For God so loved the world' } });
  });
  await pickStudy(page, 'Export: one/two');
  await picker(page).click();
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Export as Markdown' }).click()]);
  assert.equal(download.suggestedFilename(), 'Export- one-two.md');
  const text = await readFile(await download.path(), 'utf8');
  assert.equal(text, [
    '# Export: one/two', '',
    'First the words of Jesus.', '',
    '## John 11:35 (KJV)', '', '> Jesus wept.', '', 'The shortest verse.', '',
    '## John 3:16-17 (WEB)', '', '> For God so loved the world', '', 'In another version.', '',
  ].join('\n'));
  assert.deepEqual(first.errors, []);
});

test('the study pane and its dropdown as a reader sees them', async () => {
  const page = await open(first, '#/kjv/john/3');
  for (const viewport of [PHONE, WIDE]) {
    await page.setViewportSize(viewport);
    for (const theme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: theme });
      await pickStudy(page, 'My notes');
      await page.screenshot({ path: `${SHOTS}/studies-${viewport.width}-${theme}.png` });
      await picker(page).click();
      await page.screenshot({ path: `${SHOTS}/studies-switcher-${viewport.width}-${theme}.png` });
      await page.keyboard.press('Escape');
    }
  }
  assert.deepEqual(first.errors, []);
});
