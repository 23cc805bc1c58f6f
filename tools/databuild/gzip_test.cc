#include "gzip.h"

#include "lexicon/lexicon.h"

#include <gtest/gtest.h>

namespace tovanel::databuild {
namespace {

TEST(Gzip, HeaderHasNoNameNoTimeAndMarksMaximumCompression) {
  const std::string gz = GzipMaximum("{\"id\":\"gen\"}");
  ASSERT_GE(gz.size(), 18u);
  const auto byte = [&](int i) { return static_cast<unsigned char>(gz[i]); };
  EXPECT_EQ(byte(0), 0x1f);
  EXPECT_EQ(byte(1), 0x8b);
  EXPECT_EQ(byte(2), 8) << "deflate";
  EXPECT_EQ(byte(3), 0) << "no name, comment, extra field or header CRC";
  for (int i = 4; i < 8; ++i) EXPECT_EQ(byte(i), 0) << "time stamp byte " << i;
  EXPECT_EQ(byte(8), 2) << "maximum compression";
  EXPECT_EQ(byte(9), 3) << "the same operating system byte on every machine";
}

TEST(Gzip, RoundTripsAndGivesTheSameBytesEveryTime) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "In the beginning God created the heaven and the earth. ";
  const std::string a = GzipMaximum(text);
  EXPECT_EQ(a, GzipMaximum(text));
  EXPECT_LT(a.size(), text.size() / 20);
  EXPECT_EQ(Gunzip(a), text);
}

TEST(Gzip, GunzipRefusesDamagedData) {
  std::string gz = GzipMaximum("some text that is long enough to compress");
  gz.resize(gz.size() / 2);
  EXPECT_THROW(Gunzip(gz), std::runtime_error);
  EXPECT_THROW(Gunzip("not gzip at all"), std::runtime_error);
}

}  // namespace
}  // namespace tovanel::databuild
