#include "validate.h"

#include <gtest/gtest.h>

namespace tovanel::databuild {
namespace {

Verse V(std::string html, std::vector<std::string> fn = {}, std::vector<Tag> tags = {}) {
  Verse v;
  v.number = 1;
  v.html = std::move(html);
  v.footnotes = std::move(fn);
  v.tags = std::move(tags);
  return v;
}

TEST(ValidateVerse, AcceptsTheClosedSetOfMarkup) {
  EXPECT_NO_THROW(ValidateVerse(V(
      "<span class=\"q\" data-l=\"1\"></span><span class=\"wj\">Go <i>to <span class=\"dn\">Lord</span></i></span>"
      "<sup class=\"fn\" data-i=\"0\"></sup> <span class=\"ins\">TO THE <span class=\"dn\">LORD</span></span>",
      {"or, come"}, {{0, 2, "G5217"}})));
  EXPECT_NO_THROW(ValidateVerse(V("<sup class=\"fn\" data-i=\"0\"></sup>", {"Some authorities insert v. 37."})));
}

TEST(ValidateVerse, NamesEachBrokenInvariant) {
  struct Case {
    Verse verse;
    const char* message;
  };
  const Case cases[] = {
      {V("a<sup class=\"fn\" data-i=\"1\"></sup>", {"x", "y"}), "footnote marker 1 stands where marker 0 belongs"},
      {V("a<sup class=\"fn\" data-i=\"0\"></sup>", {"x", "y"}), "verse has 1 footnote markers for 2 footnotes"},
      {V("a<sup class=\"fn\" data-i=\"0\"></sup>b<sup class=\"fn\" data-i=\"0\"></sup>", {"x", "y"}),
       "footnote marker 0 stands where marker 1 belongs"},
      {V("<b>bold</b>"), "verse html holds a foreign element <b>"},
      {V("<span class=\"wj\" title=\"x\">a</span>"), "foreign element"},
      {V("<i>a <span class=\"q\" data-l=\"1\"></span>b</i>"), "a poetry marker sits inside another element"},
      {V("<span class=\"q\" data-l=\"3\"></span>b"), "foreign element"},
      {V("<i><span class=\"wj\">a</span></i>"), "nests <span class=\"wj\"> where it may not stand"},
      {V("<i>a"), "leaves an element open"},
      {V("a</i>"), "closes </i> out of order"},
      {V("fish &amp; chips"), "verse text holds '&'"},
      {V("a<sup class=\"fn\" data-i=\"0\"></sup>", {"<i>Heb.</i>"}), "a footnote holds markup"},
      {V("In the beginning", {}, {{0, 17, "H7225"}}), "lies outside the verse's 16 characters"},
      {V("In the beginning", {}, {{3, 3, "H7225"}}), "lies outside"},
      {V("In the beginning", {}, {{0, 2, "H07225"}}), "tag code \"H07225\" is malformed"},
      {V("In the beginning", {}, {{0, 2, "G1007a"}}), "malformed"},
  };
  for (const Case& c : cases) {
    try {
      ValidateVerse(c.verse);
      ADD_FAILURE() << "accepted: " << c.verse.html;
    } catch (const SourceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << " / " << c.message;
    }
  }
}

TEST(ValidateChapter, RequiresRisingVerseNumbersAndPlainTitles) {
  Chapter skip = {{Item::Kind::kVerse, V("a"), {}}, {Item::Kind::kVerse, V("b"), {}}};
  skip[0].verse.number = 36;
  skip[1].verse.number = 38;  // a skipped number is allowed
  EXPECT_NO_THROW(ValidateChapter(skip));
  skip[1].verse.number = 36;
  try {
    ValidateChapter(skip);
    ADD_FAILURE();
  } catch (const SourceError& e) {
    EXPECT_STREQ(e.what(), "verse 36 follows verse 36");
  }
  Chapter title = {{Item::Kind::kDescriptiveTitle, {}, ""}};
  EXPECT_THROW(ValidateChapter(title), SourceError);
}

TEST(PlainText, RemovesEveryElement) {
  EXPECT_EQ(PlainText("<span class=\"q\" data-l=\"1\"></span>The <span class=\"dn\">Lord</span> is"
                      "<sup class=\"fn\" data-i=\"0\"></sup> my shepherd"),
            "The Lord is my shepherd");
}

}  // namespace
}  // namespace tovanel::databuild
