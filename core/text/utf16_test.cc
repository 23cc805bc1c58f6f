#include "text/utf16.h"

#include <string>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

struct Case {
  std::string_view text;
  std::size_t units;
};

TEST(Utf16Test, LengthCountsCodeUnits) {
  const Case cases[] = {
      {"", 0},
      {"In the beginning", 16},
      {"J\xC3\xA9sus", 5},                 // é is one unit
      {"\xE2\x80\x94", 1},                 // em dash, three bytes
      {"\xF0\x9F\x98\x80", 2},             // emoji: a surrogate pair
      {"a\xFF" "b", 3},                    // invalid byte counts as one
      {"\xE2\x80", 2},                     // truncated sequence
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16Length(c.text), c.units) << c.text;
  }
}

TEST(Utf16Test, OffsetMapsBackToBytes) {
  const std::string_view text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z
  EXPECT_EQ(Utf8OffsetOfUtf16(text, 0), 0u);
  EXPECT_EQ(Utf8OffsetOfUtf16(text, 1), 1u);
  EXPECT_EQ(Utf8OffsetOfUtf16(text, 2), 3u);
  EXPECT_EQ(Utf8OffsetOfUtf16(text, 3), 7u);  // inside the pair: after it
  EXPECT_EQ(Utf8OffsetOfUtf16(text, 4), 7u);
  EXPECT_EQ(Utf8OffsetOfUtf16(text, 5), 8u);
  EXPECT_EQ(Utf8OffsetOfUtf16(text, 99), 8u);
}

// Long ASCII runs are read a word at a time: wide characters at every
// place around a word's edge must still map as one character at a time.
TEST(Utf16Test, OffsetAcrossAsciiRuns) {
  for (std::size_t before = 0; before <= 17; ++before) {
    std::string text = std::string(before, 'a') + "\xC3\xA9" + std::string(9, 'b') + "\xF0\x9F\x98\x80" + "cdefghijk";
    std::size_t total = Utf16Length(text);
    for (std::size_t units = 0; units <= total + 1; ++units) {
      // The first character boundary that has `units` units before it.
      std::size_t expected = text.size();
      for (std::size_t b = 0; b <= text.size(); ++b) {
        bool boundary = b == text.size() || (static_cast<unsigned char>(text[b]) & 0xC0) != 0x80;
        if (boundary && Utf16Length(text.substr(0, b)) >= units) {
          expected = b;
          break;
        }
      }
      EXPECT_EQ(Utf8OffsetOfUtf16(text, units), expected) << before << " " << units;
    }
  }
}

}  // namespace
}  // namespace tovanel
