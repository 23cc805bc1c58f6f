#ifndef TOVANEL_TOOLS_DATABUILD_MODEL_H_
#define TOVANEL_TOOLS_DATABUILD_MODEL_H_

#include <stdexcept>
#include <string>
#include <vector>

namespace tovanel::databuild {

// A source that breaks an invariant of the data files. The message names
// the source file and the place in it ("kjv.conf: Gen.1.4: ...").
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One Strong's tag: [start, end) in UTF-16 units of the verse's plain text.
struct Tag {
  int start = 0;
  int end = 0;
  std::string code;  // "H7225", "G3056": no leading zeros, no suffix letter
};

// One verse as it is written to a book file. `html` holds only the closed
// set of inline elements; its footnote markers number `fn` in order.
struct Verse {
  int number = 0;
  std::string html;
  bool paragraph = false;
  std::vector<std::string> footnotes;
  std::vector<Tag> tags;  // kept apart: they go to the word-tag files
};

// An item of a chapter, in reading order.
struct Item {
  enum class Kind { kVerse, kHeading, kBookTitle, kDescriptiveTitle, kColophon };
  Kind kind = Kind::kVerse;
  Verse verse;       // kVerse
  std::string text;  // the other kinds: plain text
};

using Chapter = std::vector<Item>;

// One book of one translation. Invariant once built: chapters are
// numbered 1..n, verse numbers rise within each chapter.
struct Book {
  std::string id;
  std::vector<Chapter> chapters;
};

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_MODEL_H_
