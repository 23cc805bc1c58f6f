#ifndef TOVANEL_SEARCH_INVERTED_INDEX_H_
#define TOVANEL_SEARCH_INVERTED_INDEX_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An inverted index over numbered terms (the engine's stems) that scores
// with BM25+ (k = 1.2, b = 0.7, d = 0.5). A document's length L is its
// number of distinct terms.
//
// Invariant: each term's postings are in ascending document order with a
// term frequency of at least 1, and a document appears once per term.
namespace tovanel::search {

class InvertedIndex {
 public:
  // One scored document.
  struct Hit {
    std::uint32_t doc;
    double score;
  };
  // One group of a query: an OR over terms, each with its boost.
  using Group = std::vector<std::pair<std::uint32_t, double>>;

  InvertedIndex() = default;

  // Builds the index of `docs` documents from each document's terms (in any
  // order, repeats counted); `terms` is the number of distinct term ids.
  static InvertedIndex Build(std::size_t terms, const std::vector<std::vector<std::uint32_t>>& docs);

  // Loads the form written by Serialize, for `docs` documents whose terms
  // have the document frequencies `df` (in term order). Answers nothing when
  // the text does not describe such an index.
  static std::optional<InvertedIndex> Load(std::string_view text, std::size_t docs,
                                           const std::vector<std::uint32_t>& df);

  // A compact text form: the postings of every term in term order, each
  // posting a varint of (document gap << 1 | tf > 1) followed by tf when it
  // is above 1, the bytes written in base64.
  std::string Serialize() const;

  // Scores the documents that every group (`all`) or any group matched:
  // the sum over groups and their terms held of boost × BM25+, times the
  // number of distinct query terms held. Documents for which `keep` answers
  // false are dropped. Sorted by descending score, then document.
  std::vector<Hit> Query(const std::vector<Group>& groups, bool all,
                         const std::function<bool(std::uint32_t)>& keep) const;

  // Whether `doc` holds `term`.
  bool Holds(std::uint32_t term, std::uint32_t doc) const;

  // Number of distinct terms that occur in some document.
  std::size_t terms() const;
  std::size_t docs() const { return norm_.size(); }

 private:
  struct Posting {
    std::uint32_t doc;
    std::uint32_t tf;
  };

  void Finish();

  std::vector<std::vector<Posting>> postings_;
  std::vector<double> norm_;  // per document: k × (1 − b + b × L / avgL)

  // Scratch for Query, sized to the documents.
  mutable std::vector<double> score_;
  mutable std::vector<std::uint32_t> groups_;
  mutable std::vector<std::uint32_t> distinct_;
  mutable std::vector<std::uint32_t> stamp_;
};

}  // namespace tovanel::search

#endif  // TOVANEL_SEARCH_INVERTED_INDEX_H_
