#ifndef TOVANEL_SEARCH_FUZZ_BOOKS_H_
#define TOVANEL_SEARCH_FUZZ_BOOKS_H_

#include <string>
#include <vector>

#include "search/engine.h"

namespace tovanel::search {

// A small translation for the fuzz targets: a few verses with names,
// archaic forms, punctuation and markup, and filler so that common words
// are stop words.
inline std::vector<LoadedBook> FuzzBooks() {
  std::vector<LoadedBook> books;
  books.push_back({{"gen", "Genesis", {"gen", "gn"}, 1},
                   {{{1, "In the beginning God created the heaven and the earth."},
                     {2, "And Pharaoh said unto Joseph, I have dreamed a dream."},
                     {3, "Thorns also and thistles shall it bring forth to thee&amp;thine."}}}});
  std::vector<VerseItem> filler;
  for (int v = 1; v <= 40; ++v) filler.push_back({v, "And the tribe " + std::to_string(v) + " of them by the river."});
  books.push_back({{"num", "Numbers", {"num"}, 1}, {filler}});
  books.push_back({{"john", "John", {"john", "jn", "j"}, 3},
                   {{{1, "In the beginning was the Word."}},
                    {},
                    {{16, "For God so <i>loved</i> the world, that he gave his only begotten Son."},
                     {17, "Jesus wept. The LORD\u2019s well-beloved Beth\u2013el C\u00e6sar."}}}});
  books.push_back({{"jude", "Jude", {"jude"}, 1}, {{{1, "Jude, the servant of Jesus Christ."}}}});
  return books;
}


}  // namespace tovanel::search

#endif  // TOVANEL_SEARCH_FUZZ_BOOKS_H_
