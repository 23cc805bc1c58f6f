/*
 * Exercises the lenient reading and the strict check of verse markup through tables of rows run in
 * a loop. The two sides differ on purpose: an unknown b element is dropped by PlainText but
 * refused by CheckVerseMarkup.
 */
#include "bible/markup.h"

#include <gtest/gtest.h>

#include "bible/format_error.h"

namespace tovanel {
namespace {

// Rows cover bare text, a footnote marker, poetry markers, nested spans and an unknown element.
// The second row shows that a marker leaves nothing behind, not even a space.
TEST(MarkupTest, PlainTextDropsEveryElement) {
  const struct {
    std::string_view html;
    std::string_view plain;
  } cases[] = {
      {"In the beginning God created the heaven and the earth.",
       "In the beginning God created the heaven and the earth."},
      {"And God saw the light, that <i>it was</i> good: and God divided the light from the darkness."
       "<sup class=\"fn\" data-i=\"0\"></sup>",
       "And God saw the light, that it was good: and God divided the light from the darkness."},
      {"<span class=\"q\" data-l=\"1\"></span>The LORD is my shepherd; <span class=\"q\" data-l=\"2\"></span>I shall "
       "lack nothing.",
       "The LORD is my shepherd; I shall lack nothing."},
      {"<span class=\"wj\">Verily <i>I say</i>, the <span class=\"dn\">Lord</span></span>.", "Verily I say, the Lord."},
      {"<sup class=\"fn\" data-i=\"0\"></sup>", ""},
      {"caf\xC3\xA9 \xE2\x80\x94 <b>bold</b>", "caf\xC3\xA9 \xE2\x80\x94 bold"},  // lenient on unknown markup
  };
  // The streamed html tells which row failed, since the rows share this one line.
  for (const auto& c : cases) EXPECT_EQ(PlainText(c.html), c.plain) << c.html;
}

TEST(MarkupTest, PlainLengthCountsUtf16Units) {
  // The accented letter is two UTF-8 bytes but one UTF-16 unit, so the word counts 4 and not 5.
  EXPECT_EQ(PlainLength("<i>caf\xC3\xA9</i><sup class=\"fn\" data-i=\"0\"></sup>"), 4u);
  // Two units for the first letter, one for the space and one for x make 4; the marker adds none.
  EXPECT_EQ(PlainLength("\xF0\x9D\x90\x80 <span class=\"q\" data-l=\"1\"></span>x"), 4u);  // U+1D400 takes two
  EXPECT_EQ(PlainLength("<sup class=\"fn\" data-i=\"0\"></sup>"), 0u);
}

// Each row pairs markup with the number of footnotes it must hold, since well-formed markup still
// fails when that count is off.
TEST(MarkupTest, AcceptsTheClosedSet) {
  const struct {
    std::string_view html;
    std::size_t footnotes;
  } cases[] = {
      {"plain words", 0},
      {"", 0},
      {"a<sup class=\"fn\" data-i=\"0\"></sup> b<sup class=\"fn\" data-i=\"1\"></sup>", 2},
      {"<span class=\"wj\">I <i>am</i> <span class=\"dn\">Lord</span><sup class=\"fn\" data-i=\"0\"></sup></span>", 1},
      {"<i>the <span class=\"dn\">Lord</span></i>", 0},
      {"<span class=\"ins\">HOLINESS TO THE <span class=\"dn\">Lord</span></span>", 0},
      {"<span class=\"q\" data-l=\"1\"></span>line<span class=\"q\" data-l=\"2\"></span>line", 0},
      {"He said & did", 0},  // a bare ampersand is a character
  };
  for (const auto& c : cases) EXPECT_NO_THROW(CheckVerseMarkup(c.html, c.footnotes)) << c.html;
}

// Each row gives a piece of the message it must draw, so a refusal for some other reason fails the
// test too. An element left open and a tag cut off before its '>' are separate cases with separate
// messages.
TEST(MarkupTest, RefusesWhatBreaksTheRules) {
  const struct {
    std::string_view html;
    std::size_t footnotes;
    std::string_view says;
  } cases[] = {
      {"<b>bold</b>", 0, "not allowed"},
      {"<span class=\"red\">x</span>", 0, "not allowed"},
      {"<i style=\"x\">x</i>", 0, "not allowed"},
      {"<span class=\"q\" data-l=\"3\"></span>", 0, "poetry level 3"},
      {"<span class=\"wj\"><span class=\"q\" data-l=\"1\"></span>x</span>", 0, "may not sit inside"},
      {"<i><span class=\"wj\">x</span></i>", 0, "may not sit inside"},
      {"<span class=\"q\" data-l=\"1\">words</span>", 0, "not empty"},
      {"<sup class=\"fn\" data-i=\"1\"></sup>", 1, "where 0 comes next"},
      {"a<sup class=\"fn\" data-i=\"0\"></sup>", 2, "1 footnote markers for 2 footnotes"},
      {"a", 1, "0 footnote markers for 1 footnotes"},
      {"<i>open", 0, "not closed"},
      {"<i>x</span>", 0, "closes <i>"},
      {"x</i>", 0, "closes nothing"},
      {"x <i", 0, "unclosed tag"},
      {"x > y", 0, "stray"},
      {"Moses&apos; law", 0, "character entity"},
      {"&#8212;", 0, "character entity"},
  };
  for (const auto& c : cases) {
    try {
      CheckVerseMarkup(c.html, c.footnotes);
      // This failure is not fatal, so the rows after a wrongly accepted one still run.
      ADD_FAILURE() << "accepted " << c.html;
    } catch (const BibleFormatError& e) {
      // Looking for a fragment leaves the rest of the wording free to change.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.html << " -> " << e.what();
    }
  }
}

}  // namespace
}  // namespace tovanel
