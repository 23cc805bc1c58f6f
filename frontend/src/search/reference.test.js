import test from 'node:test';
import assert from 'node:assert/strict';
import { findBook, parseReference, splitReference } from './reference.js';
import { loadCore } from '../core.js';

// The modules under test read the loaded core.
await loadCore();

const books = [
  { id: 'gen', name: 'Genesis', aliases: ['gen', 'gn'], chapters: 50 },
  { id: 'john', name: 'John', aliases: ['john', 'jn'], chapters: 21 },
  { id: 'jude', name: 'Jude', aliases: ['jude'], chapters: [[]] }, // a loaded chapter list counts too
];

test('references against a book list', () => {
  assert.deepEqual(parseReference('jn 3:16-18', books), { bookId: 'john', book: 'John', chapter: 3, verse: 16, endVerse: 18 });
  assert.deepEqual(parseReference('gensis', books), { bookId: 'gen', book: 'Genesis', chapter: 1 });
  assert.deepEqual(parseReference('Jude 5', books), { bookId: 'jude', book: 'Jude', chapter: 1, verse: 5 });
  assert.equal(parseReference('john 22', books), null);
  assert.equal(findBook('JN', books), books[1]);
  assert.equal(findBook('1', books), undefined);
  assert.deepEqual(splitReference('john 3 love', books), {
    reference: { bookId: 'john', book: 'John', chapter: 3 },
    rest: 'love',
  });
  // A new list replaces the cached table.
  assert.equal(findBook('john', [{ id: 'x', name: 'John', chapters: 1 }]).id, 'x');
});
