/*
 * Converts search results to JSON objects, using null for an absent reference or scope and empty
 * arrays where nothing was found. ResultJson builds the whole answer and relies on ReferenceJson
 * and MarksJson for the nested parts.
 */
#include "search/result_json.h"

namespace tovanel::search {
namespace {

using nlohmann::json;

// Starting from an explicit array makes an empty list come out as [] and not null.
json MarksJson(const Marks& marks) {
  json out = json::array();
  for (const auto& [start, end] : marks) out.push_back({start, end});
  return out;
}

}  // namespace

json ReferenceJson(const std::optional<Reference>& r) {
  if (!r) return nullptr;
  json out = {{"bookId", r->book_id}, {"book", r->book}, {"chapter", r->chapter}};
  // Keys for unset verses are left out, not written as null.
  if (r->verse) out["verse"] = *r->verse;
  if (r->end_verse) out["endVerse"] = *r->end_verse;
  return out;
}

json ResultJson(const SearchResult& result) {
  json out = {{"reference", ReferenceJson(result.reference)},
              {"scope", result.scope.empty() ? json(nullptr) : json(result.scope)},
              {"total", result.total},
              {"results", json::array()},
              {"notes", json::array()}};
  for (const VerseResult& v : result.results) {
    json verse = {{"ref", v.ref},         {"bookId", v.book_id}, {"book", v.book},
                  {"chapter", v.chapter}, {"verse", v.verse},    {"text", v.text},
                  {"marks", MarksJson(v.marks)}};
    // A listed passage has no score of its own.
    verse["score"] = v.score ? json(*v.score) : json(0);
    out["results"].push_back(std::move(verse));
  }
  for (const NoteResult& n : result.notes) {
    // Starts from a copy of the note's own item, so its fields pass through. Any "marks" or
    // "score" already in it is overwritten below.
    json note = n.item;
    note["marks"] = {{"storyName", MarksJson(n.story_name)}, {"quote", MarksJson(n.quote)}, {"body", MarksJson(n.body)}};
    note["score"] = n.score;
    out["notes"].push_back(std::move(note));
  }
  return out;
}

}  // namespace tovanel::search
