// The engine against the built King James Version (TOVANEL_BIBLE_DIR, set by
// CTest to frontend/bible). Skipped when the data has not been built.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "search/built_books.h"
#include "search/result_json.h"

namespace tovanel::search {
namespace {

using nlohmann::json;

// The engine is static, so the text is indexed once and the tests share it. A test that changed it
// would affect the tests run after it.
class Kjv : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto books = Books();
    // With no books engine_ stays null, which SetUp turns into a skip.
    if (books.empty()) return;
    engine_ = new Engine;
    engine_->Index("kjv", std::move(books));
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so the bodies can use engine_
    // without checking it for null.
    if (!engine_) GTEST_SKIP() << "the KJV is not built";
  }
  static std::vector<LoadedBook> Books() {
    const char* dir = std::getenv("TOVANEL_BIBLE_DIR");
    return dir ? BuiltBooks(std::filesystem::path(dir) / "kjv") : std::vector<LoadedBook>{};
  }
  static json Search(const std::string& q, bool relevance = false) { return ResultJson(engine_->Search(q, {20, 0, relevance})); }
  static Engine* engine_;
};
Engine* Kjv::engine_ = nullptr;

TEST_F(Kjv, JesusWeptRanksJohn1135First) {
  EXPECT_EQ(Search("jesus wept", true)["results"][0]["ref"], "john.11.35");
  // The trailing space marks "wept" as finished, and the top hit has to stay the same either way.
  EXPECT_EQ(Search("jesus wept ", true)["results"][0]["ref"], "john.11.35");
}

TEST_F(Kjv, References) {
  json r = Search("jn 3:16");
  ASSERT_EQ(r["total"], 1);
  EXPECT_EQ(r["results"][0]["text"].get<std::string>().substr(0, 27), "For God so loved the world,");
  EXPECT_EQ(Search("jn 3")["total"], 36);
  // A verse number the chapter does not have falls back to the whole chapter, so the total equals
  // the 36 of "jn 3".
  EXPECT_EQ(Search("jn 3:99")["total"], 36);
  EXPECT_EQ(Search("1 cor 13")["total"], 13);
  EXPECT_EQ(Search("Jude 5")["results"][0]["ref"], "jude.1.5");
}

TEST_F(Kjv, ScopesAndWords) {
  json r = Search("john 3 love");
  EXPECT_EQ(r["scope"], "john");
  EXPECT_EQ(r["reference"]["chapter"], 3);
  for (const auto& v : r["results"]) EXPECT_EQ(v["bookId"], "john");
  for (const char* q : {"love in john", "john love"}) EXPECT_EQ(Search(q)["scope"], "john") << q;
  EXPECT_EQ(Search("in mark love")["scope"], "mark");
  // A leading "mark" sets no scope by itself, while "in mark" on the line above does.
  EXPECT_EQ(Search("mark love")["scope"], nullptr);
  EXPECT_EQ(Search("genesis")["reference"]["bookId"], "gen");
  // "number" and "judged" are each one edit from a book name (Numbers, Judges) and long enough for
  // ParseReference's fuzzy lookup, yet the engine must report no reference for them.
  EXPECT_EQ(Search("number")["reference"], nullptr);
  EXPECT_EQ(Search("judged")["reference"], nullptr);
}

TEST_F(Kjv, ModernFormsTyposAndCompletion) {
  json you = Search("you ");
  json thee = Search("thee ");
  EXPECT_GT(you["total"].get<int>(), thee["total"].get<int>());  // "you" also finds thee, thou, ye
  json r = Search("pharoah ");
  // Stops the test here when nothing matched, since the next lines read the first result.
  ASSERT_GT(r["total"].get<int>(), 0);
  const std::string text = r["results"][0]["text"];
  EXPECT_NE(text.find("Pharaoh"), std::string::npos);
  // "lov" being typed completes to "loved"; with a trailing space it does not.
  auto loved_marked = [](const json& result) {
    for (const auto& v : result["results"]) {
      // Marks are half-open: in "For God so loved the world" the word "loved" takes offsets 11 to
      // 15, giving [11, 16].
      if (v["ref"] == "john.3.16") return std::find(v["marks"].begin(), v["marks"].end(), json::array({11, 16})) != v["marks"].end();
    }
    return false;
  };
  json typing = Search("for god so lov", true);
  EXPECT_EQ(typing["results"][0]["ref"], "john.3.16");
  EXPECT_TRUE(loved_marked(typing));
  EXPECT_FALSE(loved_marked(Search("for god so lov ", true)));
}

TEST_F(Kjv, QuotedPhrase) {
  json r = Search("\"god so loved\"");
  // Without at least one result the loop below would pass without checking anything.
  ASSERT_GE(r["total"].get<int>(), 1);
  for (const auto& v : r["results"]) {
    EXPECT_NE(v["text"].get<std::string>().find("God so loved"), std::string::npos) << v["ref"];
  }
}

TEST_F(Kjv, SnapshotRoundTrip) {
  const std::string saved = *engine_->Snapshot();
  Engine again;
  // The second engine gets the same books plus the saved text, and must then give the same results
  // and statistics as the first.
  EXPECT_TRUE(again.Index("kjv", Books(), saved));
  EXPECT_EQ(ResultJson(again.Search("jesus wept", {20, 0, true})), Search("jesus wept", true));
  EXPECT_EQ(again.Stats(), engine_->Stats());
}

}  // namespace
}  // namespace tovanel::search
