#include "text/utf16.h"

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

}  // namespace
}  // namespace tovanel
