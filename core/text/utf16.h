#ifndef TOVANEL_TEXT_UTF16_H_
#define TOVANEL_TEXT_UTF16_H_

#include <cstddef>
#include <string_view>

namespace tovanel {

// Offsets into verse text (note anchors, Strong's tags, search marks) count
// UTF-16 code units, as the page's strings do. The core keeps text as UTF-8;
// these convert between the two counts.
//
// Malformed UTF-8 bytes count as one unit each (the page would show them as
// U+FFFD), so the functions never fail.

// Number of UTF-16 code units the UTF-8 text takes.
std::size_t Utf16Length(std::string_view utf8);

// Byte offset in `utf8` of the UTF-16 offset `units`, clamped to the text's
// end. An offset inside a surrogate pair lands after the whole character.
std::size_t Utf8OffsetOfUtf16(std::string_view utf8, std::size_t units);

}  // namespace tovanel

#endif  // TOVANEL_TEXT_UTF16_H_
