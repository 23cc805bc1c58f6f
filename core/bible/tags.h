#ifndef TOVANEL_BIBLE_TAGS_H_
#define TOVANEL_BIBLE_TAGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bible/book.h"

namespace tovanel {

// One Strong's tag: the UTF-16 range [start, end) of a verse's plain text
// and the code ("H7225"). Invariants: start < end; the code is G or H and
// a decimal number without leading zeros.
struct WordTag {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string code;
};

// The tags of one verse, in the source's order.
struct VerseTags {
  int verse = 0;
  std::vector<WordTag> tags;
};

// A parsed tag file: one book's tags, chapter 1 first, each chapter's
// verses in rising order.
struct TagBook {
  std::string id;
  std::vector<std::vector<VerseTags>> chapters;
};

// Parses a (decompressed) tag file; throws BibleFormatError.
TagBook ParseTags(std::string_view json);

// Checks tags against the book they describe: same id, every tagged verse
// present, every range inside the verse's plain text. Throws
// BibleFormatError naming the verse.
void CheckTags(const TagBook& tags, const Book& book);

}  // namespace tovanel

#endif  // TOVANEL_BIBLE_TAGS_H_
