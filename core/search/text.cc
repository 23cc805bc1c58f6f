/*
 * Splits text into words, reduces words to a common form and measures how far apart two spellings
 * are. ScanWord finds where a word ends, NormalizeInto or Normalize gives its plain lower-case
 * form, and Stemmer maps such a form to a base word found in the vocabulary or the irregular
 * table. Expand adds older equivalents of modern words, while Distance and EditBudget serve typo
 * matching. Lengths are counted in UTF-16 units although the text is UTF-8, and pure ASCII takes
 * shortcuts because there bytes and units agree.
 */
#include "search/text.h"

#include <algorithm>
#include <array>
#include <map>

#include "search/unicode.h"

namespace tovanel::search {
namespace {

bool IsAscii(std::string_view s) {
  // The cast is needed because char may be signed, which would make bytes from 0x80 up negative
  // and pass the test.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::size_t Units(std::string_view s) {
  if (IsAscii(s)) return s.size();
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = DecodeAt(s, i);
    n += Utf16Units(d.cp);
    i += d.bytes;
  }
  return n;
}

std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = DecodeAt(s, i);
    // Code points beyond 16 bits become a surrogate pair: for U+1F600 the offset is 0xF600, giving
    // 0xD83D and 0xDE00.
    if (d.cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((d.cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((d.cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(d.cp);
    }
    i += d.bytes;
  }
  return out;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Forms that stem to a base word whatever the vocabulary holds.
const std::unordered_map<std::string, std::string>& Irregular() {
  // Built on the first call and never freed, so the returned reference stays valid until the
  // program ends.
  static const auto* table = [] {
    const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
        {"say", {"saith", "said", "sayest", "sayeth", "saying", "sayings", "says"}},
        {"have", {"hath", "hast", "has", "had", "hadst", "having"}},
        {"do", {"doth", "dost", "doest", "doeth", "does", "did", "didst", "done", "doing"}},
        {"go", {"goeth", "goest", "goes", "went", "wentest", "gone", "going"}},
        {"shall", {"shalt"}},
        {"will", {"wilt"}},
        {"speak", {"spake", "spakest", "spoke", "spoken"}},
        {"come", {"came", "camest"}},
        {"give", {"gave", "gavest", "given"}},
        {"see", {"saw", "sawest", "seen"}},
        {"know", {"knew", "knewest", "known"}},
        {"take", {"took", "tookest", "taken"}},
        {"make", {"made", "madest"}},
        {"eat", {"ate", "eaten"}},
        {"bring", {"brought"}},
        {"think", {"thought"}},
        {"buy", {"bought"}},
        {"seek", {"sought"}},
        {"fight", {"fought"}},
        {"teach", {"taught"}},
    };
    auto* t = new std::unordered_map<std::string, std::string>;
    for (const auto& [base, forms] : rows) {
      for (const auto& f : forms) t->emplace(f, base);
    }
    return t;
  }();
  return *table;
}

struct SuffixRule {
  std::string_view suffix;
  std::string_view replacement;
};

// Order matters, since the first rule that yields a known word wins. Longer endings come before
// the shorter ones they contain, and "ie" is tried before "y": "dieth" finds "die", while "crieth"
// fails on "crie" and goes on to "cry".
constexpr std::array<SuffixRule, 13> kSuffixes = {{
    {"ieth", "ie"},
    {"ieth", "y"},
    {"iest", "y"},
    {"ying", "ie"},
    {"ies", "y"},
    {"ied", "ie"},
    {"ied", "y"},
    {"eth", ""},
    {"est", ""},
    {"ing", ""},
    {"ed", ""},
    {"es", ""},
    {"s", ""},
}};

// The last character of `s` when it is the same as the one before it.
bool EndsDoubled(std::string_view s, char32_t& last) {
  // Compares whole code points, since comparing bytes could mistake part of a multi-byte letter
  // for a repeat. `last` is left untouched when the answer is false.
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = DecodeAt(s, i);
    cps.push_back(d.cp);
    i += d.bytes;
  }
  if (cps.size() < 2 || cps[cps.size() - 1] != cps[cps.size() - 2]) return false;
  last = cps.back();
  return true;
}

// Edit distance in which swapping two neighbouring characters counts as one edit. Gives kFar as
// soon as the result must exceed `max`.
template <typename C>
int Osa(const C* a, std::size_t n, const C* b, std::size_t m, int max) {
  // Three rows: two back (for transpositions), previous and current.
  std::vector<int> back(m + 1), prev(m + 1), cur(m + 1);
  for (std::size_t j = 0; j <= m; ++j) prev[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    cur[0] = static_cast<int>(i);
    int least = cur[0];
    for (std::size_t j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      int v = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      // The last two characters are swapped between the words. This makes "pharoah" one edit from
      // "pharaoh", where two replacements would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) v = std::min(v, back[j - 2] + 1);
      cur[j] = v;
      least = std::min(least, v);
    }
    // Later rows cannot drop back to `max`. Even a swap, which reaches two rows back, adds 1 to a
    // value that would already have given this row one no larger.
    if (least > max) return kFar;
    // After both swaps `back` and `prev` hold the last two rows, and `cur` holds the oldest, which
    // the next round overwrites.
    std::swap(back, prev);
    std::swap(prev, cur);
  }
  return prev[m] <= max ? prev[m] : kFar;
}

}  // namespace

namespace internal {

// Sets both sizes even when the answer is false. `i` must lie inside the text, which the callers
// check first.
bool WordCharAt(std::string_view text, std::size_t i, std::size_t& bytes, std::size_t& units) {
  const Decoded d = DecodeAt(text, i);
  bytes = d.bytes;
  units = Utf16Units(d.cp);
  return IsWordChar(d.cp);
}

// Sets `end` to the byte offset after the word starting at `i`, and `units` to its UTF-16 length.
// When no word character stands at `i`, `end` equals `i` and `units` is 0.
void ScanWord(std::string_view text, std::size_t i, std::size_t& end, std::size_t& units) {
  units = 0;
  std::size_t bytes = 0;
  std::size_t u = 0;
  // Most text is ASCII: take a run of ASCII letters and digits at once.
  const std::size_t from = i;
  while (i < text.size() && IsAsciiWordByte(static_cast<unsigned char>(text[i]))) ++i;
  units = i - from;
  // A run of word characters, then groups of (joiner, run) while a joiner is
  // followed by a word character. One character of look-ahead, no going back.
  while (i < text.size() && WordCharAt(text, i, bytes, u)) {
    i += bytes;
    units += u;
  }
  while (i < text.size()) {
    const Decoded j = DecodeAt(text, i);
    // A joiner counts only between word characters: "o'er" is one word of 4 units, but the
    // apostrophe ending "dogs'" stays outside.
    if (!internal::IsJoiner(j.cp) || i + j.bytes >= text.size()) break;
    if (!WordCharAt(text, i + j.bytes, bytes, u)) break;
    i += j.bytes;
    units += Utf16Units(j.cp);
    while (i < text.size() && WordCharAt(text, i, bytes, u)) {
      i += bytes;
      units += u;
    }
  }
  end = i;
}

// Replaces whatever `out` held, so one string can be reused for many words. `word` must not point
// into `out`, which is resized before the characters are read.
void NormalizeInto(std::string_view word, std::string& out) {
  if (!IsAscii(word)) {
    out = Normalize(word);
    return;
  }
  // ASCII: lower-case, drop a final "'s", delete the joiners ' and -.
  std::size_t n = word.size();
  // Must come before the joiners are deleted, or "lord's" would turn into "lords" instead of
  // "lord".
  if (n >= 2 && word[n - 2] == '\'' && (word[n - 1] == 's' || word[n - 1] == 'S')) n -= 2;
  // Written in place: a call per character to grow the string costs more
  // than the rest of indexing in the WebAssembly build.
  out.resize(n);
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = word[i];
    if (c == '\'' || c == '-') continue;
    out[k++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  out.resize(k);
}

}  // namespace internal

std::string Normalize(std::string_view word) {
  std::string lower = ToLower(word);
  if (EndsWith(lower, "'s")) {
    lower.resize(lower.size() - 2);
  } else if (EndsWith(lower, "\u2019s")) {
    // The curly apostrophe takes three bytes in UTF-8 and the "s" one.
    lower.resize(lower.size() - 4);
  }
  if (IsAscii(lower)) {
    std::erase_if(lower, [](char c) { return c == '\'' || c == '-'; });
    return lower;
  }
  std::string out;
  out.reserve(lower.size());
  for (std::size_t i = 0; i < lower.size();) {
    const Decoded d = DecodeAt(lower, i);
    // The letter æ is spelled out as "ae", so both spellings normalize alike.
    if (d.cp == 0xE6) {
      out += "ae";
    } else if (!internal::IsJoiner(d.cp)) {
      out.append(lower, i, d.bytes);
    }
    i += d.bytes;
  }
  return out;
}

std::vector<Token> Tokenize(std::string_view text) {
  std::vector<Token> out;
  ForEachToken(text, [&](const std::string& w, std::size_t s, std::size_t e, std::string_view) {
    out.push_back({w, s, e});
  });
  return out;
}

Stemmer::Stemmer(std::unordered_set<std::string> vocabulary, const Pairs& known)
    : vocabulary_(std::move(vocabulary)) {
  // Known pairs fill the memo first, so StemAt returns them without applying any rule.
  for (const auto& [word, stem] : known) memo_.emplace(word, stem);
}

const std::string& Stemmer::Stem(const std::string& w) { return StemAt(w, 0); }

// Looks in the memo, then the irregular forms, then tries the suffix rules. A word that no rule
// can reduce to a vocabulary word is its own stem. The answer is remembered, as are those of the
// recursive calls.
const std::string& Stemmer::StemAt(const std::string& w, int depth) {
  if (auto it = memo_.find(w); it != memo_.end()) return it->second;
  std::string answer = w;
  if (auto irr = Irregular().find(w); irr != Irregular().end()) {
    answer = irr->second;
  } else if (Units(w) > 3 && w != "forest" && w != "earring") {
    bool hit = false;
    for (const SuffixRule& rule : kSuffixes) {
      if (!EndsWith(w, rule.suffix)) continue;
      // Keeps the final "s" of words such as "bless" and "jesus".
      if (rule.suffix == "s" && (EndsWith(w, "ss") || EndsWith(w, "us"))) continue;
      std::string base = w.substr(0, w.size() - rule.suffix.size());
      base += rule.replacement;
      std::vector<std::string> candidates;
      // The form with "e" goes first, so "hoped" finds "hope" before "hop".
      if (Units(base) > 2) candidates.push_back(base + "e");
      candidates.push_back(base);
      char32_t last = 0;
      // Undoes a doubled consonant, as in "running", "runn", "run". Doubled vowels stay, so
      // "freeing" does not lead to "fre".
      if (EndsDoubled(base, last) && last != 'a' && last != 'e' && last != 'i' && last != 'o' && last != 'u') {
        std::string undoubled = base;
        // Removes one character, whose UTF-8 length follows from its code point.
        undoubled.resize(undoubled.size() - (last < 0x80 ? 1 : last < 0x800 ? 2 : last < 0x10000 ? 3 : 4));
        candidates.push_back(undoubled);
      }
      for (const std::string& c : candidates) {
        if (Units(c) >= 3 && c != w && vocabulary_.contains(c)) {
          // The base may carry an ending too: "blessings" leads to "blessing" and then "bless"
          // when the vocabulary has both. At depth 3 the candidate is taken as it stands, which
          // bounds the recursion.
          answer = depth < 3 ? StemAt(c, depth + 1) : c;
          hit = true;
          break;
        }
      }
      if (hit) break;
    }
  }
  return memo_.insert_or_assign(w, std::move(answer)).first->second;
}

// Works in one direction and one step: "you" gives "thou", but "thou" gives nothing. Keys are
// lower case, so the word must be normalized already. Words without an entry share one empty list.
const std::vector<std::string>& Expand(std::string_view word) {
  static const auto* table = new std::map<std::string, std::vector<std::string>, std::less<>>{
      {"you", {"thou", "thee", "ye"}},
      {"your", {"thy", "thine"}},
      {"yours", {"thine"}},
      {"yourself", {"thyself"}},
      {"are", {"art"}},
      {"were", {"wast", "wert"}},
      {"has", {"hath"}},
      {"does", {"doth"}},
      {"says", {"saith"}},
      {"said", {"saith"}},
      {"show", {"shew"}},
      {"shows", {"sheweth"}},
      {"showed", {"shewed"}},
      {"shown", {"shewed"}},
      {"spirit", {"ghost"}},
      {"love", {"charity"}},
      {"loves", {"loveth"}},
      {"nothing", {"nought"}},
      {"between", {"betwixt"}},
      {"truly", {"verily"}},
      {"donkey", {"ass"}},
      {"food", {"meat"}},
      {"grain", {"corn"}},
      {"lamp", {"candle"}},
      {"until", {"till"}},
      {"murder", {"kill"}},
      {"happy", {"blessed"}},
      {"sky", {"firmament"}},
      {"whoever", {"whosoever"}},
      {"whatever", {"whatsoever"}},
      {"before", {"ere"}},
      {"ask", {"beseech"}},
      {"quickly", {"straightway"}},
  };
  static const std::vector<std::string> kNone;
  auto it = table->find(word);
  return it == table->end() ? kNone : it->second;
}

int Distance(std::string_view a, std::string_view b, int max) {
  if (max < 0) return kFar;
  if (IsAscii(a) && IsAscii(b)) {
    const auto diff = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    // Each insertion or deletion changes the length by one, so a larger difference in length
    // already rules the pair out.
    if (diff > static_cast<std::size_t>(max)) return kFar;
    return Osa(a.data(), a.size(), b.data(), b.size(), max);
  }
  const std::u16string x = ToUtf16(a);
  const std::u16string y = ToUtf16(b);
  const auto diff = x.size() > y.size() ? x.size() - y.size() : y.size() - x.size();
  if (diff > static_cast<std::size_t>(max)) return kFar;
  return Osa(x.data(), x.size(), y.data(), y.size(), max);
}

// Under 4 units no edit is allowed, from 4 to 7 one, from 8 on two. "gensis" has 6, so its one
// missing letter is within budget.
int EditBudget(std::string_view word) {
  const std::size_t n = Units(word);
  return n < 4 ? 0 : n < 8 ? 1 : 2;
}

}  // namespace tovanel::search
