#include "text/byte_scan.h"

#include <string>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// Every place a byte can stand in a word, and texts of every length around
// one and two words, checked against the standard library.
TEST(ByteScanTest, FindByteAgreesWithFind) {
  for (std::size_t size = 0; size <= 20; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      // High bytes and the byte just below and above '\n' must not match.
      std::string text(size, '\x0b');
      for (std::size_t i = 0; i < size; i += 3) text[i] = i % 2 ? '\t' : '\x8a';
      if (at < size) text[at] = '\n';
      for (std::size_t from = 0; from <= size; ++from) {
        EXPECT_EQ(FindByte(text, from, '\n'), text.find('\n', from)) << size << " " << at << " " << from;
      }
    }
  }
  EXPECT_EQ(FindByte("a b c d e f g h i", 0, ' '), 1u);
  EXPECT_EQ(FindByte("abcdefghijklmnop q", 3, ' '), 16u);
}

TEST(ByteScanTest, SameTextAgreesWithEquals) {
  const std::string key = "1700000000001/notes/00000001-0000-4000-8000-000000000001/create/v1";
  EXPECT_FALSE(SameText()(key, key.substr(0, key.size() - 1)));
  // Every length around the word size and its multiples, so that the
  // last word overlaps the one before it by each amount.
  for (std::size_t size = 0; size <= key.size(); ++size) {
    const std::string text = key.substr(0, size);
    EXPECT_TRUE(SameText()(text, std::string(text))) << size;
    for (std::size_t i = 0; i < size; ++i) {
      std::string other = text;
      other[i] ^= 1;
      EXPECT_FALSE(SameText()(text, other)) << "a difference at " << i << " of " << size;
    }
  }
}

}  // namespace
}  // namespace tovanel
