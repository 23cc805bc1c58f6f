/*
 * Tests reading a tag file and then checking it against a small book. The parsing tests need just
 * JSON text, while the offset test also parses kGenesis into a Book, so its rows are well-formed
 * tags that fail only once they meet that book.
 */
#include "bible/tags.h"

#include <gtest/gtest.h>

#include "bible/format_error.h"

namespace tovanel {
namespace {

// Verse 1 is 54 characters long with its full stop; the limits tested below depend on that.
constexpr std::string_view kGenesis = R"({"id":"gen","name":"Genesis","chapters":[[
  {"v":1,"html":"In the beginning God created the heaven and the earth."},
  {"v":2,"html":"And the earth was without form, and void."}]]})";

// KJV Genesis 1:1 as tagged, with verse keys in text order ("10" < "2").
constexpr std::string_view kTags = R"({"id":"gen","chapters":[{
  "1":[[0,16,"H7225"],[17,20,"H430"],[21,28,"H853"],[21,28,"H1254"],[29,39,"H8064"],[40,43,"H853"],[44,53,"H776"]],
  "10":[],"2":[[4,9,"H776"]]}]})";

// The keys stand as 1, 10, 2 and must come out as 1, 2, 10. The empty list of verse 10 still
// yields an entry.
TEST(TagsTest, ParsesAndOrdersVerses) {
  const TagBook tags = ParseTags(kTags);
  ASSERT_EQ(tags.chapters.size(), 1u);
  ASSERT_EQ(tags.chapters[0].size(), 3u);
  EXPECT_EQ(tags.chapters[0][0].verse, 1);
  EXPECT_EQ(tags.chapters[0][1].verse, 2);
  EXPECT_EQ(tags.chapters[0][2].verse, 10);
  const auto& first = tags.chapters[0][0].tags;
  ASSERT_EQ(first.size(), 7u);
  // Tags 2 and 3 share the range 21 to 28, so finding H1254 second also shows that source order is
  // kept.
  EXPECT_EQ(first[3].start, 21u);
  EXPECT_EQ(first[3].end, 28u);
  EXPECT_EQ(first[3].code, "H1254");  // a second code on the same word
}

TEST(TagsTest, OffsetsStayInsideTheVerse) {
  const Book book = ParseBook(kGenesis);
  // Ends exactly at 54, the highest end allowed, taking in the full stop.
  EXPECT_NO_THROW(CheckTags(ParseTags(R"({"id":"gen","chapters":[{"1":[[44,54,"H776"]]}]})"), book));
  // The third row puts an empty chapter first, so its tag must be reported under chapter 2:
  // chapters are numbered by position.
  const struct {
    std::string_view json;
    std::string_view says;
  } cases[] = {
      {R"({"id":"gen","chapters":[{"1":[[44,55,"H776"]]}]})", "gen 1:1: tag H776 ends at 55 past the verse's 54"},
      {R"({"id":"gen","chapters":[{"3":[[0,1,"H1"]]}]})", "gen 1:3: tags for a verse the book does not have"},
      {R"({"id":"gen","chapters":[{},{"1":[[0,1,"H1"]]}]})", "gen 2:1"},
      {R"({"id":"exod","chapters":[]})", "checked against gen"},
  };
  for (const auto& c : cases) {
    try {
      CheckTags(ParseTags(c.json), book);
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const BibleFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// In turn: an empty range, a reversed one, a negative start, a leading zero, a trailing letter, a
// wrong prefix, a missing code, a verse key with a leading zero, and a chapter given as a list.
TEST(TagsTest, RefusesMalformedTags) {
  for (const std::string_view json : {
           R"({"id":"gen","chapters":[{"1":[[5,5,"H1"]]}]})",
           R"({"id":"gen","chapters":[{"1":[[6,5,"H1"]]}]})",
           R"({"id":"gen","chapters":[{"1":[[-1,5,"H1"]]}]})",
           R"({"id":"gen","chapters":[{"1":[[0,5,"H07225"]]}]})",
           R"({"id":"gen","chapters":[{"1":[[0,5,"G1007a"]]}]})",
           R"({"id":"gen","chapters":[{"1":[[0,5,"X1"]]}]})",
           R"({"id":"gen","chapters":[{"1":[[0,5]]}]})",
           R"({"id":"gen","chapters":[{"01":[]}]})",
           R"({"id":"gen","chapters":[[]]})",
       }) {
    EXPECT_THROW(ParseTags(json), BibleFormatError) << json;
  }
}

}  // namespace
}  // namespace tovanel
