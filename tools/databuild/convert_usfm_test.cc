/*
 * Runs short USFM texts through ConvertUsfm and compares the books, or the SourceError messages,
 * that come back. One fixture puts poetry, notes, words of Jesus and headings into a single
 * chapter, so the checks also cover how these markers act on one another. The other tests write
 * their input inline. No file is read: the name passed in only serves the messages.
 */
#include "convert_usfm.h"

#include <gtest/gtest.h>

namespace tovanel::databuild {
namespace {

// The note after \d stands before any verse, so the converter holds it back and hands it to verse
// 1 as footnote 0. The two spaces after \c must still read as chapter 1.
const char* kPsalms = R"(\id PSA - fixture
\h Psalms
\mt1 THE PSALMS
\c  1
\ms BOOK 1
\d A Psalm by David. \add Selah\add*
\f + A note on the title.\f*
\q
\v 1 \w Yahweh|strong="H3068"\w* is my shepherd;
\q2 I shall lack nothing.\f + \fr 1:1 \ft Or, \fqa want\fqa*.\f*
\p
\v 2 \wj Come to me,
\q all who labor.\wj* \x - \xo 1:2 \xt Mt 11:28\x*
\sp Friends
\q We will rejoice.
\b
\q1
\v 3 The end.
)";

TEST(ConvertUsfm, KeepsPoetryWordsOfJesusFootnotesAndTitles) {
  Book b = ConvertUsfm(kPsalms, "20-PSA.usfm");
  EXPECT_EQ(b.id, "ps");
  ASSERT_EQ(b.chapters.size(), 1u);
  const Chapter& c = b.chapters[0];
  ASSERT_EQ(c.size(), 6u);
  EXPECT_EQ(c[0].kind, Item::Kind::kHeading);
  EXPECT_EQ(c[0].text, "BOOK 1");
  EXPECT_EQ(c[1].kind, Item::Kind::kDescriptiveTitle);
  EXPECT_EQ(c[1].text, "A Psalm by David. Selah");
  const Verse& v1 = c[2].verse;
  EXPECT_EQ(v1.html,
            "<span class=\"q\" data-l=\"1\"></span><sup class=\"fn\" data-i=\"0\"></sup>Yahweh is my shepherd; "
            "<span class=\"q\" data-l=\"2\"></span>I shall lack nothing.<sup class=\"fn\" data-i=\"1\"></sup>");
  // \fr turns the note's text off, which drops "1:1"; \ft turns it on again, and \fqa* leaves it
  // on, which keeps the full stop after "want".
  EXPECT_EQ(v1.footnotes, (std::vector<std::string>{"A note on the title.", "Or, want."}));
  EXPECT_FALSE(v1.paragraph);
  const Verse& v2 = c[3].verse;
  EXPECT_TRUE(v2.paragraph);
  EXPECT_EQ(v2.html,
            "<span class=\"wj\">Come to me,</span> <span class=\"q\" data-l=\"1\"></span><span class=\"wj\">all who "
            "labor.</span> <span class=\"q\" data-l=\"1\"></span>We will rejoice.")
      << "cross references dropped; the speaker inside the verse moves after it";
  EXPECT_EQ(c[4].kind, Item::Kind::kHeading);
  EXPECT_EQ(c[4].text, "Friends");
  EXPECT_EQ(c[5].verse.number, 3);
  EXPECT_EQ(c[5].verse.html, "<span class=\"q\" data-l=\"1\"></span>The end.");
}

TEST(ConvertUsfm, EmptyVerseKeepsItsFootnote) {
  // Verse numbers only have to grow, so the chapter may open at 36; verse 37 is then the second
  // item.
  Book b = ConvertUsfm("\\id ACT\n\\c 1\n\\p\n\\v 36 Go.\n\\v 37 \\f + \\fr 8:37 \\ft Some insert v. 37.\\f*\n"
                       "\\v 38 Stop.\n",
                       "74-ACT.usfm");
  const Verse& v = b.chapters[0][1].verse;
  EXPECT_EQ(v.number, 37);
  EXPECT_EQ(v.html, "<sup class=\"fn\" data-i=\"0\"></sup>");
  EXPECT_EQ(v.footnotes, std::vector<std::string>{"Some insert v. 37."});
}

TEST(ConvertUsfm, FaultsNameTheFileLineAndVerse) {
  struct Case {
    const char* usfm;
    const char* message;
  };
  const Case cases[] = {
      {"\\id GEN\n\\c 1\n\\v 1 a\n\\zz b\n", "g.usfm: line 4 (gen 1:1): unexpected marker \\zz"},
      {"\\id GEN\n\\c 1\n\\v 2 a\n\\v 1 b\n", "g.usfm: line 4 (gen 1:2): verse \"1\" does not follow verse 2"},
      {"\\id GEN\n\\c 2\n", "g.usfm: line 2: chapter \"2\" does not follow chapter 0"},
      {"\\id GEN\n\\c 1\n\\v 1 a \\wj b\\add*\n", "\\add* closes what it did not open"},
      {"\\id GEN\n\\c 1\nstray words\n", "(gen 1:0): text outside a verse"},
      {"\\id GEN\n\\c 1\n\\v 1 a\\f + note\n", "a footnote that never closes"},
      {"\\id XYZ\n\\c 1\n", "unknown book code \"XYZ\""},
  };
  // Each wanted message is matched as a part of the whole, so a case may leave out the file or the
  // line. Input that is accepted reaches ADD_FAILURE, and the loop still goes on to the next case.
  for (const Case& c : cases) {
    try {
      ConvertUsfm(c.usfm, "g.usfm");
      ADD_FAILURE() << "accepted: " << c.usfm;
    } catch (const SourceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << " / " << c.message;
    }
  }
}

}  // namespace
}  // namespace tovanel::databuild
