// A small translation for the search tests: a few verses among filler
// verses, so that common words are stop words as in a whole Bible.
const verse = (v, html) => ({ v, html });

function filler() {
  const verses = [];
  for (let v = 1; v <= 200; v++) verses.push(verse(v, `And the tribe ${v} of them that pitched by the river.`));
  return verses;
}

export const manifest = {
  id: 'fix',
  books: [
    { id: 'gen', name: 'Genesis', aliases: ['gen', 'gn'] },
    { id: 'num', name: 'Numbers', aliases: ['num'] },
    { id: 'john', name: 'John', aliases: ['john', 'jn'] },
  ],
};

export const bookFiles = {
  gen: {
    id: 'gen',
    name: 'Genesis',
    chapters: [[
      { h: 'THE FIRST BOOK OF MOSES', book: true },
      verse(1, 'In the beginning God created the heaven and the earth.'),
      verse(2, 'And Pharaoh said unto Joseph, I have dreamed a dream.'),
      verse(3, 'Thorns also and thistles shall it bring forth to thee.'),
    ]],
  },
  num: { id: 'num', name: 'Numbers', chapters: [filler()] },
  john: {
    id: 'john',
    name: 'John',
    chapters: [
      [verse(1, 'In the beginning was the Word.')],
      [],
      [
        verse(16, 'For God so loved the world, that he gave his only begotten Son.'),
        verse(17, 'For God sent not his Son into the world to condemn the world.'),
      ],
      ...Array.from({ length: 7 }, () => []),
      [verse(33, 'When Jesus saw her weeping, he wept.'), verse(35, 'Jesus wept.')],
    ],
  },
};

// The books as the engine's index takes them.
export const books = manifest.books.map((b) => ({ ...b, chapters: bookFiles[b.id].chapters }));
