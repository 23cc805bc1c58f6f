#ifndef TOVANEL_SEARCH_TEXT_H_
#define TOVANEL_SEARCH_TEXT_H_

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Turns Bible text and queries into comparable words: the word pattern and
// its normalisation, a stemmer that only reduces a word to another word of
// the text, the modern-to-older word table, and a bounded edit distance with
// its budget. All text is UTF-8; offsets and lengths count UTF-16 code
// units, as the page's strings do.
namespace tovanel::search {

// One word of a text: the normalised word and the [s, e) UTF-16 offsets of
// its match in the text.
struct Token {
  std::string w;
  std::size_t s;
  std::size_t e;
};

// Lower-cases `word` (full Unicode), drops a final "'s" or "’s", deletes the
// joining characters (' ’ - – ―) and writes "æ" as "ae".
std::string Normalize(std::string_view word);

// Every word of `text` in order. A word is a run of letters or numbers,
// optionally followed by groups of one joining character and another run.
std::vector<Token> Tokenize(std::string_view text);

// Calls `fn(word, s, e, match)` for every word of `text` like Tokenize,
// without keeping the list; `match` is the word as written in `text`.
template <typename Fn>
void ForEachToken(std::string_view text, Fn&& fn);

// Stems words to other words of a vocabulary. It keeps a memo of every
// answer, so a word costs one stemming; because the memo and the recursion
// depth limit interact, the memo can be seeded with earlier answers.
class Stemmer {
 public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  explicit Stemmer(std::unordered_set<std::string> vocabulary, const Pairs& known = {});

  // The stem of the normalised word `w`.
  const std::string& Stem(const std::string& w);

 private:
  const std::string& StemAt(const std::string& w, int depth);

  std::unordered_set<std::string> vocabulary_;
  std::unordered_map<std::string, std::string> memo_;
};

// The older forms that the normalised query word also stands for ("you" →
// thou, thee, ye), or an empty list.
const std::vector<std::string>& Expand(std::string_view word);

// Stands for "more than the budget" in Distance's answers.
inline constexpr int kFar = std::numeric_limits<int>::max();

// Optimal string alignment distance between `a` and `b` over UTF-16 code
// units, or kFar as soon as it must exceed `max`.
int Distance(std::string_view a, std::string_view b, int max);

// How many edits a word of this length may carry: 0 under 4 code units, 1
// under 8, else 2.
int EditBudget(std::string_view word);

// ---- implementation of the template ----

namespace internal {
// Whether `cp` is one of the five joining characters.
inline bool IsJoiner(char32_t cp) {
  return cp == 0x27 || cp == 0x2019 || cp == 0x2D || cp == 0x2013 || cp == 0x2015;
}
inline bool IsAsciiWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
// Scans the word that starts at byte `i` (a word character); sets `end` to
// its end in bytes and `units` to its length in UTF-16 units.
void ScanWord(std::string_view text, std::size_t i, std::size_t& end, std::size_t& units);
// Whether the character at byte `i` is a word character; sets its size.
bool WordCharAt(std::string_view text, std::size_t i, std::size_t& bytes, std::size_t& units);
// Normalize into `out`, reusing its storage.
void NormalizeInto(std::string_view word, std::string& out);
}  // namespace internal

template <typename Fn>
void ForEachToken(std::string_view text, Fn&& fn) {
  std::string w;
  std::size_t i = 0;
  std::size_t u = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (!internal::IsAsciiWordByte(c)) {
        ++i;
        ++u;
        continue;
      }
    } else {
      std::size_t bytes = 0;
      std::size_t units = 0;
      if (!internal::WordCharAt(text, i, bytes, units)) {
        i += bytes;
        u += units;
        continue;
      }
    }
    std::size_t end = 0;
    std::size_t len = 0;
    internal::ScanWord(text, i, end, len);
    const std::string_view match = text.substr(i, end - i);
    internal::NormalizeInto(match, w);
    fn(static_cast<const std::string&>(w), u, u + len, match);
    u += len;
    i = end;
  }
}

}  // namespace tovanel::search

#endif  // TOVANEL_SEARCH_TEXT_H_
