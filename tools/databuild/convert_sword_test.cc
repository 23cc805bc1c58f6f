/*
 * Tests the conversion of SWORD module markup into verses, items and books. The first group feeds
 * single OSIS verses to ConvertOsisVerse and checks the HTML, footnotes, tags and the items moved
 * before or after the verse. The second group builds small modules slot by slot and runs
 * ConvertSword, which adds what passes between slots: titles waiting for a verse, skipped numbers,
 * and italics or paragraph starts carried over.
 */
#include "convert_sword.h"

#include <gtest/gtest.h>

namespace tovanel::databuild {
namespace {

const SwordOptions kKjv{.tags = true, .book_titles = true};

TEST(ConvertOsisVerse, KeepsSuppliedWordsFootnotesAndTags) {
  std::vector<Item> before, after;
  Verse v = ConvertOsisVerse(
      R"(<w lemma="strong:H0430">And God</w> <w lemma="strong:H0853 strong:H07200" morph="strongMorph:TH8799">saw</w> )"
      R"(<w lemma="strong:H0216">the light</w>, <transChange type="added">it was</transChange> good.)"
      R"(<note type="study"><catchWord>the light from…</catchWord>: Heb. <rdg type="x-literal">between</rdg></note>)"
      R"( <chapter eID="gen30" osisID="Gen.1"/>)",
      kKjv, 4, false, &before, &after);
  EXPECT_EQ(v.html, "And God saw the light, <i>it was</i> good.<sup class=\"fn\" data-i=\"0\"></sup>");
  EXPECT_EQ(v.footnotes, std::vector<std::string>{"the light from…: Heb. between"});
  // Three marked words give four tags, because the second carries two Strong's numbers and gets a
  // tag for each. Leading zeros are dropped, so H07200 becomes H7200.
  ASSERT_EQ(v.tags.size(), 4u);
  EXPECT_EQ(v.tags[1].code, "H853");
  EXPECT_EQ(v.tags[2].code, "H7200");
  // "And God " is 8 characters long, so "saw" covers 8 up to but not including 11.
  EXPECT_EQ(v.tags[2].start, 8);
  EXPECT_EQ(v.tags[2].end, 11);
  EXPECT_TRUE(before.empty());
  EXPECT_TRUE(after.empty());
}

TEST(ConvertOsisVerse, MovesTitlesBeforeAndColophonsAfterTheVerse) {
  std::vector<Item> before, after;
  Verse v = ConvertOsisVerse(
      R"(<milestone marker="¶" type="x-p"/><div type="x-milestone" subType="x-preverse" sID="pv1"/>)"
      R"(<title canonical="true" type="psalm">A Psalm of <w lemma="strong:H01732">David</w>.</title>)"
      R"(<div type="x-milestone" subType="x-preverse" eID="pv1"/><q who="Jesus" marker=""><w lemma="strong:H03068">)"
      R"(<divineName>Lord</divineName></w>, how</q> are they increased! <div osisID="Rom.c" type="colophon">Written )"
      R"(to the <w lemma="strong:G4514">Romans</w>.</div>)",
      kKjv, 1, false, &before, &after);
  EXPECT_EQ(v.html, "<span class=\"wj\"><span class=\"dn\">Lord</span>, how</span> are they increased!");
  // The call passes false, so the paragraph start comes from the x-p milestone ahead of the text.
  EXPECT_TRUE(v.paragraph);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].kind, Item::Kind::kDescriptiveTitle);
  EXPECT_EQ(before[0].text, "A Psalm of David.");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].kind, Item::Kind::kColophon);
  EXPECT_EQ(after[0].text, "Written to the Romans.");
  ASSERT_EQ(v.tags.size(), 1u) << "the title's and colophon's words are not the verse's";
}

TEST(ConvertOsisVerse, DarbyNoteStandsForASpace) {
  std::vector<Item> before, after;
  SwordOptions darby{.note_stands_for_space = true};
  Verse v = ConvertOsisVerse(
      R"(<w lemma="strong:H7225">beginning</w><note placement="foot"><reference type="annotateRef">1.1 </reference>)"
      R"(Elohim</note><w lemma="strong:H430">God</w> made<note placement="foot">x</note>.)",
      darby, 1, false, &before, &after);
  // The first note is followed by "God", which begins with a letter, so a space is put back. The
  // second is followed by a full stop and gets none.
  EXPECT_EQ(v.html, "beginning<sup class=\"fn\" data-i=\"0\"></sup> God made<sup class=\"fn\" data-i=\"1\"></sup>.");
  // The leading "1.1 " is an annotateRef reference, which is left out of the note's text.
  EXPECT_EQ(v.footnotes[0], "Elohim");
  EXPECT_TRUE(v.tags.empty()) << "tags only where asked";
}

TEST(ConvertOsisVerse, RefusesWhatTheFormatCannotCarry) {
  const char* bad[] = {
      R"(<w lemma="strong:H0430">God</w> <foo>bar</foo>)",          // unknown element
      R"(<w lemma="strong:H0430">God</w> <title type="psalm">x</title>)",  // title after text
      R"(<w lemma="strong:HX430">God</w>)",                          // malformed Strong's number
      R"(<q who="Jesus" sID="q1"/>Verily)",                          // a quotation spanning verses
      R"(<w lemma="strong:H0430">God</w)",                           // malformed markup
  };
  for (const char* osis : bad) {
    std::vector<Item> before, after;
    EXPECT_THROW(ConvertOsisVerse(osis, kKjv, 1, false, &before, &after), SourceError) << osis;
  }
}

TEST(ConvertSword, BuildsBooksFromSlotsAndSkipsEmptyOnes) {
  SwordModule m;
  m.source_type = "OSIS";
  // Chapter 0 opens a book and verse 0 opens a chapter, so these slots must come before the verses
  // they hold.
  m.slots = {
      {"gen", 0, 0, R"(<div type="book" osisID="Gen" sID="g"/> <title type="main">THE FIRST BOOK</title>)"},
      {"gen", 1, 0, R"(<chapter osisID="Gen.1" sID="c1"/> <title type="chapter">CHAPTER 1.</title>)"},
      {"gen", 1, 1, "In the beginning."},
      {"gen", 1, 2, "  "},
      {"gen", 1, 3, "And God said."},
      {"2esd", 0, 0, ""},
      {"2esd", 1, 0, ""},
      {"2esd", 1, 1, ""},
  };
  std::vector<std::string> skipped;
  std::vector<Book> books = ConvertSword(m, kKjv, "kjv.zip", &skipped);
  ASSERT_EQ(books.size(), 1u) << "a book the module leaves empty is no book of it";
  ASSERT_EQ(books[0].chapters.size(), 1u);
  const Chapter& c = books[0].chapters[0];
  // The main title waits until verse 1 is stored and goes in front of it. The chapter title is
  // dropped, and the blank verse 2 leaves a gap in the numbers.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].kind, Item::Kind::kBookTitle);
  EXPECT_EQ(c[0].text, "THE FIRST BOOK");
  EXPECT_EQ(c[1].verse.number, 1);
  EXPECT_EQ(c[2].verse.number, 3);
  // The empty 2esd.1.1 is not listed, because only slots of books that remain are reported.
  EXPECT_EQ(skipped, std::vector<std::string>{"gen.1.2"});

  // Slot 4 is Genesis 1:3; the message must name the source file and that verse ahead of the
  // cause.
  m.slots[4].text = "<foo/>";
  try {
    ConvertSword(m, kKjv, "kjv.zip", &skipped);
    ADD_FAILURE();
  } catch (const SourceError& e) {
    EXPECT_STREQ(e.what(), "kjv.zip: gen.1.3: unexpected element <foo>");
  }
}

TEST(ConvertSword, GbfItalicsAndParagraphs) {
  SwordModule m;
  m.source_type = "GBF";
  m.slots = {{"1john", 0, 0, ""},
             {"1john", 5, 0, ""},
             {"1john", 5, 7, "three are <FI>in the heaven,"},
             {"1john", 5, 8, "one;<Fi> and water.<CM>"},
             {"1john", 5, 9, "If the testimony"}};
  std::vector<std::string> skipped;
  std::vector<Book> books = ConvertSword(m, {}, "ylt.zip", &skipped);
  // Chapters are stored in slot order, so chapter 5, the only one here, has index 0.
  const Chapter& c = books[0].chapters[0];
  EXPECT_EQ(c[0].verse.html, "three are <i>in the heaven,</i>") << "italics run on into the next verse";
  // The italics left open in verse 7 were closed at its end and are opened again here, so each
  // verse's HTML is balanced by itself.
  EXPECT_EQ(c[1].verse.html, "<i>one;</i> and water.");
  // The <CM> at the end of verse 8 marks the verse after it: verse 8 takes its own paragraph flag
  // before its tags are read, and verse 9 picks up the new one.
  EXPECT_FALSE(c[1].verse.paragraph);
  EXPECT_TRUE(c[2].verse.paragraph);
}

}  // namespace
}  // namespace tovanel::databuild
