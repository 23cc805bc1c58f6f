/*
 * Checks ParseBook, FindVerse and VerseText on small books written as JSON literals. One shared
 * book holds each kind of item and serves the tests of parsing and lookup; the refusal test runs a
 * table of broken books through ParseBook and looks for a telling part of each message. Since the
 * messages are matched as substrings, rewording an error in the parser or in the field readers can
 * break a case here.
 */
#include "bible/book.h"

#include <gtest/gtest.h>

#include "bible/format_error.h"

namespace tovanel {
namespace {

// Two chapters in the exact shape of a built book file.
constexpr std::string_view kBook = R"({"id":"gen","name":"Genesis","chapters":[
  [{"h":"THE FIRST BOOK OF MOSES CALLED GENESIS","book":true},
   {"v":1,"html":"In the beginning God created the heaven and the earth.","p":true},
   {"v":4,"html":"And God saw the light, that <i>it was</i> good.<sup class=\"fn\" data-i=\"0\"></sup>",
    "fn":["the light from…: Heb. between the light and between the darkness"]}],
  [{"h":"A Psalm of David.","d":true},{"h":"ALEPH."},
   {"v":1,"html":"<span class=\"q\" data-l=\"1\"></span>Thus the heavens"},
   {"c":"Written to the Romans from Corinthus."}]]})";

// Items are picked by position, so these indexes follow the order in kBook: chapter 1 holds a
// title and two verses, chapter 2 two headings, a verse and a colophon. std::get throws if an item
// has another type than expected, which also fails the test.
TEST(BookTest, ParsesEveryKindOfItem) {
  const Book book = ParseBook(kBook);
  EXPECT_EQ(book.id, "gen");
  EXPECT_EQ(book.name, "Genesis");
  ASSERT_EQ(book.chapters.size(), 2u);
  ASSERT_EQ(book.chapters[0].size(), 3u);
  const auto& title = std::get<Heading>(book.chapters[0][0]);
  EXPECT_EQ(title.kind, Heading::Kind::kBookTitle);
  const auto& v1 = std::get<Verse>(book.chapters[0][1]);
  EXPECT_EQ(v1.number, 1);
  EXPECT_TRUE(v1.paragraph);
  const auto& v4 = std::get<Verse>(book.chapters[0][2]);
  // Verse 4 has no "p", and absence is the one way to say that no paragraph starts.
  EXPECT_FALSE(v4.paragraph);
  ASSERT_EQ(v4.footnotes.size(), 1u);
  EXPECT_EQ(std::get<Heading>(book.chapters[1][0]).kind, Heading::Kind::kDescriptive);
  EXPECT_EQ(std::get<Heading>(book.chapters[1][1]).kind, Heading::Kind::kSection);
  EXPECT_EQ(std::get<Colophon>(book.chapters[1][3]).text, "Written to the Romans from Corinthus.");
}

TEST(BookTest, VerseTextIsPlainOrEmpty) {
  const Book book = ParseBook(kBook);
  EXPECT_EQ(VerseText(book, 1, 1), "In the beginning God created the heaven and the earth.");
  // Both the italic tags and the footnote marker are gone from the text, while the words inside
  // the italics stay.
  EXPECT_EQ(VerseText(book, 1, 4), "And God saw the light, that it was good.");
  EXPECT_EQ(VerseText(book, 2, 1), "Thus the heavens");
  EXPECT_EQ(VerseText(book, 1, 2), "");   // skipped verse
  EXPECT_EQ(VerseText(book, 3, 1), "");   // no such chapter
  // Chapters count from 1, so 0 must be caught before it is turned into an index.
  EXPECT_EQ(VerseText(book, 0, 1), "");
}

// Empty text does not prove that a verse is missing: verse 37 has only a marker, so VerseText
// gives "" while FindVerse still finds it with its note.
TEST(BookTest, AnEmptyVerseIsAMarkerAlone) {
  const Book book = ParseBook(
      R"({"id":"acts","name":"Acts","chapters":[[{"v":36,"html":"x"},)"
      R"({"v":37,"html":"<sup class=\"fn\" data-i=\"0\"></sup>","fn":["Some ancient authorities insert"]}]]})");
  EXPECT_EQ(VerseText(book, 1, 37), "");
  EXPECT_EQ(FindVerse(book, 1, 37)->footnotes.size(), 1u);
}

// Some cases also pin the order of the prefixes, as in "x 1: after verse 1: heading holds markup":
// book and chapter come from ParseBook, the verse before from ParseItem, the rest from the field
// reader.
TEST(BookTest, RefusesBrokenFilesNamingThePlace) {
  const struct {
    std::string_view json;
    std::string_view says;
  } cases[] = {
      {"not json", "not JSON"},
      {R"({"name":"X","chapters":[[]]})", "id is missing"},
      {R"({"id":"x","name":"X","chapters":[]})", "chapters"},
      {R"({"id":"x","name":"X","chapters":[[{"v":2,"html":"a"},{"v":2,"html":"b"}]]})",
       "x 1: verse 2 follows verse 2"},
      {R"({"id":"x","name":"X","chapters":[[{"v":0,"html":"a"}]]})", "not an integer from 1"},
      {R"({"id":"x","name":"X","chapters":[[{"v":1,"html":"a"}],[{"v":3,"html":"<b>a</b>"}]]})",
       "x 2: verse 3: verse markup"},
      {R"({"id":"x","name":"X","chapters":[[{"v":1,"html":"a","fn":["n"]}]]})", "0 footnote markers for 1"},
      {R"({"id":"x","name":"X","chapters":[[{"v":1,"html":"a","p":false}]]})", "p must be true"},
      {R"({"id":"x","name":"X","chapters":[[{"v":1,"html":"a","note":"?"}]]})", "unknown field note"},
      {R"({"id":"x","name":"X","chapters":[[{"v":1,"html":"a"},{"h":"T","book":true}]]})", "book title"},
      {R"({"id":"x","name":"X","chapters":[[{"v":1,"html":"a"},{"h":"<i>T</i>"}]]})",
       "x 1: after verse 1: heading holds markup"},
      {R"({"id":"x","name":"X","chapters":[[{"q":1}]]})", "neither verse, heading nor colophon"},
      {R"({"id":"x","name":"X","chapters":[[{"v":1,"html":7}]]})", "html is missing or not text"},
  };
  for (const auto& c : cases) {
    try {
      ParseBook(c.json);
      // Reached only when the parser accepts the input. An exception of another type is not caught
      // below and fails the test as well.
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const BibleFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.json << " -> " << e.what();
    }
  }
}

}  // namespace
}  // namespace tovanel
