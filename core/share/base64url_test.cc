/*
 * Checks base64url both ways on short inputs covering each length remainder, then checks that
 * near-miss texts are refused.
 */
#include "share/base64url.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(Base64UrlTest, EncodesWithTheUrlAlphabetAndNoPadding) {
  struct Case {
    // The last input is four groups of 111110, value 62, so it encodes as four "-" characters.
    std::string bytes, text;
  } cases[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}, {"\xfb\xef\xbe", "----"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Base64UrlEncode(c.bytes), c.text);
    EXPECT_EQ(Base64UrlDecode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64UrlTest, RefusesWhatNoEncoderWrites) {
  for (const char* bad : {"Zg==", "Z", "Zm9v+", "Zm/v", "Zh", "Zm9 v"}) {
    EXPECT_EQ(Base64UrlDecode(bad), std::nullopt) << bad;
  }
  EXPECT_TRUE(IsBase64Url("AZaz09-_"));
  EXPECT_FALSE(IsBase64Url("a=b"));
}

}  // namespace
}  // namespace tovanel
