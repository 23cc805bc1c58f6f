/*
 * Checks that parsing is strict and that ordering follows precedence. Good and bad texts go
 * through ParseVersion, a sorted ladder tests ComparePrecedence on its pairs, and a table tests
 * IsNewer, which decides whether the updater installs an offer.
 */
#include "updater/version.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tovanel::shell {
namespace {

TEST(Version, ParsesEveryPart) {
  // "x-y" shows that only the first hyphen starts the pre-release; later ones belong to
  // identifiers.
  const Version v = ParseVersion("1.20.3-rc.1.x-y+build.007");
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 20u);
  EXPECT_EQ(v.patch, 3u);
  EXPECT_EQ(v.prerelease, (std::vector<std::string>{"rc", "1", "x-y"}));
  // Build identifiers may have leading zeros; pre-release numbers may not.
  EXPECT_EQ(v.build, (std::vector<std::string>{"build", "007"}));
}

TEST(Version, RefusesWhatIsNotSemanticVersioning) {
  // In "1.2.-3" the hyphen starts a pre-release and leaves the patch number empty. The last text
  // is well formed but does not fit in 64 bits.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3", "1.2.3-",
                           "1.2.3-a..b", "1.2.3-01", "1.2.3+", "1.2.3+a_b", " 1.2.3", "1.2.-3",
                           "1.2.99999999999999999999"}) {
    EXPECT_THROW(ParseVersion(text), std::invalid_argument) << text;
  }
}

// Semantic Versioning 2.0.0, section 11: each version ranks below the next.
TEST(Version, PrecedenceLadder) {
  // Some neighbours are here to catch comparison as text: "0.5.9" must rank below "0.5.14", and
  // "beta.2" below "beta.11".
  const std::vector<std::string> ladder = {
      "0.5.9",         "0.5.14-beta", "0.5.14",      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",    "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",       "1.0.1",
      "1.1.0",         "2.0.0",       "10.0.0"};
  // All 15 by 15 ordered pairs are compared, so swapped operands and a version against itself are
  // covered too.
  for (size_t i = 0; i < ladder.size(); ++i) {
    for (size_t j = 0; j < ladder.size(); ++j) {
      const int expected = i < j ? -1 : (i > j ? 1 : 0);
      const int got = ComparePrecedence(ParseVersion(ladder[i]), ParseVersion(ladder[j]));
      // Only the sign of the result is promised, so it is reduced to -1, 0 or 1 first.
      EXPECT_EQ((got > 0) - (got < 0), expected) << ladder[i] << " vs " << ladder[j];
    }
  }
}

// Counting build metadata would make "0.5.14+1" newer than the running
// "0.5.14" that it is, and reinstall it at every check.
TEST(Version, BuildMetadataTakesNoPartInPrecedence) {
  struct Case {
    const char* offered;
    const char* running;
    bool newer;
  };
  // In the row with "0.5.15+a" the patch number decides, though "z" sorts after "a".
  for (const Case& c : std::vector<Case>{{"0.5.14+1", "0.5.14", false},
                                         {"0.5.14", "0.5.14+1", false},
                                         {"0.5.14+b", "0.5.14+a", false},
                                         {"0.5.15+a", "0.5.14+z", true},
                                         {"0.5.14", "0.5.14", false},
                                         {"0.5.14-beta", "0.5.14", false},
                                         {"0.5.13", "0.5.14", false},
                                         {"0.5.15", "0.5.14", true}}) {
    EXPECT_EQ(IsNewer(ParseVersion(c.offered), ParseVersion(c.running)), c.newer) << c.offered << " vs " << c.running;
  }
}

}  // namespace
}  // namespace tovanel::shell
