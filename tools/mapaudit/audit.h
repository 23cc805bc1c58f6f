#ifndef TOVANEL_TOOLS_MAPAUDIT_AUDIT_H_
#define TOVANEL_TOOLS_MAPAUDIT_AUDIT_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "bible/book.h"
#include "versification/numbering.h"

namespace tovanel::mapaudit {

// Checks a versification map against the texts themselves. A translation
// and the KJV render the same passages, so a verse and its true KJV verses
// share names, numbers and distinctive words; a wrong mapping shows as a
// neighbouring KJV verse that shares clearly more, or as nothing that
// shares enough.
//
// A fit is the weighted Dice overlap of two sets of words: each word
// normalised and stemmed as the search does, and names folded so that
// spellings such as Juda and Judah meet, weighs its inverse document
// frequency in the KJV, twice that when it is a name or a number. Words
// that only one of the two texts ever uses weigh nothing: they cannot tell
// passages apart. A fit lies between 0 (nothing shared) and 1.

// How sure a finding must be before it is reported. Tuned on the checked
// table: every decided row fits under these values.
struct Thresholds {
  // A neighbour fits clearly better when its fit exceeds the mapped one
  // by this factor and by `margin` besides.
  double factor = 1.6;
  double margin = 0.15;
  // Below this fit the mapped verses do not fit at all.
  double floor = 0.06;
  // A verse the map gives no KJV verse belongs to a neighbour only when
  // it fits the neighbour this well: a psalm's title or a Greek addition
  // shares a few words with any verse near it.
  double placed = 0.35;
};

// One verse's judgement. `mapped` are the KJV verses the map gives (none:
// the map says the verse has no KJV equivalent); `best` is the best
// candidate: the mapped verses themselves or a run of one to three KJV
// verses near them, across chapter boundaries within the book.
struct Judgement {
  enum class Verdict {
    kFits,            // the mapped verses fit, or nothing fits better
    kNeighbourFits,   // a neighbouring run fits clearly better
    kNothingFits,     // the mapped verses share too little, and so does every neighbour
  };
  Verdict verdict = Verdict::kFits;
  bool judged = false;  // false: the KJV has no verses to weigh it against
  std::vector<std::string> mapped;
  double mappedFit = 0;
  std::vector<std::string> best;
  double bestFit = 0;
};

// The verses of one text, by book, as the audit reads them.
struct Text {
  std::vector<Book> books;
};

class Audit {
 public:
  Audit(const Text& translation, const Text& kjv, Thresholds thresholds = {});

  // Judges the translation's verse `ref` mapped to the KJV verses
  // `mapped`. A verse mapped to none is judged against the KJV verses
  // `around` it (where its neighbours are mapped) and fits when none of
  // them fits clearly. Verses without words, and verses of a book the KJV
  // lacks, are not judged.
  Judgement Judge(const std::string& ref, const std::vector<std::string>& mapped,
                  const std::vector<std::string>& around = {}) const;

  // Judges every verse of the translation in reading order, mapped by
  // `numbering` (null: the KJV's own numbering), and answers each verse
  // with its judgement.
  std::vector<std::pair<std::string, Judgement>> JudgeAll(const Numbering* numbering) const;

  // The plain text of a verse of either text, empty when there is none.
  std::string TranslationText(const std::string& ref) const;
  std::string KjvText(const std::string& ref) const;

 private:
  struct Words {
    std::vector<int> ids;  // sorted, each once
    double weight = 0;
  };
  struct KjvBook {
    std::vector<std::string> refs;  // in order
    std::vector<Words> words;
    std::unordered_map<std::string, int> position;
  };

  double Fit(const Words& verse, const KjvBook& book, int first, int count) const;

  Thresholds thresholds_;
  std::vector<double> weights_;  // by word id
  std::unordered_map<std::string, KjvBook> kjv_;
  std::unordered_map<std::string, Words> translation_;  // ref -> words
  std::vector<std::string> order_;                      // the translation's refs in reading order
  std::unordered_map<std::string, std::string> translationText_;
  std::unordered_map<std::string, std::string> kjvText_;
};

}  // namespace tovanel::mapaudit

#endif  // TOVANEL_TOOLS_MAPAUDIT_AUDIT_H_
