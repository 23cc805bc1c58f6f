/*
 * Checks reference parsing, exact book lookup and query splitting against a small hand-written
 * book list. Each test builds its own table from Books, and Show flattens a parsed reference to a
 * short string, so expectations can be written as plain text. The list includes a one-chapter
 * book, numbered books and an alias claimed twice, because each takes its own path through the
 * lookup.
 */
#include "search/reference.h"

#include <gtest/gtest.h>

namespace tovanel::search {
namespace {

// The order matters: FindBook answers positions in this list, so moving or inserting a book
// changes the numbers expected below (Genesis 0, John 6, 1 Corinthians 7).
BookTable Books() {
  return BookTable({
      {"gen", "Genesis", {"gen", "gn", "ge"}, 50},
      {"num", "Numbers", {"num", "nm", "nu"}, 36},
      {"judg", "Judges", {"judg", "jdg"}, 21},
      {"2kgs", "2 Kings", {"2kgs", "2 ki", "2 kgs", "2ki", "2 k"}, 25},
      {"song", "Song of Solomon", {"song", "sng", "canticles", "cant", "so"}, 8},
      {"jonah", "Jonah", {"jonah", "jnh"}, 4},
      {"john", "John", {"john", "jn", "jhn", "j", "joh"}, 21},
      {"1cor", "1 Corinthians", {"1cor", "1 cor", "1 co"}, 16},
      {"jude", "Jude", {"jude", "jud", "jd", "gn"}, 1},  // "gn" is claimed by Genesis first
  });
}

// Gives "john 3:16-18", leaving out the parts that are not set, or "none".
std::string Show(const std::optional<Reference>& r) {
  if (!r) return "none";
  std::string s = r->book_id + " " + std::to_string(r->chapter);
  if (r->verse) s += ":" + std::to_string(*r->verse);
  if (r->end_verse) s += "-" + std::to_string(*r->end_verse);
  return s;
}

TEST(ParseReference, Table) {
  const BookTable books = Books();
  // Pairs of input and expected Show text. "jon 3" gives none because three letters are too few
  // for a fuzzy match, and "john 316" because 316 is read as a chapter and John has 21.
  const std::pair<const char*, const char*> cases[] = {
      {"jn 3:16", "john 3:16"},
      {"JN 3.16", "john 3:16"},
      {"jn 3 16", "john 3:16"},
      {"jn 3,16", "john 3:16"},
      {"  john 3 : 16  ", "john 3:16"},
      {"1 cor 13", "1cor 13"},
      {"1cor 13", "1cor 13"},
      {"i cor 13", "1cor 13"},
      {"first corinthians 13", "1cor 13"},
      {"1st corinthians 13", "1cor 13"},
      {"1 corinthians", "1cor 1"},
      {"second kings 2 11", "2kgs 2:11"},
      {"john 3:16-18", "john 3:16-18"},
      {"john 3:16\u201318", "john 3:16-18"},
      {"john 3:16-16", "john 3:16"},
      {"john 3:16-10", "john 3:16"},
      {"gensis 1", "gen 1"},
      {"gensis", "gen 1"},
      {"jon 3", "none"},
      {"Jude 5", "jude 1:5"},
      {"jude 1", "jude 1"},
      {"jude 0", "jude 1"},
      {"john 0", "none"},
      {"john 22", "none"},
      {"john 3:0", "none"},
      {"john 316", "none"},
      {"john 99999999999999999999", "none"},
      {"gn 1", "gen 1"},
      {"song of solomon 2", "song 2"},
      {"Gen. 1", "gen 1"},
      {"john's 3", "john 3"},  // apostrophes are deleted
      {"1", "none"},
      {"", "none"},
      {"love", "none"},
      {"jn 3:", "none"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Show(ParseReference(in, books)), want) << in;
}

TEST(FindBook, ExactOnly) {
  const BookTable books = Books();
  EXPECT_EQ(books.FindBook("1 Corinthians"), 7);
  EXPECT_EQ(books.FindBook("JN"), 6);
  // ParseReference accepts this misspelling, but FindBook never looks for near matches.
  EXPECT_EQ(books.FindBook("gensis"), -1);
  EXPECT_EQ(books.FindBook("1"), -1);
  EXPECT_EQ(books.FindBook("gn"), 0);
}

TEST(SplitReference, LeadingReferenceOnly) {
  const BookTable books = Books();
  auto s = SplitReference("john 3 love", books);
  EXPECT_EQ(Show(s.reference), "john 3");
  EXPECT_EQ(s.rest, "love");
  // The rest comes back with single spaces, whatever spacing was typed.
  s = SplitReference("  jn 3:16   for  god ", books);
  EXPECT_EQ(Show(s.reference), "john 3:16");
  EXPECT_EQ(s.rest, "for god");
  s = SplitReference("love john 3", books);
  EXPECT_EQ(Show(s.reference), "none");
  EXPECT_EQ(s.rest, "love john 3");
  // One word must remain, so the only head tried is "john", which has no digit.
  s = SplitReference("john 3", books);
  EXPECT_EQ(Show(s.reference), "none");
  s = SplitReference("genesis love", books);  // a head without a digit is skipped
  EXPECT_EQ(Show(s.reference), "none");
}

}  // namespace
}  // namespace tovanel::search
