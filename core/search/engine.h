#ifndef TOVANEL_SEARCH_ENGINE_H_
#define TOVANEL_SEARCH_ENGINE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bible/book.h"
#include "bible/manifest.h"
#include "search/reference.h"

// The search engine: an index over every verse of one translation and one
// over the reader's notes; BM25+ retrieval, then the engine's own ranking
// by phrase, coverage and proximity, marks, paging, book scopes, phrases in
// double quotation marks and references.
namespace tovanel::search {

// One verse as loaded: its number and its markup.
struct VerseItem {
  int verse;
  std::string html;
};

// One book of a translation as loaded: its table row and its chapters
// (element 0 is chapter 1), each the chapter's verses in order.
struct LoadedBook {
  BookInfo info;
  std::vector<std::vector<VerseItem>> chapters;
};

// Reads the books of an `index` request: [{ id, name, aliases, chapters:
// [[item, ...], ...] }, ...]. Items without a verse number (headings,
// titles, colophons) are skipped. Throws std::invalid_argument with a
// reader's sentence when the shape is wrong.
std::vector<LoadedBook> BooksFromJson(const nlohmann::json& books);

// Reads the same books packed in three parts, which cross into the
// WebAssembly engine without a large JSON text: `table` is the JSON list
// [{ id, name, aliases }] of the books in order; `shape` holds, for each
// book, its number of chapters, then for each chapter its number of verses,
// then for each verse its number and the length of its markup in UTF-16
// code units (as the page counts); `text` is every verse's markup (UTF-8),
// one after another. Throws
// std::invalid_argument like BooksFromJson when the parts do not fit
// together (a negative count included).
std::vector<LoadedBook> BooksFromPacked(const nlohmann::json& table, std::span<const std::int32_t> shape,
                                        std::string_view text);

// A parsed book file with its manifest row, as the engine indexes it.
LoadedBook LoadedFromBook(const BookEntry& entry, const Book& book);

// Search options. `sort` is "canonical" (book order) or "relevance".
struct SearchOptions {
  int limit = 20;
  int offset = 0;
  bool relevance = false;
};

// Reads { limit, offset, sort } leniently: missing or ill-typed fields keep
// their defaults.
SearchOptions OptionsFromJson(const nlohmann::json& options);

// [start, end) byte offsets of the matched words of a text.
using Marks = std::vector<std::pair<std::size_t, std::size_t>>;

// One verse of a result.
struct VerseResult {
  std::string ref;  // "john.3.16"
  std::string book_id;
  std::string book;  // the book's name
  int chapter = 0;
  int verse = 0;
  std::string text;  // the verse's plain text
  Marks marks;
  std::optional<double> score;  // none for a passage listed by its reference
};

// One of the reader's notes that the words found.
struct NoteResult {
  nlohmann::json item;  // as given to IndexNotes
  Marks story_name;
  Marks quote;
  Marks body;
  double score = 0;
};

// What a search answers: the reference the query names, if any; the book
// the words were searched in, if the query named one; the number of
// verses found, one page of them, and the best of the reader's notes.
struct SearchResult {
  std::optional<Reference> reference;
  std::string scope;  // a book id, or empty for every book
  std::size_t total = 0;
  std::vector<VerseResult> results;
  std::vector<NoteResult> notes;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  Engine(Engine&&) noexcept;
  Engine& operator=(Engine&&) noexcept;

  // Replaces the Bible index with one over `books` (and rebuilds the notes
  // index over the same notes). `saved` is an earlier Snapshot of the same
  // translation; it is used when it still fits the books, else the index is
  // built. Answers whether `saved` was used.
  bool Index(std::string_view translation_id, std::vector<LoadedBook> books,
             std::optional<std::string_view> saved = std::nullopt);

  // Replaces the notes index. Items: [{ id, ref, body, quote, storyName }].
  void IndexNotes(const nlohmann::json& items);

  // The saved-index text of the Bible index, or nothing before Index.
  std::optional<std::string> Snapshot() const;

  // { docs, terms, words } of the Bible index; zeros before Index.
  nlohmann::json Stats() const;

  // The result for `query`. Never throws for any query text.
  SearchResult Search(std::string_view query, const SearchOptions& options = {});

 private:
  struct Bible;
  struct Notes;
  struct Query;

  // The steps of Search, in order.
  void FindReference(Query& q) const;
  void ListPassage(const Reference& reference, const SearchOptions& options, SearchResult& result) const;
  void ScopeByBookName(Query& q) const;
  void RankVerses(Query& q, const SearchOptions& options, SearchResult& result);
  void RankNotes(const Query& q, bool relevance, SearchResult& result);
  VerseResult VerseAt(std::uint32_t doc) const;

  std::unique_ptr<Bible> bible_;
  std::unique_ptr<Notes> notes_;
  nlohmann::json note_items_ = nlohmann::json::array();
};

}  // namespace tovanel::search

#endif  // TOVANEL_SEARCH_ENGINE_H_
