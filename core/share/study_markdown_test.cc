/*
 * Compares whole outputs character by character, so a change in blank lines, spacing or quote
 * marks fails here as well as a change in the words.
 */
#include "share/study_markdown.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(StudyMarkdownTest, WritesTitleHeadingsQuotesAndBodies) {
  // The line feed after the name must not reach the title, and the second note shows that an empty
  // heading and quote leave no stray lines behind.
  const std::string md = StudyMarkdown(
      "Grace\n", {{"John 3:16 (KJV)", "For God so loved the world", "The whole gospel.\nIn one verse."},
                  {"", "", "Read slowly."},
                  {"Romans 5:8 (WEB)", "But God commends his own love toward us", ""}});
  EXPECT_EQ(md,
            "# Grace\n"
            "\n## John 3:16 (KJV)\n\n> For God so loved the world\n\nThe whole gospel.\nIn one verse.\n"
            "\nRead slowly.\n"
            "\n## Romans 5:8 (WEB)\n\n> But God commends his own love toward us\n");
  EXPECT_EQ(StudyMarkdown("Empty", {}), "# Empty\n");
}

TEST(StudyMarkdownTest, QuotesEveryLineOfAQuote) {
  EXPECT_EQ(StudyMarkdown("S", {{"", "one\r\n\ntwo", "b"}}), "# S\n\n> one\n>\n> two\n\nb\n");
}

TEST(StudyMarkdownTest, NamesTheFileAfterTheStudy) {
  EXPECT_EQ(ExportFileName("Romans road"), "Romans road.md");
  EXPECT_EQ(ExportFileName("a/b: c?"), "a-b- c-.md");
  // The slash is replaced before the leading dots are stripped, so the name goes from ../x to ..-x
  // to -x.
  EXPECT_EQ(ExportFileName("../x"), "-x.md");
  EXPECT_EQ(ExportFileName("  "), "Study.md");
}

TEST(StudyMarkdownTest, HeadsANoteWithItsReference) {
  EXPECT_EQ(NoteHeading("John", "john.3.16", "", "KJV"), "John 3:16 (KJV)");
  EXPECT_EQ(NoteHeading("John", "john.3.16", "john.3.18", "KJV"), "John 3:16-18 (KJV)");
  // An end on the same verse adds no range.
  EXPECT_EQ(NoteHeading("John", "john.3.16", "john.3.16", ""), "John 3:16");
  EXPECT_EQ(NoteHeading("John", "", "", "KJV"), "");
}

}  // namespace
}  // namespace tovanel
