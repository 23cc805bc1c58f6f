#include "verse_builder.h"

#include <gtest/gtest.h>

#include "validate.h"

namespace tovanel::databuild {
namespace {

TEST(VerseBuilder, CollapsesSpacesAndKeepsThemOutsideElements) {
  VerseBuilder b;
  b.Text("  And God saw the light,\n that ");
  b.Open(Span::kSupplied);
  b.Text("it was ");
  b.Close();
  b.Text(" good. ");
  Verse v = b.Finish(4, true);
  EXPECT_EQ(v.html, "And God saw the light, that <i>it was</i> good.");
  EXPECT_EQ(v.number, 4);
  EXPECT_TRUE(v.paragraph);
}

TEST(VerseBuilder, FootnoteMarkersHugTheWordAndNumberInOrder) {
  VerseBuilder b;
  b.Text("darkness ");
  b.Footnote("  Heb. between\n the light ");
  b.Text(" and light");
  b.Footnote("or, day");
  Verse v = b.Finish(1, false);
  EXPECT_EQ(v.html, "darkness<sup class=\"fn\" data-i=\"0\"></sup> and light<sup class=\"fn\" data-i=\"1\"></sup>");
  EXPECT_EQ(v.footnotes, (std::vector<std::string>{"Heb. between the light", "or, day"}));
}

TEST(VerseBuilder, PoetryMarkerClosesAndReopensOpenElements) {
  VerseBuilder b;
  b.Poetry(1);
  b.Open(Span::kJesus);
  b.Text("Blessed are the poor in spirit, ");
  b.Poetry(2);
  b.Text("for theirs is the kingdom.");
  b.Close();
  Verse v = b.Finish(3, false);
  EXPECT_EQ(v.html,
            "<span class=\"q\" data-l=\"1\"></span><span class=\"wj\">Blessed are the poor in spirit,</span> "
            "<span class=\"q\" data-l=\"2\"></span><span class=\"wj\">for theirs is the kingdom.</span>");
  EXPECT_NO_THROW(ValidateVerse(v));
}

TEST(VerseBuilder, DropsEmptyElementsAndATrailingPoetryLine) {
  VerseBuilder b;
  b.Text("Selah.");
  b.Open(Span::kSupplied);
  b.Close();
  b.Poetry(1);
  EXPECT_EQ(b.Finish(1, false).html, "Selah.");
}

TEST(VerseBuilder, TagsCoverTheWordGroupWithoutSpacesInUtf16Units) {
  VerseBuilder b;
  b.BeginWord();
  b.Text("In the beginning");
  b.EndWord({"H7225"});
  b.Text(" ");
  b.BeginWord();
  b.Text("God’s");  // the apostrophe is one UTF-16 unit, three UTF-8 bytes
  b.EndWord({"H430"});
  b.Text(" ");
  b.BeginWord();  // a word group without text gets no tag
  b.EndWord({"G3588"});
  b.BeginWord();
  b.Text("created");
  b.EndWord({"H853", "H1254"});
  Verse v = b.Finish(1, false);
  ASSERT_EQ(v.tags.size(), 4u);
  EXPECT_EQ(v.tags[0].start, 0);
  EXPECT_EQ(v.tags[0].end, 16);
  EXPECT_EQ(v.tags[1].start, 17);
  EXPECT_EQ(v.tags[1].end, 22);
  EXPECT_EQ(v.tags[2].start, 23);
  EXPECT_EQ(v.tags[2].end, 30);
  EXPECT_EQ(v.tags[3].code, "H1254");
  EXPECT_EQ(v.tags[3].start, 23);
}

TEST(VerseBuilder, RefusesTextThatWouldReadAsMarkup) {
  for (const char* text : {"a < b", "fish & chips", "x > y"}) {
    VerseBuilder b;
    EXPECT_THROW(b.Text(text), SourceError) << text;
  }
  VerseBuilder open;
  open.Open(Span::kJesus);
  open.Text("Verily");
  EXPECT_THROW(open.Finish(1, false), SourceError);
  VerseBuilder close;
  EXPECT_THROW(close.Close(), SourceError);
}

}  // namespace
}  // namespace tovanel::databuild
