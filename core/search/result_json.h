#ifndef TOVANEL_SEARCH_RESULT_JSON_H_
#define TOVANEL_SEARCH_RESULT_JSON_H_

#include <optional>

#include <nlohmann/json.hpp>

#include "search/engine.h"
#include "search/reference.h"

// Search answers as JSON, the form the page's search worker and the command
// line read.
namespace tovanel::search {

// { bookId, book, chapter, verse?, endVerse? }, or null.
nlohmann::json ReferenceJson(const std::optional<Reference>& reference);

// { reference, scope (a book id or null), total, results: [{ ref, bookId,
// book, chapter, verse, text, marks: [[start, end], ...], score }], notes:
// [{ ...the note's item, marks: { storyName, quote, body }, score }] }.
nlohmann::json ResultJson(const SearchResult& result);

}  // namespace tovanel::search

#endif  // TOVANEL_SEARCH_RESULT_JSON_H_
