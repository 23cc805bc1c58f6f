import { test } from 'node:test';
import assert from 'node:assert/strict';

import { createNoteList, refParts } from './note-list.js';
import { loadCore } from '../core.js';

// The modules under test read the loaded core.
await loadCore();

const settle = () => new Promise((r) => setTimeout(r, 0));

test('labels, links and quotes a note, loading each book once', async () => {
  const asked = [];
  const bible = {
    async book(translation, id) {
      asked.push(`${translation} ${id}`);
      if (id === 'rom') throw new Error('offline');
      return { chapters: [[{ h: 'Title' }, { v: 1, html: 'In the <i>beginning</i>' }]] };
    },
  };
  const list = createNoteList({ bible, translation: 'kjv', books: [{ id: 'gen', name: 'Genesis' }, { id: 'rom', name: 'Romans' }], batchMs: 0 });
  const place = refParts('gen.1.1');
  assert.equal(list.label(place), 'Genesis 1:1');
  assert.equal(list.href(place), '#/kjv/gen/1/1');
  assert.equal(list.quote({ ref: 'gen.1.1' }, place), '', 'empty until the book loads');
  list.quote({ ref: 'gen.1.1' }, place);
  await settle();
  assert.equal(list.quote({ ref: 'gen.1.1' }, place), 'In the beginning');
  assert.equal(list.quote({ anchor: { quote: 'the beginning' } }, place), 'the beginning');
  assert.equal(list.quote({ ref: 'rom.1.1' }, refParts('rom.1.1')), '');
  await settle();
  assert.equal(list.quote({ ref: 'rom.1.1' }, refParts('rom.1.1')), '', 'a book that fails stays unquoted');
  assert.deepEqual(asked, ['kjv gen', 'kjv rom']);
  assert.equal(list.label(refParts('tob.1.1')), 'tob 1:1');
  assert.equal(refParts(''), null);
});
