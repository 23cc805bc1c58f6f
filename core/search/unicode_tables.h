#ifndef TOVANEL_SEARCH_UNICODE_TABLES_H_
#define TOVANEL_SEARCH_UNICODE_TABLES_H_

#include <cstddef>
#include <cstdint>

// Tables generated at build time from the Unicode Character Database (see
// tools/unicode/unicode_tables_gen.cc). Every table is sorted by code point
// and its ranges do not overlap.
namespace tovanel::unicode_tables {

// Inclusive range of code points.
struct CodeRange {
  std::uint32_t lo;
  std::uint32_t hi;
};

// Full lower-case mapping of one character: one or two code points
// (`second` is 0 when there is one).
struct LowerEntry {
  std::uint32_t from;
  std::uint32_t first;
  std::uint32_t second;
};

extern const CodeRange kWordRanges[];
extern const std::size_t kWordRangesSize;
extern const CodeRange kCasedRanges[];
extern const std::size_t kCasedRangesSize;
extern const CodeRange kIgnorableRanges[];
extern const std::size_t kIgnorableRangesSize;
extern const LowerEntry kLowerMap[];
extern const std::size_t kLowerMapSize;

}  // namespace tovanel::unicode_tables

#endif  // TOVANEL_SEARCH_UNICODE_TABLES_H_
