/*
 * Checks ShortName against a table of ids, names and expected short forms, from books whose id
 * supplies the stem to ids that do not fit.
 */
#include "bible/short_name.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// Of the last three rows, "x1" has a digit after its letter, "2sam" has another number than the
// name and "kgs" has none. Jonah and Ruth keep the full name because the id is just as long.
TEST(ShortNameTest, BuiltInBooks) {
  const struct {
    std::string_view id, name, shortName;
  } cases[] = {
      {"gen", "Genesis", "Gen"},          {"exod", "Exodus", "Exod"},
      {"1sam", "1 Samuel", "1 Sam"},      {"1kgs", "1 Kings", "1 Kgs"},
      {"ps", "Psalms", "Ps"},             {"song", "Song of Solomon", "Song"},
      {"jonah", "Jonah", "Jonah"},        {"obad", "Obadiah", "Obad"},
      {"phlm", "Philemon", "Phlm"},       {"jas", "James", "Jas"},
      {"1macc", "1 Maccabees", "1 Macc"}, {"wis", "Wisdom of Solomon", "Wis"},
      {"1cor", "1 Corinthians", "1 Cor"}, {"1thess", "1 Thessalonians", "1 Thess"},
      {"ruth", "Ruth", "Ruth"},           {"job", "Job", "Job"},
      {"john", "John", "John"},           {"acts", "Acts", "Acts"},
      {"1john", "1 John", "1 John"},
      // An id that does not fit the name: the first four letters.
      {"x1", "Revelation", "Reve"},
      {"2sam", "1 Samuel", "1 Samu"},
      {"kgs", "1 Kings", "1 King"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortName(c.id, c.name), c.shortName) << c.id;
}

}  // namespace
}  // namespace tovanel
