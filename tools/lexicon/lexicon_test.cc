#include "lexicon/lexicon.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(GzipMaximum, WritesAFixedHeader) {
  std::string z = GzipMaximum("{}");
  ASSERT_GE(z.size(), 10u);
  EXPECT_EQ(static_cast<unsigned char>(z[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(z[1]), 0x8b);
}

}  // namespace
}  // namespace tovanel
