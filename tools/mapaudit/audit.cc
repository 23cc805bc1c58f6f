#include "audit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_set>

#include "bible/markup.h"
#include "search/text.h"

namespace tovanel::mapaudit {
namespace {

// Words that write a number out; digits count as numbers too.
bool IsNumberWord(const std::string& w) {
  static const std::unordered_set<std::string> kWords = {
      "one",      "two",       "three",    "four",     "five",      "six",     "seven",   "eight",
      "nine",     "ten",       "eleven",   "twelve",   "thirteen",  "fourteen", "fifteen", "sixteen",
      "seventeen", "eighteen", "nineteen", "twenty",   "thirty",    "forty",   "fifty",   "sixty",
      "seventy",  "eighty",    "ninety",   "hundred",  "thousand",  "score",   "first",   "second",
      "third",    "fourth",    "fifth",    "sixth",    "seventh",   "eighth",  "ninth",   "tenth",
      "twelfth",  "twentieth", "thirtieth", "fortieth", "fiftieth", "threescore", "fourscore"};
  return std::isdigit(static_cast<unsigned char>(w[0])) || kWords.contains(w);
}

// A name's consonants, so that the Vulgate's and the Hebrew's forms of a
// name meet: Azarias and Azariah, Pheshur and Pashur, Jectan and Joktan.
// Drops vowels (y and j among them) and h, reads k and q as c and z as s,
// writes doubled letters once and drops a Greek final s.
std::string FoldName(const std::string& w) {
  std::string out;
  for (char c : w) {
    if (std::string_view("aeiouyjh").find(c) != std::string_view::npos) continue;
    if (c == 'k' || c == 'q') c = 'c';
    if (c == 'z') c = 's';
    if (!out.empty() && out.back() == c) continue;
    out += c;
  }
  if (out.size() > 2 && out.back() == 's') out.pop_back();
  return out;
}

// The words of a verse's plain text. A word is a name when it starts with
// a capital and does not start a sentence.
std::vector<std::pair<std::string, bool>> Tokens(const std::string& plain) {
  std::vector<std::pair<std::string, bool>> out;
  std::size_t byte = 0;
  search::ForEachToken(plain, [&](const std::string& w, std::size_t, std::size_t, std::string_view match) {
    const std::size_t at = plain.find(match, byte);
    byte = at + match.size();
    std::size_t k = at;
    while (k > 0 && !std::isalnum(static_cast<unsigned char>(plain[k - 1])) && plain[k - 1] != '.' &&
           plain[k - 1] != '?' && plain[k - 1] != '!')
      --k;
    const bool sentence_start = k == 0 || plain[k - 1] == '.' || plain[k - 1] == '?' || plain[k - 1] == '!';
    const bool name = !sentence_start && std::isupper(static_cast<unsigned char>(match[0]));
    out.emplace_back(w, name);
  });
  return out;
}

}  // namespace

Audit::Audit(const Text& translation, const Text& kjv, Thresholds thresholds) : thresholds_(thresholds) {
  // Plain texts and raw words of both texts.
  struct Raw {
    std::string ref;
    std::vector<std::pair<std::string, bool>> tokens;
  };
  std::vector<Raw> kjvRaw, ownRaw;
  std::unordered_set<std::string> vocabulary;
  auto read = [&](const Text& text, std::vector<Raw>& raws, std::unordered_map<std::string, std::string>& texts) {
    for (const Book& book : text.books) {
      for (std::size_t c = 0; c < book.chapters.size(); ++c) {
        for (const Item& item : book.chapters[c]) {
          const tovanel::Verse* v = std::get_if<tovanel::Verse>(&item);
          if (!v) continue;
          Raw raw{RefOf(book.id, static_cast<int>(c) + 1, v->number), {}};
          std::string plain = PlainText(v->html);
          raw.tokens = Tokens(plain);
          for (const auto& [w, name] : raw.tokens) vocabulary.insert(w);
          texts[raw.ref] = std::move(plain);
          raws.push_back(std::move(raw));
        }
      }
    }
  };
  read(kjv, kjvRaw, kjvText_);
  read(translation, ownRaw, translationText_);

  // Word ids, and which text uses each.
  search::Stemmer stemmer(std::move(vocabulary));
  std::unordered_map<std::string, int> ids;
  std::vector<int> kjvVerses;  // by id: how many KJV verses hold it
  std::vector<bool> own;       // by id: whether the translation uses it
  std::vector<bool> heavy;     // by id: a name or a number
  auto idsOf = [&](const Raw& raw, bool isKjv) {
    Words words;
    for (const auto& [w, name] : raw.tokens) {
      const bool number = IsNumberWord(w);
      const std::string key = name && !number ? "~" + FoldName(w) : stemmer.Stem(w);
      auto [it, added] = ids.try_emplace(key, static_cast<int>(ids.size()));
      if (added) {
        kjvVerses.push_back(0);
        own.push_back(false);
        heavy.push_back(name || number);
      }
      words.ids.push_back(it->second);
    }
    std::sort(words.ids.begin(), words.ids.end());
    words.ids.erase(std::unique(words.ids.begin(), words.ids.end()), words.ids.end());
    for (int id : words.ids) {
      if (isKjv) ++kjvVerses[id];
      else own[id] = true;
    }
    return words;
  };
  for (const Raw& raw : kjvRaw) {
    const std::string book = raw.ref.substr(0, raw.ref.find('.'));
    KjvBook& b = kjv_[book];
    b.position[raw.ref] = static_cast<int>(b.refs.size());
    b.refs.push_back(raw.ref);
    b.words.push_back(idsOf(raw, true));
  }
  for (const Raw& raw : ownRaw) {
    order_.push_back(raw.ref);
    translation_[raw.ref] = idsOf(raw, false);
  }

  // Weights: a word only one text uses says nothing about where a verse
  // belongs.
  const double n = static_cast<double>(kjvRaw.size());
  weights_.assign(ids.size(), 0);
  for (std::size_t id = 0; id < ids.size(); ++id) {
    if (!own[id] || kjvVerses[id] == 0) continue;
    weights_[id] = std::log(1 + n / kjvVerses[id]) * (heavy[id] ? 2 : 1);
  }
  auto weigh = [&](Words& w) {
    w.weight = 0;
    for (int id : w.ids) w.weight += weights_[id];
  };
  for (auto& [book, b] : kjv_)
    for (Words& w : b.words) weigh(w);
  for (auto& [ref, w] : translation_) weigh(w);
}

double Audit::Fit(const Words& verse, const KjvBook& book, int first, int count) const {
  std::vector<int> run;
  for (int p = first; p < first + count; ++p) run.insert(run.end(), book.words[p].ids.begin(), book.words[p].ids.end());
  std::sort(run.begin(), run.end());
  run.erase(std::unique(run.begin(), run.end()), run.end());
  double runWeight = 0, shared = 0;
  for (int id : run) runWeight += weights_[id];
  std::size_t i = 0, j = 0;
  while (i < verse.ids.size() && j < run.size()) {
    if (verse.ids[i] < run[j]) ++i;
    else if (run[j] < verse.ids[i]) ++j;
    else {
      shared += weights_[run[j]];
      ++i;
      ++j;
    }
  }
  const double total = verse.weight + runWeight;
  return total == 0 ? 0 : 2 * shared / total;
}

Judgement Audit::Judge(const std::string& ref, const std::vector<std::string>& mapped,
                       const std::vector<std::string>& around) const {
  Judgement j{.mapped = mapped, .best = mapped};
  const auto verse = translation_.find(ref);
  const auto book = kjv_.find(ref.substr(0, ref.find('.')));
  // A verse without words (the WEB's omitted verses hold a footnote alone)
  // gives the texts nothing to weigh.
  if (verse == translation_.end() || book == kjv_.end() || verse->second.ids.empty()) return j;
  const KjvBook& b = book->second;

  // The mapped verses as a run of book positions, and the window of
  // neighbours around them.
  std::vector<int> positions;
  for (const std::string& r : mapped.empty() ? around : mapped) {
    const auto p = b.position.find(r);
    if (p != b.position.end()) positions.push_back(p->second);
  }
  if (positions.empty()) return j;
  j.judged = true;
  const auto [lo, hi] = std::minmax_element(positions.begin(), positions.end());
  const bool contiguous = !mapped.empty() && positions.size() == mapped.size() &&
                          *hi - *lo + 1 == static_cast<int>(positions.size());
  if (!mapped.empty()) {
    j.mappedFit = contiguous ? Fit(verse->second, b, *lo, *hi - *lo + 1) : 0;
  }
  j.bestFit = j.mappedFit;
  const int reach = mapped.empty() ? 1 : 2;
  const int last = static_cast<int>(b.refs.size()) - 1;
  for (int first = std::max(0, *lo - reach); first <= std::min(last, *hi + reach); ++first) {
    for (int count = 1; count <= 3 && first + count - 1 <= last; ++count) {
      if (contiguous && first == *lo && count == *hi - *lo + 1) continue;
      const double fit = Fit(verse->second, b, first, count);
      if (fit > j.bestFit) {
        j.bestFit = fit;
        j.best.assign(b.refs.begin() + first, b.refs.begin() + first + count);
      }
    }
  }
  const double better = mapped.empty() ? thresholds_.placed : j.mappedFit * thresholds_.factor + thresholds_.margin;
  if (j.best != mapped && j.bestFit >= better) {
    j.verdict = Judgement::Verdict::kNeighbourFits;
  } else if (!mapped.empty() && j.mappedFit < thresholds_.floor) {
    j.verdict = Judgement::Verdict::kNothingFits;
  }
  return j;
}

std::vector<std::pair<std::string, Judgement>> Audit::JudgeAll(const Numbering* numbering) const {
  std::vector<std::vector<std::string>> mapped;
  for (const std::string& ref : order_) mapped.push_back(numbering ? numbering->ToBase(ref) : std::vector{ref});
  std::vector<std::pair<std::string, Judgement>> out;
  for (std::size_t i = 0; i < order_.size(); ++i) {
    // A verse with no KJV verse is placed by its nearest mapped neighbours
    // in its own book.
    std::vector<std::string> around;
    const std::string book = order_[i].substr(0, order_[i].find('.') + 1);
    if (mapped[i].empty()) {
      for (std::size_t k = i; k-- > 0 && order_[k].starts_with(book);) {
        if (mapped[k].empty()) continue;
        around.push_back(mapped[k].back());
        break;
      }
      for (std::size_t k = i + 1; k < order_.size() && order_[k].starts_with(book); ++k) {
        if (mapped[k].empty()) continue;
        around.push_back(mapped[k].front());
        break;
      }
    }
    out.emplace_back(order_[i], Judge(order_[i], mapped[i], around));
  }
  return out;
}

std::string Audit::TranslationText(const std::string& ref) const {
  const auto it = translationText_.find(ref);
  return it == translationText_.end() ? std::string() : it->second;
}

std::string Audit::KjvText(const std::string& ref) const {
  const auto it = kjvText_.find(ref);
  return it == kjvText_.end() ? std::string() : it->second;
}

}  // namespace tovanel::mapaudit
