/*
 * Pins down how text becomes comparable search words, from normalising and tokenising through
 * stemming, expansion and the edit distance with its budget. Most tests walk a table of inputs and
 * literal answers, printing the input when a row fails. Expected offsets, lengths and distances
 * are in UTF-16 units, so several rows use characters whose byte count differs from their unit
 * count. The last test checks the character classes underneath the word pattern directly.
 */
#include "search/text.h"

#include <gtest/gtest.h>

#include "search/unicode.h"

namespace tovanel::search {
namespace {

TEST(Normalize, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"JESUS\u2019", "jesus"},  // a trailing joiner alone is deleted
      {"Lord's", "lord"},
      {"LORD\u2019S", "lord"},
      {"'s", ""},
      {"Beth-el", "bethel"},
      {"Beth\u2013el", "bethel"},
      {"well\u2015beloved", "wellbeloved"},
      {"C\u00e6sar", "caesar"},
      {"\u00c6neas", "aeneas"},
      {"\u0130stanbul", "i\u0307stanbul"},        // unconditional special mapping
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma
      {"\u03a3\u039f\u03a6\u0399\u0391", "\u03c3\u03bf\u03c6\u03b9\u03b1"},
      {"\u0410\u0411\u0412", "\u0430\u0431\u0432"},
      {"\U00010400", "\U00010428"},  // Deseret, outside the BMP
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Normalize(in), want) << in;
}

TEST(Tokenize, WordsJoinersAndOffsets) {
  // The em dash is not one of the joining characters, so it splits "house" from "and", while the
  // quotation mark keeps "LORD’s" one word. Counting units, "the " takes 0 to 3, the six units of
  // "LORD’s" take 4 to 9, and "house" starts at 11.
  const auto t = Tokenize("the LORD\u2019s house\u2014and");
  ASSERT_EQ(t.size(), 4u);
  const char* words[] = {"the", "lord", "house", "and"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t[i].w, words[i]);
  EXPECT_EQ(t[1].s, 4u);
  EXPECT_EQ(t[1].e, 10u);  // "LORD’s" whole, the quotation mark one unit
  EXPECT_EQ(t[2].s, 11u);
  EXPECT_EQ(t[3].s, 17u);
  EXPECT_EQ(t[3].e, 20u);
}

TEST(Tokenize, PatternEdges) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"3:16", {"3", "16"}},
      {"well-beloved Beth\u2013el Lord's", {"wellbeloved", "bethel", "lord"}},
      {"end- -start a--b", {"end", "start", "a", "b"}},  // a joiner needs a word on each side
      {"caf\u00e9 na\u0308ive", {"caf\u00e9", "na", "ive"}},  // combining marks are not letters
      {"\u0661\u0662 \u4e2d\u6587", {"\u0661\u0662", "\u4e2d\u6587"}},
      {"", {}},
      {"\"...!?\"", {}},
  };
  for (const auto& [in, want] : cases) {
    std::vector<std::string> got;
    for (const auto& tok : Tokenize(in)) got.push_back(tok.w);
    EXPECT_EQ(got, want) << in;
  }
  // Offsets count UTF-16 units: a character outside the BMP takes two.
  const auto t = Tokenize("\U0001D400x y");
  // The first character takes two units and "x" one, so the word ends at 3; the space is unit 3
  // and "y" starts at 4.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].e, 3u);
  EXPECT_EQ(t[1].s, 4u);
}

TEST(Stemmer, AgainstAVocabulary) {
  Stemmer stem({"love", "loveth", "city", "cities", "run", "running", "happy", "happiest", "glass", "jesus",
                "lass", "forest", "for", "earring", "ear", "was", "is", "hopping", "hop"});
  // A shorter vocabulary word inside a longer one is not enough: "forest" and "earring" stay whole
  // although "for" and "ear" are present. "unknowns" comes back unchanged because "unknown" is not
  // in the vocabulary. "goest" and "went" must give "go" even though the vocabulary lacks it.
  const std::pair<const char*, const char*> cases[] = {
      {"loveth", "love"},  {"goest", "go"},       {"went", "go"},         {"cities", "city"},
      {"running", "run"},  {"happiest", "happy"}, {"glass", "glass"},     {"jesus", "jesus"},
      {"lass", "lass"},    {"forest", "forest"},  {"earring", "earring"}, {"was", "was"},
      {"is", "is"},        {"hopping", "hop"},    {"unknowns", "unknowns"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(stem.Stem(in), want) << in;
}

TEST(Stemmer, RecursesToDepthThreeAndSeedsWin) {
  // A seeded answer stands even where the rules would give another.
  Stemmer stem({"walk", "walks", "walked", "walking"});
  EXPECT_EQ(stem.Stem("walking"), "walk");
  // "walk" is in this vocabulary too, so only the seeded pair can keep "walking" from being
  // reduced.
  Stemmer seeded({"walk", "walking"}, {{"walking", "walking"}});
  EXPECT_EQ(seeded.Stem("walking"), "walking");
}

TEST(Expand, ModernWords) {
  EXPECT_EQ(Expand("you"), (std::vector<std::string>{"thou", "thee", "ye"}));
  EXPECT_EQ(Expand("quickly"), (std::vector<std::string>{"straightway"}));
  EXPECT_TRUE(Expand("thee").empty());
}

TEST(Distance, BoundedOsa) {
  struct Case {
    const char* a;
    const char* b;
    int max;
    int want;
  };
  // Swapping two neighbours costs one edit, as in "ab" to "ba". "ca" to "abc" costs 3 because
  // optimal string alignment may not edit a swapped pair again; the unrestricted distance would be
  // 2. "abc" and "abcdef" differ by three in length alone, which already passes a budget of 2. The
  // accented row gives 1 only when units are compared, since the last letter is two bytes in
  // UTF-8.
  const Case cases[] = {
      {"ab", "ba", 1, 1},         {"abc", "abcdef", 2, kFar}, {"pharoah", "pharaoh", 1, 1},
      {"kitten", "sitting", 3, 3}, {"kitten", "sitting", 2, kFar}, {"ca", "abc", 3, 3},
      {"", "", 0, 0},             {"same", "same", 0, 0},     {"caf\u00e9", "cafe", 1, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Distance(c.a, c.b, c.max), c.want) << c.a << " " << c.b;
}

TEST(EditBudget, ByLength) {
  EXPECT_EQ(EditBudget("god"), 0);
  EXPECT_EQ(EditBudget("love"), 1);
  EXPECT_EQ(EditBudget("jerusalem"), 2);
  // Three units but six bytes, so a length taken in bytes would wrongly allow one edit.
  EXPECT_EQ(EditBudget("\u00e6\u00e6\u00e6"), 0);
}

TEST(Unicode, WordCharacters) {
  EXPECT_TRUE(IsWordChar(U'a'));
  EXPECT_TRUE(IsWordChar(U'\u00bd'));    // No: a number
  EXPECT_TRUE(IsWordChar(U'\u3400'));    // inside a First/Last range
  EXPECT_TRUE(IsWordChar(U'\U00020000'));
  EXPECT_FALSE(IsWordChar(U'\u0301'));   // Mn
  EXPECT_FALSE(IsWordChar(U'\u2014'));
  EXPECT_FALSE(IsWordChar(U'_'));
}

}  // namespace
}  // namespace tovanel::search
