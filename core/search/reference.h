#ifndef TOVANEL_SEARCH_REFERENCE_H_
#define TOVANEL_SEARCH_REFERENCE_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Recognises scripture references typed into the search box ("jn 3:16",
// "1 Cor 13", "second kings 2 11", "Gensis 1") against a translation's book
// list. It decides only book, chapter and verse numbers; whether the verse
// exists is the engine's concern.
namespace tovanel::search {

// One book of a translation, in canonical order.
struct BookInfo {
  std::string id;
  std::string name;
  std::vector<std::string> aliases;
  int chapters = 0;
};

// A parsed reference. `end_verse` is set only when greater than `verse`.
struct Reference {
  std::string book_id;
  std::string book;
  int chapter = 1;
  std::optional<int> verse;
  std::optional<int> end_verse;

  bool operator==(const Reference&) const = default;
};

// A book list with its lookup table of keys (names, ids and aliases reduced
// to lower-case letters and digits). Invariant: one row per key, the first
// claim in canonical order (name, id, aliases within a book) wins.
class BookTable {
 public:
  explicit BookTable(std::vector<BookInfo> books);

  const std::vector<BookInfo>& books() const { return books_; }

  // The book whose key equals the key of `text` exactly, or -1.
  int FindBook(std::string_view text) const;

  // The book for a split key, within the edit budget when `fuzzy`, or -1.
  int Lookup(const std::string& prefix, const std::string& name, bool fuzzy) const;

 private:
  struct Row {
    std::string prefix;
    std::string name;
    int book;
    bool full;
  };

  std::vector<BookInfo> books_;
  std::vector<Row> rows_;
  std::unordered_map<std::string, int> exact_;  // prefix + "/" + name → row
};

// The reference that the whole query is, if any.
std::optional<Reference> ParseReference(std::string_view query, const BookTable& books);

// A leading reference and the words after it. Some words always remain, so a
// query that is only a reference is not split.
struct Split {
  std::optional<Reference> reference;
  std::string rest;
};
Split SplitReference(std::string_view query, const BookTable& books);

// Whether `cp` is white space as a browser's regular expressions see it.
bool IsSpace(char32_t cp);

}  // namespace tovanel::search

#endif  // TOVANEL_SEARCH_REFERENCE_H_
