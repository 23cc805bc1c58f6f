/*
 * Indexes the verses of a translation and the reader's notes, and answers a query with a passage,
 * ranked verses and matching notes. Engine::Index numbers the verses as documents and hands their
 * texts to a Corpus, which builds its word and stem tables or loads them from a snapshot;
 * IndexNotes builds a second Corpus for the notes. Search splits off quoted phrases, looks for a
 * reference, may turn a book name into a scope, then has Rank order verses and notes. Rank
 * resolves words into weighted forms before it retrieves documents. Until Index has run, Search
 * returns an empty result.
 */
#include "search/engine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "bible/markup.h"
#include "search/inverted_index.h"
#include "search/text.h"
#include "search/unicode.h"

namespace tovanel::search {
namespace {

using nlohmann::json;

// A stem found in more than this share of the documents is a stop word: with 1000 documents, 51
// make it one and 50 do not.
constexpr double kStopShare = 0.05;
// In relevance order, only this many hits from the head of the retrieval are rescored; the others
// keep their places after them.
constexpr std::size_t kRescore = 500;
constexpr std::size_t kPrefixMax = 50;
// The quality from which a form is strong. The word itself (1), its expansions (0.9) and words of
// the same stem (0.8) pass; completions (0.6) and misspellings (0.5 at one edit) do not.
constexpr double kStrong = 0.8;
// The version of the layout that Save writes. Load refuses any other number, so it must change
// whenever that layout does.
constexpr int kSaved = 1;
constexpr std::size_t kProbe = 500;
constexpr std::size_t kNotesShown = 10;

constexpr std::uint32_t kNoWord = UINT32_MAX;

bool HasDigit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Both scans run forward because a character's length is known from its first byte. Text made up
// of spaces gives an empty string, since last_end then stays at b.
std::string Trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e) {
    const Decoded d = DecodeAt(s, b);
    if (!IsSpace(d.cp)) break;
    b += d.bytes;
  }
  // Walk back over whole characters: find the last non-space character.
  std::size_t last_end = b;
  for (std::size_t i = b; i < e;) {
    const Decoded d = DecodeAt(s, i);
    i += d.bytes;
    if (!IsSpace(d.cp)) last_end = i;
  }
  return std::string(s.substr(b, last_end - b));
}

// Steps back over UTF-8 continuation bytes to the start of the last character, so a space of
// several bytes is recognised too.
bool EndsWithSpace(std::string_view s) {
  if (s.empty()) return false;
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return IsSpace(DecodeAt(s, i).cp);
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> out;
  ForEachToken(text, [&](const std::string& w, std::size_t, std::size_t, std::string_view) { out.push_back(w); });
  return out;
}

std::string Join(const std::vector<std::string>& words, std::size_t from, std::size_t to, std::string_view sep) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += sep;
    out += words[i];
  }
  return out;
}

// A query word resolved against one corpus: the surface words that match it
// with their quality, and the stems they bring.
struct Term {
  std::string w;
  // True for the word still being typed, which may be completed and which Rank does not hold to
  // strong forms.
  bool last = false;
  std::vector<std::pair<std::uint32_t, double>> forms;  // word id → quality, in order added
  // Word id → place in `forms`, which keeps lookups quick while `forms` keeps the order of adding.
  std::unordered_map<std::uint32_t, std::size_t> form_at;
  std::vector<std::pair<std::uint32_t, double>> stems;  // stem id → quality, in order added
  bool stop = false;
  double weight = 0;

  // Gives -1 for a word that is no form of this term, so callers test the sign and not for zero.
  double Quality(std::uint32_t word) const {
    auto it = form_at.find(word);
    return it == form_at.end() ? -1 : forms[it->second].second;
  }
};

// The index of one corpus (the verses of a translation, or the notes).
// Invariants: `counts_`, `lower_` and `word_stem_` have one entry per word
// of `words_` (the vocabulary in order of first appearance); `df_` one per
// stem of `stems_`; every stem of a vocabulary word is in `stems_`.
class Corpus {
 public:
  explicit Corpus(std::vector<std::string> texts) : texts_(std::move(texts)) {}

  void Build() {
    // Every document's word ids in one list (few allocations, which cost
    // much in the WebAssembly build): document d's are [start[d], start[d + 1]).
    std::vector<std::uint32_t> doc_words;
    std::vector<std::size_t> start(texts_.size() + 1, 0);
    for (std::size_t d = 0; d < texts_.size(); ++d) {
      ForEachToken(texts_[d], [&](const std::string& w, std::size_t, std::size_t, std::string_view match) {
        // A new word's id is its position in `words_`, so the three pushes below must stay
        // together to keep the vectors in step.
        auto [it, fresh] = word_id_.try_emplace(w, static_cast<std::uint32_t>(words_.size()));
        if (fresh) {
          words_.push_back(w);
          counts_.push_back(0);
          lower_.push_back(0);
        }
        ++counts_[it->second];
        // One occurrence is enough: a word seen as "Mark" many times and as "mark" once is
        // flagged. FindReference and ScopeByBookName use this to tell ordinary words from names.
        if (!lower_[it->second] && FirstUnchangedByLowering(match)) lower_[it->second] = 1;
        doc_words.push_back(it->second);
      });
      start[d + 1] = doc_words.size();
    }
    // The stemmer is given the whole vocabulary, so no word can be stemmed until all the texts are
    // read.
    stemmer_ = std::make_unique<Stemmer>(std::unordered_set<std::string>(words_.begin(), words_.end()));
    for (const std::string& w : words_) word_stem_.push_back(StemIdOf(stemmer_->Stem(w), true));
    df_.assign(stems_.size(), 0);
    std::vector<std::vector<std::uint32_t>> doc_stems(texts_.size());
    // For each stem, the last document that counted it. A stem occurring twice in document 3
    // raises `df_` once, because the second time seen[s] is already 3.
    std::vector<std::uint32_t> seen(stems_.size(), UINT32_MAX);
    for (std::size_t d = 0; d < texts_.size(); ++d) {
      doc_stems[d].reserve(start[d + 1] - start[d]);
      for (std::size_t i = start[d]; i < start[d + 1]; ++i) {
        const std::uint32_t s = word_stem_[doc_words[i]];
        doc_stems[d].push_back(s);
        if (seen[s] != d) {
          seen[s] = static_cast<std::uint32_t>(d);
          ++df_[s];
        }
      }
    }
    index_ = InvertedIndex::Build(stems_.size(), doc_stems);
    Derive();
  }

  // Takes the costly part from a saved index when it fits these texts.
  bool Load(const json& saved) {
    // A refusal can come after the tables are partly filled, so a Corpus whose Load returned false
    // must be thrown away; Index tries it on a separate one.
    if (!saved.is_object()) return false;
    const auto v = saved.find("v");
    const auto docs = saved.find("docs");
    const auto ms = saved.find("ms");
    const auto counts = saved.find("counts");
    const auto lower = saved.find("lower");
    const auto df = saved.find("df");
    const auto stems = saved.find("stems");
    const auto end = saved.end();
    if (v == end || docs == end || ms == end || counts == end || lower == end || df == end || stems == end) {
      return false;
    }
    if (!v->is_number_integer() || v->get<std::int64_t>() != kSaved) return false;
    // The saved data holds no texts, so the number of documents is the first sign of whether it
    // belongs to these; Probe looks closer at the end.
    if (!docs->is_number_unsigned() || docs->get<std::uint64_t>() != texts_.size()) return false;
    if (!ms->is_string() || !counts->is_array() || !lower->is_array() || !df->is_array() || !stems->is_array()) {
      return false;
    }
    // `counts` and `df` are flat lists of pairs, as in word, count, word, count; `stems` has one
    // entry for each word.
    if (counts->size() % 2 != 0 || df->size() % 2 != 0 || stems->size() != counts->size() / 2) return false;
    for (std::size_t i = 0; i < df->size(); i += 2) {
      const json& stem = (*df)[i];
      const json& n = (*df)[i + 1];
      if (!stem.is_string() || !n.is_number_unsigned() || n.get<std::uint64_t>() > texts_.size()) return false;
      // A repeated stem is refused, since ids are positions and two entries would put the list and
      // the map out of step.
      if (!stem_id_.try_emplace(stem.get<std::string>(), static_cast<std::uint32_t>(stems_.size())).second) {
        return false;
      }
      stems_.push_back(stem.get<std::string>());
      df_.push_back(static_cast<std::uint32_t>(n.get<std::uint64_t>()));
    }
    Stemmer::Pairs known;
    for (std::size_t i = 0; i < counts->size(); i += 2) {
      const json& word = (*counts)[i];
      const json& n = (*counts)[i + 1];
      const json& stem = (*stems)[i / 2];
      if (!word.is_string() || !n.is_number_unsigned() || n.get<std::uint64_t>() == 0 ||
          n.get<std::uint64_t>() > UINT32_MAX || !stem.is_string()) {
        return false;
      }
      // The stems were read first so that each word can be tied to a known one; a stem missing
      // from `df` would leave the word without an id to point to.
      const auto s = stem_id_.find(stem.get<std::string>());
      if (s == stem_id_.end()) return false;
      if (!word_id_.try_emplace(word.get<std::string>(), static_cast<std::uint32_t>(words_.size())).second) {
        return false;
      }
      words_.push_back(word.get<std::string>());
      counts_.push_back(static_cast<std::uint32_t>(n.get<std::uint64_t>()));
      word_stem_.push_back(s->second);
      known.emplace_back(words_.back(), stems_[s->second]);
    }
    lower_.assign(words_.size(), 0);
    for (const json& word : *lower) {
      if (!word.is_string()) return false;
      const auto it = word_id_.find(word.get<std::string>());
      if (it == word_id_.end()) return false;
      lower_[it->second] = 1;
    }
    auto index = InvertedIndex::Load(ms->get_ref<const std::string&>(), texts_.size(), df_);
    if (!index) return false;
    index_ = std::move(*index);
    // Hands over the saved word and stem pairs along with the vocabulary. The stemmer must be in
    // place before Probe, which stems the words it reads back.
    stemmer_ = std::make_unique<Stemmer>(std::unordered_set<std::string>(words_.begin(), words_.end()), known);
    if (!Probe()) return false;
    Derive();
    return true;
  }

  // Words and stems are written in order of id. Load numbers them by position, so they get the
  // same ids back, which the serialised postings depend on.
  json Save() const {
    json counts = json::array();
    json stems = json::array();
    json lower = json::array();
    for (std::size_t i = 0; i < words_.size(); ++i) {
      counts.push_back(words_[i]);
      counts.push_back(counts_[i]);
      stems.push_back(stems_[word_stem_[i]]);
      if (lower_[i]) lower.push_back(words_[i]);
    }
    json df = json::array();
    for (std::size_t i = 0; i < stems_.size(); ++i) {
      df.push_back(stems_[i]);
      df.push_back(df_[i]);
    }
    return {{"v", kSaved}, {"docs", texts_.size()}, {"ms", index_.Serialize()}, {"counts", std::move(counts)},
            {"lower", std::move(lower)}, {"df", std::move(df)}, {"stems", std::move(stems)}};
  }

  std::size_t docs() const { return texts_.size(); }
  std::size_t words() const { return words_.size(); }
  std::size_t terms() const { return index_.terms(); }
  const std::string& text(std::uint32_t doc) const { return texts_[doc]; }

  std::uint32_t WordId(const std::string& w) const {
    auto it = word_id_.find(w);
    return it == word_id_.end() ? kNoWord : it->second;
  }
  bool IsLower(const std::string& w) const {
    const std::uint32_t id = WordId(w);
    return id != kNoWord && lower_[id];
  }

  // The word ids of a document's words, in order (kNoWord for a word the
  // vocabulary lacks, which only a damaged index could give).
  std::vector<std::uint32_t> DocWords(std::uint32_t doc) const {
    std::vector<std::uint32_t> out;
    ForEachToken(texts_[doc], [&](const std::string& w, std::size_t, std::size_t, std::string_view) {
      out.push_back(WordId(w));
    });
    return out;
  }

  // Resolves one query word into its forms and stems.
  Term Resolve(const std::string& w, bool last, bool exact) {
    Term t;
    t.w = w;
    t.last = last;
    // The word as typed has quality 1. The additions below carry less, and AddForm keeps the
    // higher figure when a word comes in by several ways.
    if (const std::uint32_t id = WordId(w); id != kNoWord) AddForm(t, id, 1);
    const std::string& stem_text = stemmer_->Stem(w);
    const auto own_stem = stem_id_.find(stem_text);
    if (!exact) {
      for (const std::string& f : Expand(w)) {
        if (const std::uint32_t id = WordId(f); id != kNoWord) AddForm(t, id, 0.9);
      }
      if (own_stem != stem_id_.end()) {
        for (std::uint32_t id : groups_[own_stem->second]) AddForm(t, id, 0.8);
      }
      // A single typed letter would match far too much of the vocabulary, so completion waits for
      // the second.
      if (last && Utf16Units(w) >= 2) AddCompletions(t);
      const int budget = EditBudget(w);
      // Spelling is relaxed only when the word, its expansions, its stem and its completions all
      // found nothing.
      if (t.forms.empty() && budget > 0) AddFuzzy(t, budget);
    }
    t.stop = own_stem != stem_id_.end() && IsStop(own_stem->second);
    // The weight comes from the word's own stem if the term has it, else from the first stem
    // added. A word that matched nothing weighs log(1 + documents), as much as a stem in a single
    // document, so missing it costs coverage.
    if (own_stem != stem_id_.end() && HasStem(t, own_stem->second)) {
      t.weight = Idf(own_stem->second);
    } else if (!t.stems.empty()) {
      t.weight = Idf(t.stems.front().first);
    } else {
      t.weight = std::log(1 + static_cast<double>(texts_.size()));
    }
    return t;
  }

  bool IsStop(std::uint32_t stem) const { return df_[stem] > kStopShare * static_cast<double>(texts_.size()); }

  // BM25+ retrieval: AND over the terms (each an OR over its stems), then OR
  // when allowed and AND found nothing.
  std::vector<InvertedIndex::Hit> Retrieve(const std::vector<Term>& terms,
                                           const std::function<bool(std::uint32_t)>& keep, bool widen) const {
    std::vector<const Term*> kept;
    for (const Term& t : terms) {
      // A term that matched nothing is left out; as an empty group it could not be satisfied by
      // any document.
      if (!t.stems.empty()) kept.push_back(&t);
    }
    // Stop words are dropped as long as one other term remains. A query of nothing but stop words
    // keeps them all, or it would find nothing.
    if (std::any_of(kept.begin(), kept.end(), [](const Term* t) { return !t->stop; })) {
      std::erase_if(kept, [](const Term* t) { return t->stop; });
    }
    if (kept.empty()) return {};
    // A stem shared by two terms takes the higher quality in both groups: brought at 0.6 by one
    // and at 1 by the other, it enters both at 1.
    std::unordered_map<std::uint32_t, double> boost;
    for (const Term* t : kept) {
      for (const auto& [s, q] : t->stems) boost[s] = std::max(boost[s], q);
    }
    std::vector<InvertedIndex::Group> groups;
    for (const Term* t : kept) {
      InvertedIndex::Group g;
      for (const auto& [s, q] : t->stems) g.emplace_back(s, boost[s]);
      groups.push_back(std::move(g));
    }
    auto hits = index_.Query(groups, true, keep);
    // Widening needs two groups or more, since with one, AND and OR ask the same thing.
    if (hits.empty() && kept.size() >= 2 && widen) hits = index_.Query(groups, false, keep);
    return hits;
  }

 private:
  // A character without case, such as a digit, counts as unchanged too.
  static bool FirstUnchangedByLowering(std::string_view match) {
    const Decoded d = DecodeAt(match, 0);
    const std::string_view first = match.substr(0, d.bytes);
    return ToLower(first) == first;
  }

  // With `add` false this only looks up, and gives kNoWord for an unknown stem; Probe uses it so
  // that checking does not alter the tables.
  std::uint32_t StemIdOf(const std::string& stem, bool add) {
    auto it = stem_id_.find(stem);
    if (it != stem_id_.end() || !add) return it == stem_id_.end() ? kNoWord : it->second;
    stems_.push_back(stem);
    return stem_id_.emplace(stem, static_cast<std::uint32_t>(stems_.size() - 1)).first->second;
  }

  // Reads back about kProbe documents: each word must be in the vocabulary,
  // and its stem in `df` and in that document's postings.
  bool Probe() {
    const std::size_t n = texts_.size();
    // Rounded up so that at most kProbe documents are read: 1200 documents give a step of 3 and so
    // 400 reads. The floor of 1 keeps the step from being 0 for an empty corpus.
    const std::size_t step = std::max<std::size_t>(1, (n + kProbe - 1) / kProbe);
    for (std::size_t d = 0; d < n; d += step) {
      bool ok = true;
      ForEachToken(texts_[d], [&](const std::string& w, std::size_t, std::size_t, std::string_view) {
        // The walk over the tokens goes on after a failure, so the remaining words are passed over
        // here.
        if (!ok) return;
        const std::uint32_t id = WordId(w);
        if (id == kNoWord) {
          ok = false;
          return;
        }
        const std::uint32_t s = StemIdOf(stemmer_->Stem(w), false);
        ok = s != kNoWord && s == word_stem_[id] && index_.Holds(s, static_cast<std::uint32_t>(d));
      });
      if (!ok) return false;
    }
    return true;
  }

  // The parts always computed afresh: stem groups, the sorted vocabulary for
  // completions.
  void Derive() {
    // Needs `words_`, `stems_` and `word_stem_` complete, so Build and Load both call it last.
    groups_.assign(stems_.size(), {});
    for (std::uint32_t i = 0; i < words_.size(); ++i) groups_[word_stem_[i]].push_back(i);
    sorted_.resize(words_.size());
    for (std::uint32_t i = 0; i < words_.size(); ++i) sorted_[i] = i;
    std::sort(sorted_.begin(), sorted_.end(), [&](std::uint32_t a, std::uint32_t b) { return words_[a] < words_[b]; });
  }

  // Rarer stems weigh more: with 1000 documents, a stem in 10 gives log(101), about 4.6, and one
  // in 500 gives log(3), about 1.1. A count of 0, which Load accepts, is treated as 1 to avoid
  // dividing by zero.
  double Idf(std::uint32_t stem) const {
    const double df = df_[stem] > 0 ? df_[stem] : 1;
    return std::log(1 + static_cast<double>(texts_.size()) / df);
  }

  static bool HasStem(const Term& t, std::uint32_t stem) {
    return std::any_of(t.stems.begin(), t.stems.end(), [&](const auto& p) { return p.first == stem; });
  }

  // Adds a form or raises its quality, and does the same for its stem, so a stem carries the best
  // quality among its forms. The order of adding is kept because Resolve may take the weight from
  // the first stem.
  void AddForm(Term& t, std::uint32_t word, double q) const {
    auto [it, fresh] = t.form_at.try_emplace(word, t.forms.size());
    if (fresh) {
      t.forms.emplace_back(word, q);
    } else {
      t.forms[it->second].second = std::max(t.forms[it->second].second, q);
    }
    const std::uint32_t stem = word_stem_[word];
    for (auto& [s, sq] : t.stems) {
      if (s == stem) {
        sq = std::max(sq, q);
        return;
      }
    }
    t.stems.emplace_back(stem, q);
  }

  // In the sorted vocabulary all words with a common prefix stand together, so a binary search
  // finds the first and the loop runs until the prefix ends.
  void AddCompletions(Term& t) const {
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), t.w,
                               [&](std::uint32_t id, const std::string& w) { return words_[id] < w; });
    std::vector<std::uint32_t> found;
    for (; it != sorted_.end() && words_[*it].starts_with(t.w); ++it) found.push_back(*it);
    // The commonest words come first, so the cap of kPrefixMax cuts off the rarest; equal counts
    // go by id, which keeps the order fixed.
    std::sort(found.begin(), found.end(), [&](std::uint32_t a, std::uint32_t b) {
      return counts_[a] != counts_[b] ? counts_[a] > counts_[b] : a < b;
    });
    std::vector<std::uint32_t> content;
    for (std::uint32_t id : found) {
      if (!IsStop(word_stem_[id])) content.push_back(id);
    }
    // Stop words are offered only if the prefix leads to nothing else.
    const auto& take = content.empty() ? found : content;
    for (std::size_t i = 0; i < take.size() && i < kPrefixMax; ++i) AddForm(t, take[i], 0.6);
  }

  // Compares the word with the whole vocabulary, which is the costliest way to find forms and the
  // last that Resolve tries.
  void AddFuzzy(Term& t, int budget) const {
    std::vector<std::pair<std::uint32_t, int>> found;
    auto scan = [&](int max) {
      for (std::uint32_t id = 0; id < words_.size(); ++id) {
        const int d = Distance(t.w, words_[id], max);
        if (d != kFar) found.emplace_back(id, d);
      }
    };
    scan(budget);
    // Words of five units or more get one further edit if the first scan came back empty; in a
    // shorter word that would change too much of it.
    if (found.empty() && Utf16Units(t.w) >= 5) scan(budget + 1);
    // One edit gives 0.5 and two give 0.35. The words sharing the found word's stem follow below
    // with 0.1 less, 0.4 and 0.25.
    for (const auto& [id, d] : found) AddForm(t, id, 0.65 - 0.15 * d);
    for (const auto& [id, d] : found) {
      for (std::uint32_t other : groups_[word_stem_[id]]) AddForm(t, other, 0.65 - 0.15 * d - 0.1);
    }
  }

  // Counts UTF-16 units, so a character beyond U+FFFF counts as two. Inside the class this name
  // hides the function for one character, hence the `search::` in the call.
  static std::size_t Utf16Units(const std::string& w) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < w.size();) {
      const Decoded d = DecodeAt(w, i);
      n += search::Utf16Units(d.cp);
      i += d.bytes;
    }
    return n;
  }

  std::vector<std::string> texts_;
  std::vector<std::string> words_;
  std::unordered_map<std::string, std::uint32_t> word_id_;
  std::vector<std::uint32_t> counts_;
  // Flags rather than counts: 1 if the word occurs at least once with its first character already
  // in lower case.
  std::vector<char> lower_;
  std::vector<std::uint32_t> word_stem_;
  std::vector<std::string> stems_;
  std::unordered_map<std::string, std::uint32_t> stem_id_;
  std::vector<std::uint32_t> df_;
  // Stem id → the ids of the words with that stem; rebuilt by Derive and not saved.
  std::vector<std::vector<std::uint32_t>> groups_;
  // Word ids in byte order of their words, for the prefix search in AddCompletions.
  std::vector<std::uint32_t> sorted_;
  // Null until Build or Load has run, so Resolve may not be called before one of them.
  std::unique_ptr<Stemmer> stemmer_;
  InvertedIndex index_;
};

// A ranked list of documents with the terms that found them.
struct Ranking {
  std::vector<InvertedIndex::Hit> hits;
  std::vector<Term> terms;
};

// Looks for the phrase as a run of neighbouring ids. The length test comes first because a phrase
// longer than the text cannot fit.
bool HasPhrase(const std::vector<std::uint32_t>& words, const std::vector<std::uint32_t>& phrase) {
  if (phrase.empty()) return true;
  if (phrase.size() > words.size()) return false;
  for (std::size_t i = 0; i + phrase.size() <= words.size(); ++i) {
    if (std::equal(phrase.begin(), phrase.end(), words.begin() + static_cast<std::ptrdiff_t>(i))) return true;
  }
  return false;
}

// The engine's own relevance score of one document.
double Relevance(const std::vector<std::uint32_t>& words, const std::vector<Term>& terms, double bm) {
  // `bm` is the retrieval score as a share of the best one. Without terms it is all there is to go
  // by.
  const std::size_t nt = terms.size();
  if (nt == 0) return 0.5 * bm;
  struct HitAt {
    std::size_t pos;
    std::size_t term;
    double q;
  };
  // Filled by position and then by term. The chain and the window below both rely on that order,
  // and one word may appear here for several terms.
  std::vector<HitAt> hits;
  std::vector<double> best(nt, 0);
  std::vector<char> found(nt, 0);
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (std::size_t j = 0; j < nt; ++j) {
      const double q = terms[j].Quality(words[i]);
      if (q < 0) continue;
      hits.push_back({i, j, q});
      best[j] = found[j] ? std::max(best[j], q) : q;
      found[j] = 1;
    }
  }
  double num = 0;
  double den = 0;
  std::size_t with_hit = 0;
  for (std::size_t j = 0; j < nt; ++j) {
    num += terms[j].weight * best[j];
    den += terms[j].weight;
    with_hit += found[j];
  }
  // The share of the total weight that was found, scaled by quality: with weights 4 and 1 and only
  // the first found, at 0.9, it is 3.6 / 5 = 0.72.
  const double coverage = num / (den != 0 ? den : 1);
  const double all = with_hit == nt ? 1 : 0;

  // Longest chain of hits at consecutive positions for consecutive terms.
  std::vector<std::size_t> run_prev(nt, 0), run_cur(nt, 0);
  std::vector<double> q_prev(nt, 0), q_cur(nt, 0);
  std::size_t best_len = 0;
  double best_q = 0;
  std::size_t best_start = 0;
  std::size_t h = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Cleared at each position, also where nothing hits, so a word in between breaks the chain.
    std::fill(run_cur.begin(), run_cur.end(), 0);
    std::fill(q_cur.begin(), q_cur.end(), 0);
    for (; h < hits.size() && hits[h].pos == i; ++h) {
      const std::size_t j = hits[h].term;
      // A hit extends the chain if the previous term ended one at the previous position. With
      // terms 0 and 1 hit at positions 4 and 5, the run at 5 has length 2 and starts at 5 + 1 - 2
      // = 4.
      const bool chained = j > 0 && run_prev[j - 1] > 0;
      run_cur[j] = chained ? run_prev[j - 1] + 1 : 1;
      q_cur[j] = (chained ? q_prev[j - 1] : 0) + hits[h].q;
      // Strictly longer, so among chains of equal length the earliest stays, and with it the
      // chance of the bonus for starting at the first word.
      if (run_cur[j] > best_len) {
        best_len = run_cur[j];
        best_q = q_cur[j];
        best_start = i + 1 - run_cur[j];
      }
    }
    std::swap(run_prev, run_cur);
    std::swap(q_prev, q_cur);
  }
  // The chain's share of the terms times its mean quality: two of three terms at 1 and 0.8 give
  // 2/3 × 0.9 = 0.6.
  const double phrase = best_len ? (static_cast<double>(best_len) / nt) * (best_q / best_len) : 0;
  const double start = best_len && best_start == 0 ? 1 : 0;

  // Smallest window holding a hit of every term that has one.
  double proximity = 0;
  if (with_hit > 0) {
    std::vector<std::size_t> inside(nt, 0);
    std::size_t covered = 0;
    std::size_t window = SIZE_MAX;
    std::size_t lo = 0;
    for (std::size_t hi = 0; hi < hits.size(); ++hi) {
      if (inside[hits[hi].term]++ == 0) ++covered;
      // Shrinks from the left while all found terms are still inside. With term A at 2 and 5 and
      // term B at 6, the window is first 5 wide and then 2, which makes the proximity 2 / 2 = 1.
      while (covered == with_hit) {
        window = std::min(window, hits[hi].pos - hits[lo].pos + 1);
        if (--inside[hits[lo].term] == 0) --covered;
        ++lo;
      }
    }
    proximity = static_cast<double>(with_hit) / static_cast<double>(window);
  }
  // The phrase weighs most, and closeness counts only when every term was found. A text that is
  // exactly the query's distinct words in order, and the best retrieval hit, reaches 3 + 1.5 + 2 +
  // 1 + 0.5 + 0.25 = 8.25.
  return 3 * phrase + 1.5 * all + 2 * coverage + 1 * proximity * all + 0.5 * bm + 0.25 * start;
}

// Ranks a corpus for the query words and phrases.
Ranking Rank(Corpus& corpus, const std::vector<std::string>& words, const std::vector<std::vector<std::string>>& phrases,
             bool typing, const std::function<bool(std::uint32_t)>& scope, bool relevance) {
  Ranking r;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Only the final word, and only while typing, may be completed.
    r.terms.push_back(corpus.Resolve(words[i], typing && i + 1 == words.size(), false));
  }
  std::vector<std::vector<std::uint32_t>> phrase_ids;
  for (const auto& phrase : phrases) {
    std::vector<std::uint32_t> ids;
    for (const std::string& w : phrase) {
      // Phrase words become terms as well, without expansions or misspellings, so they take part
      // in retrieval, scoring and marking.
      r.terms.push_back(corpus.Resolve(w, false, true));
      // An unknown word stays in as kNoWord. Leaving it out would let the phrase match on its
      // other words alone.
      ids.push_back(corpus.WordId(w));
    }
    phrase_ids.push_back(std::move(ids));
  }
  std::function<bool(std::uint32_t)> keep;
  // With nothing to filter by, `keep` stays empty. It refers to locals of this function, so it
  // must not be stored beyond it.
  if (scope || !phrase_ids.empty()) {
    keep = [&](std::uint32_t doc) {
      // The scope goes first, because checking a phrase means splitting the document into words.
      if (scope && !scope(doc)) return false;
      if (phrase_ids.empty()) return true;
      const auto doc_words = corpus.DocWords(doc);
      return std::all_of(phrase_ids.begin(), phrase_ids.end(),
                         [&](const auto& p) { return HasPhrase(doc_words, p); });
    };
  }

  if (!relevance) {
    // Top tier: every term, stop words included, in a strong form.
    bool tier_possible = std::none_of(r.terms.begin(), r.terms.end(), [](const Term& t) { return t.forms.empty(); });
    std::vector<InvertedIndex::Hit> hits;
    // A word with no form at all cannot be matched strongly, so the search goes straight to the
    // wider retrieval below.
    if (tier_possible) {
      std::vector<Term> strong;
      for (const Term& t : r.terms) {
        Term s = t;
        // The word being typed keeps all its forms, completions included; the others are cut down
        // to the strong ones.
        if (!t.last) {
          Term only;
          only.w = t.w;
          only.last = t.last;
          only.stop = t.stop;
          only.weight = t.weight;
          for (const auto& [word, q] : t.forms) {
            if (q < kStrong) continue;
            only.form_at.emplace(word, only.forms.size());
            only.forms.emplace_back(word, q);
          }
          // A term with no strong form, such as a misspelt word, stays as it was resolved;
          // emptied, it would drop out of the retrieval.
          if (!only.forms.empty()) {
            for (const auto& [stem, q] : t.stems) {
              if (q >= kStrong) only.stems.emplace_back(stem, q);
            }
            s = std::move(only);
          }
        }
        strong.push_back(std::move(s));
      }
      hits = corpus.Retrieve(strong, keep, false);
      const bool any_content = std::any_of(strong.begin(), strong.end(),
                                           [](const Term& t) { return !t.stems.empty() && !t.stop; });
      // Retrieve leaves out stop words when there are other terms, so they are checked here
      // against the words of each hit. If all the terms are stop words, Retrieve has already
      // required them.
      if (any_content) {
        std::vector<const Term*> stops;
        for (const Term& t : strong) {
          if (t.stop) stops.push_back(&t);
        }
        if (!stops.empty()) {
          std::erase_if(hits, [&](const InvertedIndex::Hit& hit) {
            const auto doc_words = corpus.DocWords(hit.doc);
            return !std::all_of(stops.begin(), stops.end(), [&](const Term* t) {
              return std::any_of(doc_words.begin(), doc_words.end(), [&](std::uint32_t w) { return t->Quality(w) >= 0; });
            });
          });
        }
      }
    }
    // Nothing in the top tier: try again with the weaker forms too, and with any of the terms if
    // no document has all of them.
    if (hits.empty()) hits = corpus.Retrieve(r.terms, keep, true);
    // Starts just above zero so that the division below is defined when all scores are 0.
    double top = 1e-9;
    for (const auto& h : hits) top = std::max(top, h.score);
    for (auto& h : hits) h.score /= top;
    // Without relevance the hits come in document order, which for verses is the order of the
    // text; the score tells strength but does not rank.
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.doc < b.doc; });
    r.hits = std::move(hits);
    return r;
  }

  auto hits = corpus.Retrieve(r.terms, keep, true);
  const std::size_t head = std::min(hits.size(), kRescore);
  // Reads the first hit as the best one, so this depends on the order in which Query returns its
  // hits; 1 stands in for a zero score.
  const double best = hits.empty() || hits[0].score == 0 ? 1 : hits[0].score;
  for (std::size_t i = 0; i < head; ++i) {
    hits[i].score = Relevance(corpus.DocWords(hits[i].doc), r.terms, hits[i].score / best);
  }
  // Zero marks the hits that were not rescored. The sort covers the head alone, so they remain
  // behind it in retrieval order.
  for (std::size_t i = head; i < hits.size(); ++i) hits[i].score = 0;
  std::sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(head), [](const auto& a, const auto& b) {
    return a.score != b.score ? a.score > b.score : a.doc < b.doc;
  });
  r.hits = std::move(hits);
  return r;
}

// [start, end) offsets of the words of `text` that are a form of any term.
Marks MarksIn(const Corpus& corpus, std::string_view text, const std::vector<Term>& terms) {
  // The text need not be a document of the corpus: RankNotes passes single fields of a note. Words
  // outside the vocabulary get no mark.
  Marks marks;
  ForEachToken(text, [&](const std::string& w, std::size_t s, std::size_t e, std::string_view) {
    const std::uint32_t id = corpus.WordId(w);
    if (id == kNoWord) return;
    if (std::any_of(terms.begin(), terms.end(), [&](const Term& t) { return t.Quality(id) >= 0; })) {
      marks.emplace_back(s, e);
    }
  });
  return marks;
}

// Gives an empty string both for a missing field and for one that is not a string, so callers
// cannot tell these from an empty value.
std::string StringField(const json& item, const char* name) {
  auto it = item.find(name);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

struct Engine::Bible {
  struct Doc {
    // An index into `table.books()`, not the book's id.
    std::uint32_t book;
    int chapter;
    int verse;
  };

  explicit Bible(std::vector<BookInfo> infos) : table(std::move(infos)) {}

  std::string translation;
  BookTable table;
  // The position here is the document number in `corpus`; the two are filled in step and must stay
  // so.
  std::vector<Doc> docs;
  // "john.3.16" → its document. Where a verse number occurs twice in a chapter, the first one
  // holds the key.
  std::unordered_map<std::string, std::uint32_t> verse_key;
  // "john.3" → the first document of the chapter, from which ListPassage walks on.
  std::unordered_map<std::string, std::uint32_t> chapter_key;
  std::unique_ptr<Corpus> corpus;

  std::string Key(const Doc& d) const {
    return table.books()[d.book].id + "." + std::to_string(d.chapter) + "." + std::to_string(d.verse);
  }
};

// Document i of this corpus is entry i of `note_items_`.
struct Engine::Notes {
  std::unique_ptr<Corpus> corpus;
};

// Defined here, where Bible and Notes are complete types, as a std::unique_ptr needs to destroy
// them.
Engine::Engine() = default;
Engine::~Engine() = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;

namespace {

[[noreturn]] void RefuseBooks() { throw std::invalid_argument("The books to index are not in the expected form."); }

// A book's table row (its chapters are counted elsewhere).
BookInfo InfoFromJson(const json& b) {
  if (!b.is_object()) RefuseBooks();
  BookInfo info;
  info.id = StringField(b, "id");
  info.name = StringField(b, "name");
  if (auto a = b.find("aliases"); a != b.end() && a->is_array()) {
    for (const json& alias : *a) {
      if (alias.is_string()) info.aliases.push_back(alias.get<std::string>());
    }
  }
  return info;
}

}  // namespace

// The outer shape is strict and the inner one lenient: a wrong book or chapter list throws, while
// an item without an integer "v" is passed over.
std::vector<LoadedBook> BooksFromJson(const json& books) {
  if (!books.is_array()) RefuseBooks();
  std::vector<LoadedBook> out;
  for (const json& b : books) {
    LoadedBook book;
    book.info = InfoFromJson(b);
    auto chapters = b.find("chapters");
    if (chapters == b.end() || !chapters->is_array()) RefuseBooks();
    for (const json& chapter : *chapters) {
      if (!chapter.is_array()) RefuseBooks();
      std::vector<VerseItem> verses;
      for (const json& item : chapter) {
        if (!item.is_object()) continue;
        auto v = item.find("v");
        if (v == item.end() || !v->is_number_integer()) continue;
        verses.push_back({v->get<int>(), StringField(item, "html")});
      }
      // An empty chapter is added as well, since a chapter's number is its place in this list.
      book.chapters.push_back(std::move(verses));
    }
    book.info.chapters = static_cast<int>(book.chapters.size());
    out.push_back(std::move(book));
  }
  return out;
}

// `shape` gives for each book its chapter count, for each chapter its verse count, and for each
// verse its number and its length in UTF-16 units; `text` is all verses run together. One chapter
// with the verses "Hi" and "Yes" is 1, 2, 1, 2, 2, 3 with "HiYes".
std::vector<LoadedBook> BooksFromPacked(const json& table, std::span<const std::int32_t> shape,
                                        std::string_view text) {
  if (!table.is_array()) RefuseBooks();
  std::size_t at = 0;
  auto next = [&]() -> std::int32_t {
    if (at == shape.size()) RefuseBooks();
    return shape[at++];
  };
  auto count = [&]() -> std::size_t {
    const std::int32_t n = next();
    // Checked before the cast, which would turn a negative count into a huge one.
    if (n < 0) RefuseBooks();
    return static_cast<std::size_t>(n);
  };
  std::size_t offset = 0;
  std::vector<LoadedBook> out;
  for (const json& b : table) {
    LoadedBook book;
    book.info = InfoFromJson(b);
    const std::size_t chapters = count();
    for (std::size_t c = 0; c < chapters; ++c) {
      std::vector<VerseItem> verses;
      const std::size_t n = count();
      for (std::size_t v = 0; v < n; ++v) {
        const int number = next();
        const std::size_t from = offset;
        // A character that would end past the length (half a surrogate
        // pair) does not fit.
        for (std::size_t units = count(); units > 0;) {
          if (offset == text.size()) RefuseBooks();
          std::size_t bytes = 1;
          std::size_t u = 1;
          // ASCII is one byte and one unit and needs no decoding. Beyond it the two differ: "é" is
          // two bytes but one unit.
          if (static_cast<unsigned char>(text[offset]) >= 0x80) {
            const Decoded d = DecodeAt(text, offset);
            bytes = d.bytes;
            u = Utf16Units(d.cp);
          }
          if (u > units) RefuseBooks();
          units -= u;
          offset += bytes;
        }
        verses.push_back({number, std::string(text.substr(from, offset - from))});
      }
      book.chapters.push_back(std::move(verses));
    }
    book.info.chapters = static_cast<int>(book.chapters.size());
    out.push_back(std::move(book));
  }
  // Both inputs must be used up exactly; a remainder means that shape and text do not belong
  // together.
  if (at != shape.size() || offset != text.size()) RefuseBooks();
  return out;
}

LoadedBook LoadedFromBook(const BookEntry& entry, const Book& book) {
  LoadedBook out;
  out.info = {entry.id, entry.name, entry.aliases, static_cast<int>(book.chapters.size())};
  for (const auto& chapter : book.chapters) {
    std::vector<VerseItem> verses;
    for (const Item& item : chapter) {
      // Items other than verses are dropped, and the chapter keeps its place even if it ends up
      // empty.
      if (const Verse* v = std::get_if<Verse>(&item)) verses.push_back({v->number, v->html});
    }
    out.chapters.push_back(std::move(verses));
  }
  return out;
}

SearchOptions OptionsFromJson(const json& options) {
  SearchOptions o;
  if (!options.is_object()) return o;
  auto number = [&](const char* name, int fallback) {
    auto it = options.find(name);
    if (it == options.end() || !it->is_number()) return fallback;
    const double v = it->get<double>();
    // Written this way round so that NaN gives 0 as well as negative numbers do.
    if (!(v >= 0)) return 0;
    // The cap keeps the cast within the range of int; fractions are cut off, so 2.7 becomes 2.
    return v > 1e9 ? 1000000000 : static_cast<int>(v);
  };
  o.limit = number("limit", o.limit);
  o.offset = number("offset", o.offset);
  auto sort = options.find("sort");
  o.relevance = sort != options.end() && sort->is_string() && sort->get<std::string>() == "relevance";
  return o;
}

bool Engine::Index(std::string_view translation_id, std::vector<LoadedBook> books,
                   std::optional<std::string_view> saved) {
  std::vector<BookInfo> infos;
  for (const LoadedBook& b : books) infos.push_back(b.info);
  auto bible = std::make_unique<Bible>(std::move(infos));
  bible->translation = std::string(translation_id);
  std::vector<std::string> texts;
  for (std::uint32_t b = 0; b < books.size(); ++b) {
    for (std::size_t c = 0; c < books[b].chapters.size(); ++c) {
      const int chapter = static_cast<int>(c + 1);
      for (const VerseItem& item : books[b].chapters[c]) {
        // The number is taken before the push, so it matches the place of this verse in both
        // `docs` and `texts`.
        const auto doc = static_cast<std::uint32_t>(bible->docs.size());
        bible->docs.push_back({b, chapter, item.verse});
        bible->verse_key.try_emplace(bible->Key(bible->docs.back()), doc);
        bible->chapter_key.try_emplace(books[b].info.id + "." + std::to_string(chapter), doc);
        texts.push_back(PlainText(item.html));
      }
    }
  }
  bool used = false;
  if (saved) {
    // A saved index that does not fit (any shape, any damage) only costs a
    // build.
    const json parsed = json::parse(saved->begin(), saved->end(), nullptr, false);
    // Works on a copy of the texts, because a failed Load still leaves them needed for the build
    // below. Damaged text parses to a discarded value, which Load refuses as not an object.
    auto attempt = std::make_unique<Corpus>(texts);
    if (attempt->Load(parsed)) {
      bible->corpus = std::move(attempt);
      used = true;
    }
  }
  if (!used) {
    bible->corpus = std::make_unique<Corpus>(std::move(texts));
    bible->corpus->Build();
  }
  // Replaced only once the new corpus is ready, so an exception before this point leaves the
  // former translation in use.
  bible_ = std::move(bible);
  if (notes_) IndexNotes(note_items_);
  return used;
}

void Engine::IndexNotes(const json& items) {
  if (!items.is_array()) throw std::invalid_argument("The notes to index are not in the expected form.");
  std::vector<std::string> texts;
  json kept = json::array();
  for (const json& item : items) {
    // Skipped before anything is pushed, so `texts` and `kept` keep matching positions.
    if (!item.is_object()) continue;
    std::string text;
    // The fields are joined into one document, so a query can find one word in the quote and
    // another in the body. A note with none of them is still indexed, as empty text, to hold its
    // place.
    for (const char* field : {"storyName", "quote", "body"}) {
      const std::string value = StringField(item, field);
      if (value.empty()) continue;
      if (!text.empty()) text += '\n';
      text += value;
    }
    texts.push_back(std::move(text));
    kept.push_back(item);
  }
  auto notes = std::make_unique<Notes>();
  notes->corpus = std::make_unique<Corpus>(std::move(texts));
  notes->corpus->Build();
  notes_ = std::move(notes);
  // Set last because Index passes `note_items_` itself as `items`, which must not change while the
  // loop reads it.
  note_items_ = std::move(kept);
}

std::optional<std::string> Engine::Snapshot() const {
  // The text is what Index accepts as `saved` for the same books; before the first Index there is
  // none.
  if (!bible_) return std::nullopt;
  return bible_->corpus->Save().dump();
}

json Engine::Stats() const {
  if (!bible_) return {{"docs", 0}, {"terms", 0}, {"words", 0}};
  return {{"docs", bible_->corpus->docs()}, {"terms", bible_->corpus->terms()}, {"words", bible_->corpus->words()}};
}

// The query taken apart, step by step.
struct Engine::Query {
  std::vector<std::vector<std::string>> phrases;  // the spans between pairs of straight double quotes
  std::string rest;                               // the text outside them, trimmed
  bool typing = false;                            // no phrase, and the last word may still be growing
  std::optional<Reference> reference;
  int scope = -1;                    // the book the words are searched in, or -1 for every book
  std::vector<std::string> words;    // the words to search for
  std::vector<std::string> unscoped;  // the words before a book name at an edge became the scope
};

namespace {

// Phrases: spans between pairs of straight double quotation marks; an
// unpaired mark counts as a space.
void SplitPhrases(std::string_view query, std::vector<std::vector<std::string>>& phrases, std::string& rest) {
  std::vector<std::size_t> quotes;
  for (std::size_t i = 0; i < query.size(); ++i) {
    if (query[i] == '"') quotes.push_back(i);
  }
  std::string remainder;
  std::size_t at = 0;
  // Takes the marks two by two. For love "of god" and "x the phrase is "of god", and the words
  // love, and, x are left, the third mark having become a space.
  for (std::size_t k = 0; k + 1 < quotes.size(); k += 2) {
    remainder.append(query.substr(at, quotes[k] - at));
    // Keeps the words on either side of a phrase from running together.
    remainder += ' ';
    auto words = Words(query.substr(quotes[k] + 1, quotes[k + 1] - quotes[k] - 1));
    if (!words.empty()) phrases.push_back(std::move(words));
    at = quotes[k + 1] + 1;
  }
  for (std::size_t i = at; i < query.size(); ++i) remainder += query[i] == '"' ? ' ' : query[i];
  rest = Trim(remainder);
}

// The first `limit` from `offset` of `total` results, as [from, to).
std::pair<std::size_t, std::size_t> Page(std::size_t total, const SearchOptions& options) {
  // An offset past the end gives an empty page: of 25 results, offset 20 and limit 10 give [20,
  // 25), and offset 30 gives [25, 25).
  const std::size_t from = std::min<std::size_t>(options.offset, total);
  const std::size_t to = std::min<std::size_t>(from + static_cast<std::size_t>(options.limit), total);
  return {from, to};
}

}  // namespace

SearchResult Engine::Search(std::string_view query, const SearchOptions& options) {
  SearchResult result;
  if (!bible_) return result;
  Query q;
  SplitPhrases(query, q.phrases, q.rest);
  // Looks at the query as typed, since `rest` has lost its closing space, and that space is the
  // sign that the last word is finished.
  q.typing = !query.empty() && !EndsWithSpace(query) && q.phrases.empty();
  FindReference(q);
  if (q.reference) {
    result.reference = q.reference;
    // A bare reference lists its passage and ends the search here, without notes.
    if (q.words.empty() && q.phrases.empty()) {
      ListPassage(*q.reference, options, result);
      return result;
    }
  }
  // The order counts: scoping sets `unscoped`, RankVerses may put those words back, and RankNotes
  // then searches with the words RankVerses settled on.
  ScopeByBookName(q);
  RankVerses(q, options, result);
  RankNotes(q, options.relevance, result);
  return result;
}

// A whole reference ("jn 3:16"), or a leading one that scopes the words
// after it ("john 3 love"). A verse the chapter lacks means the chapter.
void Engine::FindReference(Query& q) const {
  const Bible& bible = *bible_;
  const auto& books = bible.table.books();
  std::string text = q.rest;
  auto whole = ParseReference(q.rest, bible.table);
  if (whole && !HasDigit(q.rest) && bible.table.FindBook(q.rest) < 0) {
    // An ordinary word near a book name ("number", "judged") stays a word.
    const auto rest_words = Words(q.rest);
    // The words are joined without spaces and looked up as one; if the translation has that in
    // lower case, the guess at a book is given up.
    if (bible.corpus->IsLower(Join(rest_words, 0, rest_words.size(), ""))) whole.reset();
  }
  if (whole) {
    q.reference = whole;
    // With a digit the text was all reference. Without one, a bare book name also stays as words,
    // so the search runs beside the reference.
    if (HasDigit(q.rest)) text.clear();
  } else if (auto split = SplitReference(q.rest, bible.table); split.reference) {
    q.reference = split.reference;
    for (std::size_t b = 0; b < books.size(); ++b) {
      if (books[b].id == split.reference->book_id) q.scope = static_cast<int>(b);
    }
    text = split.rest;
  }
  q.words = Words(text);
  // Also a precondition for ListPassage, which looks the verse up with at() and would throw on a
  // missing one.
  if (q.reference && q.reference->verse &&
      !bible.verse_key.contains(q.reference->book_id + "." + std::to_string(q.reference->chapter) + "." +
                                std::to_string(*q.reference->verse))) {
    q.reference->verse.reset();
    q.reference->end_verse.reset();
  }
}

// The verses of a reference with no words: the verse or range, else the
// whole chapter.
void Engine::ListPassage(const Reference& reference, const SearchOptions& options, SearchResult& result) const {
  const Bible& bible = *bible_;
  std::vector<std::uint32_t> found;
  auto first = bible.chapter_key.find(reference.book_id + "." + std::to_string(reference.chapter));
  if (first != bible.chapter_key.end()) {
    std::uint32_t doc = first->second;
    if (reference.verse) {
      doc = bible.verse_key.at(reference.book_id + "." + std::to_string(reference.chapter) + "." +
                               std::to_string(*reference.verse));
    }
    const Bible::Doc start = bible.docs[doc];
    // A single verse ends at itself, a range at its end, and a whole chapter at the end of its
    // documents.
    const int end = reference.verse ? reference.end_verse.value_or(*reference.verse) : INT32_MAX;
    for (; doc < bible.docs.size(); ++doc) {
      const Bible::Doc& d = bible.docs[doc];
      // Relies on a chapter's documents standing together with rising verse numbers. For verses 16
      // to 18 the walk begins at 16 and stops at the first number above 18.
      if (d.book != start.book || d.chapter != start.chapter || d.verse > end) break;
      found.push_back(doc);
    }
  }
  result.total = found.size();
  const auto [from, to] = Page(found.size(), options);
  for (std::size_t i = from; i < to; ++i) result.results.push_back(VerseAt(found[i]));
}

// A book named at either edge of the words ("love in john", "in mark
// love") becomes the scope, unless it is an ordinary word there.
void Engine::ScopeByBookName(Query& q) const {
  const Bible& bible = *bible_;
  const auto& books = bible.table.books();
  std::vector<std::string>& words = q.words;
  // Saved before any word is removed, so RankVerses can fall back to the full list.
  q.unscoped = words;
  if (q.scope >= 0 || words.size() <= 1) return;
  const std::size_t w = words.size();
  auto names = [&](std::size_t from, std::size_t n, bool explicit_in) {
    const int b = bible.table.FindBook(Join(words, from, from + n, " "));
    if (b < 0) return -1;
    // A single word that the translation also has in lower case counts as a book only after "in",
    // and only if it is the book's id or full name. So "mark" at the edge of a query is a word
    // unless "in" stands before it.
    if (n == 1 && bible.corpus->IsLower(words[from])) {
      const std::string lowered = ToLower(books[b].name);
      if (!explicit_in || (words[from] != books[b].id && words[from] != lowered)) return -1;
    }
    return b;
  };
  // Longer names go first, up to three words, so a name of two words is not cut to one; w - 1
  // leaves at least one word to search for.
  for (std::size_t n = std::min<std::size_t>(3, w - 1); n >= 1; --n) {
    // "in" counts only if another word stands before it. For "love in john" with n = 1, the erase
    // below starts at 3 - 1 - 1 = 1 and leaves "love".
    const bool tail_explicit = w > n + 1 && words[w - n - 1] == "in";
    if (int b = names(w - n, n, tail_explicit); b >= 0) {
      q.scope = b;
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(w - n - (tail_explicit ? 1 : 0)), words.end());
      return;
    }
    const bool head_explicit = words[0] == "in" && w > n + 1;
    const std::size_t from = head_explicit ? 1 : 0;
    if (int b = names(from, n, head_explicit); b >= 0) {
      q.scope = b;
      // Removes the name and the "in" before it: "in mark love" with n = 1 has `from` 1, so two
      // words go and "love" is left.
      words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(from + n));
      return;
    }
  }
}

// The verses ranked, in the scope when it finds anything there (else
// everywhere, with every word), and the page asked for with its marks.
void Engine::RankVerses(Query& q, const SearchOptions& options, SearchResult& result) {
  Bible& bible = *bible_;
  Corpus& corpus = *bible.corpus;
  Ranking ranking;
  if (q.scope >= 0) {
    const auto book = static_cast<std::uint32_t>(q.scope);
    ranking = Rank(corpus, q.words, q.phrases, q.typing, [&](std::uint32_t doc) { return bible.docs[doc].book == book; },
                   options.relevance);
    if (!ranking.hits.empty()) {
      // Reported only when the scope found something, so a result without a scope was searched
      // across all books.
      result.scope = bible.table.books()[book].id;
    } else {
      // The book name may have been meant as a word, so it goes back among the words for the
      // search without a scope.
      q.words = q.unscoped;
      ranking = Rank(corpus, q.words, q.phrases, q.typing, nullptr, options.relevance);
    }
  } else {
    ranking = Rank(corpus, q.words, q.phrases, q.typing, nullptr, options.relevance);
  }
  result.total = ranking.hits.size();
  const auto [from, to] = Page(ranking.hits.size(), options);
  for (std::size_t i = from; i < to; ++i) {
    VerseResult v = VerseAt(ranking.hits[i].doc);
    // Marks are worked out for the page shown and not for all hits, as each text has to be split
    // into words again.
    v.marks = MarksIn(corpus, v.text, ranking.terms);
    v.score = ranking.hits[i].score;
    result.results.push_back(std::move(v));
  }
}

// The reader's notes that the same words find, in canonical order of
// their verses (notes on no verse last) or by relevance.
void Engine::RankNotes(const Query& q, bool relevance, SearchResult& result) {
  // Without words or phrases there is nothing to look for in the notes.
  if (!notes_ || (q.words.empty() && q.phrases.empty())) return;
  Corpus& notes = *notes_->corpus;
  Ranking ranking = Rank(notes, q.words, q.phrases, q.typing, nullptr, relevance);
  std::vector<InvertedIndex::Hit> order = ranking.hits;
  if (!relevance) {
    auto position = [&](const InvertedIndex::Hit& h) -> std::uint64_t {
      auto it = bible_->verse_key.find(StringField(note_items_[h.doc], "ref"));
      // A note with no ref, or with one this translation lacks, gets the largest position and so
      // goes last.
      return it == bible_->verse_key.end() ? UINT64_MAX : it->second;
    };
    // Stable, so notes on the same verse stay in the order in which Rank returned them.
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) { return position(a) < position(b); });
  }
  for (std::size_t i = 0; i < order.size() && i < kNotesShown; ++i) {
    const json& item = note_items_[order[i].doc];
    // Marked field by field, because offsets into the joined text of the index would not fit the
    // separate fields.
    result.notes.push_back({item, MarksIn(notes, StringField(item, "storyName"), ranking.terms),
                            MarksIn(notes, StringField(item, "quote"), ranking.terms),
                            MarksIn(notes, StringField(item, "body"), ranking.terms), order[i].score});
  }
}

// Leaves marks and score empty. RankVerses fills them in; ListPassage returns the verses as they
// are, having no words to mark.
VerseResult Engine::VerseAt(std::uint32_t doc) const {
  const Bible& bible = *bible_;
  const Bible::Doc& d = bible.docs[doc];
  const BookInfo& book = bible.table.books()[d.book];
  return {bible.Key(d), book.id, book.name, d.chapter, d.verse, std::string(bible.corpus->text(doc)), {}, std::nullopt};
}

}  // namespace tovanel::search
