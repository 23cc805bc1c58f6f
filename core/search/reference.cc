/*
 * Turns typed text into a book, chapter and verses in two stages. MatchShape first reads the
 * lower-cased text as an optional book number, a name and up to three numbers, knowing nothing of
 * the books. ParseReference then looks the name up in a BookTable and checks the numbers against
 * the book found. SplitReference runs ParseReference on ever shorter heads of a query to separate
 * a leading reference from the words after it. Table keys and typed names go through the same Key
 * function, so punctuation and spacing do not affect a match.
 */
#include "search/reference.h"

#include <array>

#include "search/text.h"
#include "search/unicode.h"

namespace tovanel::search {
namespace {

// Drops everything but ASCII letters and digits, so "1 Cor." and "1cor" give the same key. Text
// with neither gives an empty key, which callers must handle.
std::string Key(std::string_view text) {
  std::string key;
  for (char c : ToLower(text)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
  }
  return key;
}

// Only the first digit goes into the prefix: "2kgs" becomes "2" and "kgs", while "john" gets an
// empty prefix.
void SplitKey(const std::string& key, std::string& prefix, std::string& name) {
  if (!key.empty() && key[0] >= '0' && key[0] <= '9') {
    prefix = key.substr(0, 1);
    name = key.substr(1);
  } else {
    prefix.clear();
    name = key;
  }
}

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(char32_t c) { return c >= 'a' && c <= 'z'; }

// A cursor over the code points of a lower-cased query.
struct Cursor {
  // A view, so the text must outlive the cursor. Copying a cursor is cheap and is how the matchers
  // try a reading and go back.
  std::u32string_view s;
  std::size_t i = 0;

  bool AtEnd() const { return i >= s.size(); }
  // The 0 given at the end is no digit, letter or white space, so loops that test Peek stop there.
  char32_t Peek() const { return AtEnd() ? 0 : s[i]; }
  std::size_t SkipSpace() {
    const std::size_t from = i;
    while (!AtEnd() && IsSpace(s[i])) ++i;
    return i - from;
  }
  // Reads digits as a number; numbers too long for an int read as -1 (out of
  // every range).
  bool Number(int& out) {
    if (!IsDigit(Peek())) return false;
    long long v = 0;
    while (IsDigit(Peek())) {
      v = v * 10 + (s[i++] - '0');
      // Holding the value just above the limit keeps v from overflowing however many digits
      // follow, while the loop still consumes them all.
      if (v > 1000000000) v = 1000000001;
    }
    out = v > 1000000000 ? -1 : static_cast<int>(v);
    return true;
  }
};

struct Shape {
  std::string prefix;
  std::string name;
  std::optional<int> chapter;
  std::optional<int> verse;
  std::optional<int> end_verse;
};

// Matches the book name and the numbers after it, to the end of the text.
bool MatchTail(Cursor c, Shape& shape) {
  // The cursor is passed by value, so a failed match leaves the caller's position alone. `shape`
  // may be left partly filled, which is why MatchShape resets it before each attempt.
  if (!IsLetter(c.Peek())) return false;
  std::string raw;
  // Spaces and periods are taken in with the name and removed by Key, so "song of solomon 2" gives
  // "songofsolomon" and "Gen. 1" gives "gen".
  while (!c.AtEnd() && (IsLetter(c.Peek()) || IsSpace(c.Peek()) || c.Peek() == '.')) {
    AppendUtf8(raw, c.s[c.i++]);
  }
  shape.name = Key(raw);
  c.SkipSpace();
  int n = 0;
  if (c.Number(n)) {
    shape.chapter = n;
    Cursor at = c;
    // The verse: after ":", "." or "," (spaces around allowed), or after
    // white space alone.
    Cursor v = c;
    v.SkipSpace();
    const char32_t sep = v.Peek();
    bool has_verse = false;
    if (sep == ':' || sep == '.' || sep == ',') {
      ++v.i;
      v.SkipSpace();
      has_verse = v.Number(n);
    } else if (c.SkipSpace() > 0) {
      v = c;
      has_verse = v.Number(n);
    }
    if (has_verse) {
      shape.verse = n;
      c = v;
      // The end verse is tried on a copy. In "3:16-" no number follows the dash, so c stays before
      // it and the text fails the end check below.
      Cursor e = c;
      e.SkipSpace();
      const char32_t dash = e.Peek();
      if (dash == '-' || dash == 0x2013 || dash == 0x2014) {
        ++e.i;
        e.SkipSpace();
        if (e.Number(n)) {
          shape.end_verse = n;
          c = e;
        }
      }
    } else {
      // Back to just after the chapter. In "jn 3:" the colon is then left over, so the whole match
      // fails.
      c = at;
    }
  }
  c.SkipSpace();
  return c.AtEnd();
}

bool MatchShape(const std::u32string& text, Shape& shape) {
  Cursor c{text};
  c.SkipSpace();
  // An ordinal word followed by white space.
  static const std::array<std::pair<std::u32string_view, const char*>, 9> kOrdinals = {{
      {U"iii", "3"}, {U"ii", "2"}, {U"i", "1"}, {U"1st", "1"}, {U"2nd", "2"}, {U"3rd", "3"},
      {U"first", "1"}, {U"second", "2"}, {U"third", "3"}}};
  for (const auto& [word, number] : kOrdinals) {
    if (std::u32string_view(text).substr(c.i, word.size()) != word) continue;
    Cursor o{text, c.i + word.size()};
    // The required space keeps "isaiah" from being read as "i" plus "saiah", and "iii john" from
    // matching "ii" or "i".
    if (o.SkipSpace() == 0) continue;
    shape = {};
    shape.prefix = number;
    if (MatchTail(o, shape)) return true;
  }
  // One digit, white space after it optional.
  if (IsDigit(c.Peek())) {
    Cursor d{text, c.i + 1};
    d.SkipSpace();
    shape = {};
    shape.prefix = std::string(1, static_cast<char>(c.Peek()));
    if (MatchTail(d, shape)) return true;
  }
  shape = {};
  // Read without a book number. Text starting with a digit fails here, because a name must start
  // with a letter.
  return MatchTail(c, shape);
}

bool HasDigit(std::string_view s) {
  for (char c : s) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

}  // namespace

bool IsSpace(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

BookTable::BookTable(std::vector<BookInfo> books) : books_(std::move(books)) {
  for (int b = 0; b < static_cast<int>(books_.size()); ++b) {
    const BookInfo& book = books_[b];
    // The flag marks the key made from the full name, which Lookup prefers when distances tie.
    std::vector<std::pair<std::string, bool>> keys = {{Key(book.name), true}, {Key(book.id), false}};
    for (const auto& a : book.aliases) keys.emplace_back(Key(a), false);
    for (const auto& [key, full] : keys) {
      if (key.empty()) continue;
      Row row{"", "", b, full};
      SplitKey(key, row.prefix, row.name);
      // The size before the push is the index the new row will get. A key already taken is
      // skipped, so the earlier book keeps it.
      if (!exact_.emplace(row.prefix + "/" + row.name, static_cast<int>(rows_.size())).second) continue;
      rows_.push_back(std::move(row));
    }
  }
}

int BookTable::FindBook(std::string_view text) const {
  std::string prefix;
  std::string name;
  SplitKey(Key(text), prefix, name);
  // Text such as "1" has a prefix but no name, and so matches nothing.
  if (name.empty()) return -1;
  return Lookup(prefix, name, false);
}

int BookTable::Lookup(const std::string& prefix, const std::string& name, bool fuzzy) const {
  if (auto it = exact_.find(prefix + "/" + name); it != exact_.end()) return rows_[it->second].book;
  if (!fuzzy) return -1;
  const int budget = EditBudget(name);
  const Row* best = nullptr;
  int best_distance = kFar;
  for (const Row& row : rows_) {
    // The book number must match exactly, so a typo cannot turn 1 Kings into 2 Kings. Names under
    // four letters are too short to match loosely.
    if (row.prefix != prefix || row.name.size() < 4) continue;
    const int d = Distance(name, row.name, budget);
    if (d == kFar) continue;
    // On a tie the earlier row stays unless this one is a full name and that one is not. `best` is
    // set whenever distances tie, since kFar was skipped above.
    if (d < best_distance || (d == best_distance && row.full && !best->full)) {
      best = &row;
      best_distance = d;
    }
  }
  return best ? best->book : -1;
}

std::optional<Reference> ParseReference(std::string_view query, const BookTable& books) {
  const std::string lower = ToLower(query);
  std::u32string text;
  for (std::size_t i = 0; i < lower.size();) {
    const Decoded d = DecodeAt(lower, i);
    if (d.cp != 0x27 && d.cp != 0x2019) text += d.cp;
    i += d.bytes;
  }
  Shape shape;
  if (!MatchShape(text, shape)) return std::nullopt;
  // Without a chapter the name needs six letters before typos are allowed: "gensis" finds Genesis,
  // but "love" is not compared loosely with any book.
  const bool fuzzy = shape.chapter ? shape.name.size() >= 4 : shape.name.size() >= 6;
  const int b = books.Lookup(shape.prefix, shape.name, fuzzy);
  if (b < 0) return std::nullopt;
  const BookInfo& book = books.books()[b];
  Reference ref{book.id, book.name, shape.chapter.value_or(1), shape.verse, std::nullopt};
  if (book.chapters == 1 && shape.chapter && !shape.verse) {
    // A one-chapter book named with a number reads it as the verse.
    ref.chapter = 1;
    if (*shape.chapter > 1) ref.verse = shape.chapter;
  }
  // Also refuses the -1 that stands for an overlong number.
  if (ref.chapter < 1 || ref.chapter > book.chapters) return std::nullopt;
  if (ref.verse && *ref.verse < 1) return std::nullopt;
  // An end at or before the start is dropped rather than refused: "3:16-10" reads as 3:16.
  if (ref.verse && shape.end_verse && *shape.end_verse > *ref.verse) ref.end_verse = shape.end_verse;
  return ref;
}

Split SplitReference(std::string_view query, const BookTable& books) {
  std::vector<std::string> words;
  std::string cur;
  for (std::size_t i = 0; i < query.size();) {
    const Decoded d = DecodeAt(query, i);
    if (IsSpace(d.cp)) {
      if (!cur.empty()) words.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      cur.clear();
    } else {
      cur.append(query.substr(i, d.bytes));
    }
    i += d.bytes;
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  auto join = [&](std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t k = from; k < to; ++k) {
      if (k > from) out += ' ';
      out += words[k];
    }
    return out;
  };
  // Heads have at most four words, enough for "second kings 2 11", and leave at least one word
  // over.
  const std::size_t most = words.empty() ? 0 : std::min<std::size_t>(4, words.size() - 1);
  // Longest first, so "john 3 16 love" takes the verse instead of stopping at "john 3".
  for (std::size_t n = most; n >= 1; --n) {
    const std::string head = join(0, n);
    if (!HasDigit(head)) continue;
    if (auto ref = ParseReference(head, books)) return {ref, join(n, words.size())};
  }
  return {std::nullopt, join(0, words.size())};
}

}  // namespace tovanel::search
