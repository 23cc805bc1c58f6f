/*
 * Checks Between by worked results, by long runs at either end, by random insertion and by
 * neighbours it must refuse. An absent Key stands for the open start or end.
 */
#include "state/order_key.h"

#include <random>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using Key = std::optional<std::string>;

TEST(OrderKeyTest, WorkedResults) {
  struct Case {
    Key a, b;
    std::string result;
  };
  const Case cases[] = {
      {{}, {}, "V"},       {"V", {}, "W"},      {"z", {}, "zV"},     {{}, "V", "U"},
      {{}, "1", "0V"},     {{}, "0V", "0U"},    {"A", "C", "B"},     {"A", "B", "AV"},
      {"U", "VA", "V"},    {"V", "VV", "VU"},   {"0V", "1", "0W"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Between(c.a, c.b), c.result) << c.a.value_or("null") << " " << c.b.value_or("null");
  }
}

TEST(OrderKeyTest, AppendingAndPrependingStep) {
  Key last;
  std::string appended;
  for (int i = 0; i < 32; ++i) {
    last = Between(last, std::nullopt);
    appended += *last + " ";
  }
  EXPECT_EQ(appended.substr(0, 4), "V W ");
  // "V" is digit 31 and "z" digit 61, so the thirty-first append reaches "z" and the next needs a
  // second digit.
  EXPECT_EQ(last, "zV") << "the thirty-second append";
  Key first = "V";
  // Thirty steps down from digit 31 reach digit 1. Below "1" a one-digit key could only be "0",
  // which is not allowed, so the next key is "0V".
  for (int i = 0; i < 30; ++i) first = Between(std::nullopt, first);
  EXPECT_EQ(first, "1");
  first = Between(std::nullopt, first);
  EXPECT_EQ(first, "0V");
  EXPECT_EQ(Between(std::nullopt, first), "0U");
}

TEST(OrderKeyTest, AlwaysStrictlyBetweenAndNeverEndingInZero) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(7);
  std::vector<std::string> keys = {Between(std::nullopt, std::nullopt)};
  for (int i = 0; i < 2000; ++i) {
    // Picks any gap, including those before the first key and after the last.
    std::size_t at = random() % (keys.size() + 1);
    Key a = at > 0 ? Key(keys[at - 1]) : std::nullopt;
    Key b = at < keys.size() ? Key(keys[at]) : std::nullopt;
    std::string k = Between(a, b);
    ASSERT_TRUE(!a || *a < k) << *a << " " << k;
    ASSERT_TRUE(!b || k < *b) << k << " " << *b;
    ASSERT_NE(k.back(), '0');
    // Inserting into the chosen gap keeps the list sorted, so later picks are true neighbours.
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), k);
  }
}

TEST(OrderKeyTest, RefusesKeysWithNoRoomBetween) {
  try {
    Between("B", "B");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "No order key sorts between B and B");
  }
  EXPECT_THROW(Between("C", "B"), std::invalid_argument);
  // As text "V" is below "V0", so it is the check of form that refuses this pair.
  EXPECT_THROW(Between("V", "V0"), std::invalid_argument) << "V0 is not a key";
  EXPECT_THROW(Between("!", std::nullopt), std::invalid_argument);
}

}  // namespace
}  // namespace tovanel
