#ifndef TOVANEL_SEARCH_UNICODE_H_
#define TOVANEL_SEARCH_UNICODE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tovanel::search {

// Character classes and case mapping from the Unicode Character Database,
// for the search's word pattern and its normalisation. Text is UTF-8; a
// malformed byte decodes as U+FFFD and takes one byte.

// One decoded character: its code point and the bytes it took.
struct Decoded {
  char32_t cp;
  std::size_t bytes;
};

// Decodes the character that starts at byte `i` of `s` (i < s.size()).
Decoded DecodeAt(std::string_view s, std::size_t i);

// Appends the UTF-8 form of `cp` to `out`.
void AppendUtf8(std::string& out, char32_t cp);

// UTF-16 code units that `cp` takes (1 or 2).
inline std::size_t Utf16Units(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

// Whether `cp` is a letter or a number (general category L or N).
bool IsWordChar(char32_t cp);

// Full Unicode lower-casing of `text`, as a browser's toLowerCase does it:
// the unconditional special mappings (U+0130 becomes "i" with a combining
// dot) and the final sigma, with no language-specific rules.
std::string ToLower(std::string_view text);

}  // namespace tovanel::search

#endif  // TOVANEL_SEARCH_UNICODE_H_
