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
      // The markup rules themselves are the core's and tested there; these
      // show that their faults come out as the data build's.
      {V("a<sup class=\"fn\" data-i=\"0\"></sup>", {"x", "y"}), "1 footnote markers for 2 footnotes"},
      {V("<b>bold</b>"), "element <b> is not allowed"},
      {V("fish &amp; chips"), "character entity &amp;"},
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

}  // namespace
}  // namespace tovanel::databuild
