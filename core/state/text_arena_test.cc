/*
 * Checks that the arena's views keep their text while later copies open new blocks, by comparing
 * them only after the copying is done.
 */
#include "state/text_arena.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(TextArenaTest, CopiesStayPutWhileMoreArrive) {
  TextArena arena;
  std::vector<std::string> texts;
  std::vector<std::string_view> copies;
  // Enough to fill several blocks, with one text longer than a block.
  for (int i = 0; i < 5000; ++i) texts.push_back("1700000000000/notes/" + std::to_string(i) + "/update/v1");
  // The 5,000 keys come to about 169,000 bytes, or three blocks. This text gets a block of exactly
  // its size, so the next text that is not empty must open another.
  texts.push_back(std::string(200000, 'x'));
  texts.push_back("");
  texts.push_back("after the long one");
  for (const std::string& t : texts) copies.push_back(arena.Copy(t));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(copies[i], texts[i]) << i;
    // An empty text has no bytes to copy, so its pointer proves nothing.
    if (!texts[i].empty()) EXPECT_NE(copies[i].data(), texts[i].data()) << "a copy, not the original";
  }
  arena.Clear();
  EXPECT_EQ(arena.Copy("again"), "again");
}

TEST(TextArenaTest, JoinsPartsIntoOneCopy) {
  TextArena arena;
  std::string id = "0000abcd-0000-4000-8000-000000001234";
  std::string_view quoted = arena.Copy({"\"", id, "\""});
  EXPECT_EQ(quoted, "\"" + id + "\"");
  EXPECT_EQ(arena.Copy({}), "");
  std::string long_part(100000, 'y');
  EXPECT_EQ(arena.Copy({"[", long_part, "]"}), "[" + long_part + "]") << "longer than a block";
  EXPECT_EQ(quoted, "\"" + id + "\"") << "earlier copies stay";
}

}  // namespace
}  // namespace tovanel
