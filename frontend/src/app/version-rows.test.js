import { test } from 'node:test';
import assert from 'node:assert/strict';

import { bookCount, checkStatus, lacksRedLetters, rowControl, rowOrder, versionRows, whenText } from './version-rows.js';

const kjv = { id: 'kjv', name: 'King James Version', url: 'bible/kjv/addon.json', books: [{ id: 'gen' }] };
const ylt = { id: 'ylt', name: "Young's Literal Translation", url: 'bible/ylt/addon.json', books: [] };
const catalog = [
  { id: 'asv', type: 'translation', books: 66 },
  { id: 'kjv', type: 'translation', books: 66 },
  { id: 'strongs', type: 'strongs' },
  { id: 'ylt', type: 'translation', books: 66 },
];
const ids = (rows) => rows.map((r) => `${r.id}${r.installed ? '*' : ''}`);

test('rows list the installed versions, then the catalog translations not installed', () => {
  assert.deepEqual(ids(versionRows([kjv], catalog)), ['kjv*', 'asv', 'ylt']);
  assert.deepEqual(ids(versionRows([kjv], null)), ['kjv*'], 'catalog unreachable: the installed rows still show');
});

test('a row keeps its place while it is installed and removed', () => {
  const order = rowOrder([kjv], catalog);
  assert.deepEqual(order, ['kjv', 'asv', 'strongs', 'ylt']);
  // Installing YLT puts it among the installed versions, sorted by name
  // ahead of nothing; it stays third.
  assert.deepEqual(ids(versionRows([kjv, ylt], catalog, order)), ['kjv*', 'asv', 'ylt*']);
  // Removing the KJV leaves its row first, now a catalog row.
  assert.deepEqual(ids(versionRows([ylt], catalog, order)), ['kjv', 'asv', 'ylt*']);
  // One added from another address comes after the fixed order, and leaves
  // the list when removed.
  const other = { id: 'bbe', url: 'https://example.org/bbe/addon.json', books: [] };
  assert.deepEqual(ids(versionRows([other, kjv], catalog, order)), ['kjv*', 'asv', 'ylt', 'bbe*']);
  assert.deepEqual(ids(versionRows([kjv], catalog, order)), ['kjv*', 'asv', 'ylt']);
});

test('a row shows the first control that applies', () => {
  const cases = [
    [{ installed: true, progress: { done: 3, total: 66 }, updating: { done: 1, total: 2 } }, { kind: 'downloading', done: 3, total: 66 }],
    [{ installed: true, updating: { done: 1, total: 2 }, progress: { failed: true } }, { kind: 'updating', done: 1, total: 2 }],
    [{ installed: false, progress: { failed: true } }, { kind: 'retry' }],
    [{ installed: false }, { kind: 'download' }],
    [{ installed: false, canKeep: false }, { kind: 'add' }],
    [{ installed: true, pending: true, held: true }, { kind: 'update' }],
    [{ installed: true, canKeep: false, held: true }, { kind: 'none' }],
    [{ installed: true, held: true }, { kind: 'held' }],
    [{ installed: true }, { kind: 'download' }],
  ];
  for (const [state, control] of cases) assert.deepEqual(rowControl(state), control, JSON.stringify(state));
});

test('book counts come from a number or a list', () => {
  assert.equal(bookCount({ books: 73 }), 73);
  assert.equal(bookCount({ books: [{}, {}] }), 2);
  assert.equal(bookCount({}), 0);
});

test("an edition lacks red letters when this site's list or its manifest says so", () => {
  assert.equal(lacksRedLetters({ id: 'asv', url: 'bible/asv/addon.json' }), true);
  assert.equal(lacksRedLetters({ id: 'kjv', url: 'bible/kjv/addon.json' }), false);
  assert.equal(lacksRedLetters({ id: 'web' }), false);
  assert.equal(lacksRedLetters({ id: 'ylt', url: 'https://example.org/ylt/addon.json' }), false);
  assert.equal(lacksRedLetters({ id: 'bbe', url: 'https://example.org/bbe/addon.json', redLetters: false }), true);
});

test('check times read in whole minutes, hours or days', () => {
  const now = Date.UTC(2026, 0, 10, 12);
  const cases = [[0, 'just now'], [59999, 'just now'], [60000, '1 minute ago'], [5 * 60000 + 5000, '5 minutes ago'],
    [2 * 3600000, '2 hours ago'], [30 * 3600000, 'yesterday'], [3 * 86400000, '3 days ago'], [-5000, 'just now']];
  for (const [ago, words] of cases) assert.equal(whenText(now - ago, now), words, String(ago));
});

test('the check status names what was updated or unreached', () => {
  const now = 1e12;
  const base = { running: false, at: now - 120000, updated: [], unreached: [], pending: [] };
  const names = { kjv: 'King James Version', web: 'World English Bible' };
  const cases = [
    [{ ...base, running: true, unreached: ['kjv'] }, 'Checking for updates...'],
    [{ ...base, at: null }, 'This device has not checked for updates yet.'],
    [{ ...base, unreached: ['kjv', 'web'], updated: ['kjv'] }, 'Could not check King James Version, World English Bible. Try again when you are online.'],
    [{ ...base, updated: ['web'], pending: ['kjv'] }, 'Updated World English Bible. Checked 2 minutes ago.'],
    [{ ...base, pending: ['kjv'] }, 'Checked 2 minutes ago.'],
    [base, 'Up to date. Checked 2 minutes ago.'],
  ];
  for (const [checks, words] of cases) assert.equal(checkStatus(checks, now, (id) => names[id]), words);
});
