import { test } from 'node:test';
import assert from 'node:assert/strict';

import { noteItems, seekPhrase, withoutScope } from './search-query.js';

const john = { id: 'john', name: 'John', aliases: ['jn', 'jhn'] };
const firstJohn = { id: '1john', name: '1 John', aliases: ['1jn'] };

test('searching everywhere takes the book out of the query', () => {
  const cases = [
    ['love in john', john, 'love'],
    ['jn love', john, 'love'],
    ['Love IN John.', john, 'Love'],
    ['john   love  one another', john, 'love one another'],
    ['johnny love', john, 'johnny love'],
    ['love in 1 john', firstJohn, 'love'],
    ['1jn  light', firstJohn, 'light'],
    ['love in', john, 'love in'],
  ];
  for (const [query, book, expected] of cases) assert.equal(withoutScope(query, book), expected, query);
});

test('text picked in the reader is tried as a phrase past three words', () => {
  assert.equal(seekPhrase('for god so loved the world'), '"for god so loved the world"');
  assert.equal(seekPhrase('god so loved'), null);
  assert.equal(seekPhrase('in  the beginning'), null);
});

test('every note of every study goes to the search with its study name and quote', () => {
  const stories = [{ id: 's1', name: 'Love' }, { id: 's2', name: 'Empty' }];
  const notes = { s1: [{ id: 'n1', ref: 'john.3.16', body: 'Gift', anchor: { quote: 'so loved' } }, { id: 'n2', body: 'Plan' }], s2: [] };
  assert.deepEqual(noteItems(stories, (s) => notes[s.id]), [
    { id: 'n1', ref: 'john.3.16', body: 'Gift', quote: 'so loved', storyName: 'Love' },
    { id: 'n2', ref: '', body: 'Plan', quote: '', storyName: 'Love' },
  ]);
});
