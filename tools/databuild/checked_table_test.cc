/*
 * Tests checked tables in two stages: reading rows from a file, and applying rows to a
 * versification map. The reading tests write small tables to the temporary directory and parse
 * them back. The applying tests build CheckedRow values by hand and run them against the small
 * translation from Sample, so they depend on no file. In both stages a refusal is tested by
 * catching SourceError and looking for a piece of its message.
 */
#include "checked_table.h"

#include <gtest/gtest.h>

#include <fstream>

#include "versification.h"

namespace tovanel::databuild {
namespace {
namespace fs = std::filesystem;

fs::path WriteTable(const std::string& name, const std::string& text) {
  const fs::path file = fs::path(::testing::TempDir()) / name;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before anyone reads it.
  std::ofstream(file) << text;
  return file;
}

// A translation with Genesis 50:21-23 and Jonah 1:17, 2:1-2.
Translation Sample() {
  auto chapter = [](std::vector<int> numbers) {
    Chapter c;
    for (int n : numbers) c.push_back({Item::Kind::kVerse, Verse{.number = n, .html = "text"}, {}});
    return c;
  };
  Translation t{.id = "dra", .abbr = "DRA"};
  Book gen{.id = "gen"};
  // All 50 chapters must exist so that index 49 is chapter 50; the other 49 stay empty.
  gen.chapters.resize(50);
  gen.chapters[49] = chapter({21, 22, 23});
  Book jonah{.id = "jonah", .chapters = {chapter({17}), chapter({1, 2})}};
  t.books = {gen, jonah};
  return t;
}

// Wraps the given "toBase" object in a whole map whose base is the KJV.
Json Map(const std::string& to_base) {
  return Json::parse(R"({"base":"kjv","toBase":)" + to_base + "}");
}

TEST(CheckedTable, ReadsRowsWithTheirReasons) {
  const fs::path file = WriteTable("read.tsv",
                                   "# DRA\tKJV\treason\n"
                                   "\n"
                                   "gen.50.22\tgen.50.22,gen.50.23\tboth halves\n"
                                   "esth.11.1\t-\tan addition\n");
  const std::vector<CheckedRow> rows = ReadCheckedTable(file);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ref, "gen.50.22");
  EXPECT_EQ(rows[0].kjv, (std::vector<std::string>{"gen.50.22", "gen.50.23"}));
  EXPECT_EQ(rows[0].reason, "both halves");
  EXPECT_EQ(rows[0].line, 3);
  EXPECT_TRUE(rows[1].kjv.empty());
  // A missing file means no decisions, not an error.
  EXPECT_TRUE(ReadCheckedTable(fs::path(::testing::TempDir()) / "absent.tsv").empty());
}

TEST(CheckedTable, RefusesMalformedRowsNamingTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"gen.1.1\tgen.1.1\n", "line 1: a row needs a verse, its KJV verses and a reason"},
      {"gen.1.1\tgen.1.1\t\n", "a row needs"},
      {"# c\nGen.1.1\tgen.1.1\twhy\n", "line 2: \"Gen.1.1\" is not a verse ref"},
      {"gen.1.1\tgen.1\twhy\n", "\"gen.1\" is not a KJV verse ref"},
      {"gen.1.1\t\twhy\n", "no KJV verses; write - for none"},
      {"gen.1.1\tgen.1.1\twhy\ngen.1.1\t-\twhy\n", "line 2: gen.1.1 is decided twice"},
  };
  for (const auto& [text, message] : cases) {
    try {
      ReadCheckedTable(WriteTable("bad.tsv", text));
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const SourceError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(CheckedTable, RowsWinAndTheMapKeepsReadingOrder) {
  Json map = Map(R"({"gen.50.22":["gen.50.22","gen.50.23"],"jonah.2.1":["jonah.2.1"],"jonah.2.2":["jonah.2.1"]})");
  // The rows stand out of reading order, so the order expected below cannot come from appending
  // them as they are given.
  const std::vector<CheckedRow> rows = {{.ref = "jonah.2.2", .kjv = {"jonah.2.1"}, .line = 1},
                                        {.ref = "jonah.2.1", .kjv = {"jonah.1.17"}, .line = 2},
                                        {.ref = "gen.50.22", .kjv = {"gen.50.22"}, .line = 3},
                                        {.ref = "gen.50.21", .kjv = {}, .line = 4}};
  ApplyCheckedRows(Sample(), rows, "t.tsv", &map);
  // Comparing the dumped text checks the order of the keys as well as their values. Genesis 50:22
  // had an entry, but its row maps it to itself, so the entry goes. Genesis 50:21 keeps an empty
  // list, which says that it has no KJV verse.
  EXPECT_EQ(map["toBase"].dump(),
            R"({"gen.50.21":[],"jonah.2.1":["jonah.1.17"],"jonah.2.2":["jonah.2.1"]})")
      << "a row that maps a verse to its own ref leaves the map";
}

TEST(CheckedTable, ARowNamingAVerseNeitherTextHasFailsTheBuild) {
  // The first two rows name verses that Sample lacks. The next three start from a verse it has, so
  // the target is at fault: a verse past the end of Genesis 50, a chapter past 50, and a book
  // outside the KJV table. In the last, both verses exist, and only the change of book is refused.
  const std::pair<CheckedRow, const char*> cases[] = {
      {{.ref = "gen.50.26", .kjv = {"gen.50.26"}, .line = 7}, "t.tsv: line 7: the DRA has no verse gen.50.26"},
      {{.ref = "jonah.3.1", .kjv = {"jonah.3.1"}, .line = 2}, "the DRA has no verse jonah.3.1"},
      {{.ref = "gen.50.23", .kjv = {"gen.50.27"}, .line = 3}, "t.tsv: line 3: the KJV has no verse gen.50.27"},
      {{.ref = "gen.50.23", .kjv = {"gen.51.1"}, .line = 3}, "the KJV has no verse gen.51.1"},
      {{.ref = "gen.50.23", .kjv = {"tob.1.1"}, .line = 3}, "the KJV has no verse tob.1.1"},
      {{.ref = "jonah.1.17", .kjv = {"obad.1.21"}, .line = 4}, "jonah.1.17 maps into another book"},
  };
  for (const auto& [row, message] : cases) {
    Json map = Map("{}");
    try {
      ApplyCheckedRows(Sample(), {row}, "t.tsv", &map);
      ADD_FAILURE() << "accepted: " << row.ref;
    } catch (const SourceError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace tovanel::databuild
