// Any query text answers a result (never a crash or an exception), with
// results within the page and marks within their text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "search/fuzz_books.h"
#include "search/reference.h"
#include "search/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovanel::search;
  // Built on the first input and kept for the later ones, so each further input costs only its
  // searches.
  static Engine* engine = [] {
    auto* e = new Engine;
    e->Index("fuzz", FuzzBooks());
    e->IndexNotes({{{"id", "n"}, {"ref", "john.3.16"}, {"body", "loved"}, {"quote", "so"}, {"storyName", "S"}}});
    return e;
  }();
  static const BookTable table({{"john", "John", {"john", "jn"}, 21}, {"1cor", "1 Corinthians", {"1 cor"}, 16}});
  const std::string query(reinterpret_cast<const char*>(data), size);
  for (bool relevance : {false, true}) {
    const SearchResult result = engine->Search(query, {5, 0, relevance});
    // The page size passed above is 5, and a page cannot hold more results than the total.
    if (result.results.size() > 5 || result.results.size() > result.total) __builtin_trap();
    for (const VerseResult& v : result.results) {
      for (const auto& [start, end] : v.marks) {
        // A mark is a half-open range, so it must cover something and may end exactly at the
        // text's length.
        if (start >= end || end > v.text.size()) __builtin_trap();
      }
    }
  }
  // The results are ignored here and for Distance below: these calls only have to return.
  ParseReference(query, table);
  SplitReference(query, table);
  for (const Token& t : Tokenize(query)) {
    if (t.s >= t.e) __builtin_trap();
  }
  Distance(query, "pharaoh", 2);
  return 0;
}
