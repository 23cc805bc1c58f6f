/*
 * Exercises the text form of an event. MakeEvent builds one from its parts, key() joins them with
 * slashes, and ParseEvent finds such a key in a text and pairs it with an optional payload, read
 * as ParsePayload reads it. The data comes back out through local(), which RawLine joins to the
 * key and which line() must agree with. FoldsBefore, which orders events, and TimeOf, which reads
 * the time at the head of a text, come last.
 */
#include "state/event.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The time is the fifth argument but leads the key.
TEST(EventTest, KeyJoinsPartsAndReadsBack) {
  Event e = MakeEvent("notes", "a1b2-c3", "create", Json{{"body", "x"}}, 1700000000123, "v1");
  EXPECT_EQ(e.key(), "1700000000123/notes/a1b2-c3/create/v1");
  auto back = ParseEvent(e.key(), std::string_view(R"({"body":"x"})"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->key(), e.key());
  EXPECT_EQ(back->data(), e.data());
}

TEST(EventTest, ParseKeyFindsTheFirstMatchAndCanonicalises) {
  struct Case {
    std::string_view text;
    std::string_view key;  // empty: does not parse
  };
  // A time that is too large fails whole, and the search does not retry from a later digit:
  // 9007199254740992 would otherwise yield 7199254740992 once its first digits were skipped. The
  // number that wraps 64 bits would come out as 1 if the overflow went unnoticed.
  const Case cases[] = {
      {"1/notes/n1/create/v1", "1/notes/n1/create/v1"},
      {"junk 0042/stories/notes-x:1/rename/v1.2 tail", "42/stories/notes-x:1/rename/v1.2"},
      {"x/1/a/b/c", ""},                        // the version is missing
      {"1/a/b/c/d/e", "1/a/b/c/d"},
      {"a12/b/c/d/e", "12/b/c/d/e"},            // search, not anchored
      {"1/no-dash/x/y/z", ""},                  // collections take no dash
      {"1//x/y/z", ""},
      {"12/a/b/c", ""},
      {"99999999999999999999/a/b/c/d", ""},     // beyond a script number
      {"9007199254740991/a/b/c/d", "9007199254740991/a/b/c/d"},
      {"9007199254740992/a/b/c/d", ""},
      {"5/a/b/c/d", "5/a/b/c/d"},
      {"007/a/b/c/d", "7/a/b/c/d"},             // leading zeros dropped
      {"0/a/b/c/d", "0/a/b/c/d"},
      {"000/a/b/c/d", "0/a/b/c/d"},
      {"00000000000000000000009007199254740991/a/b/c/d", "9007199254740991/a/b/c/d"},
      {"18446744073709551617/a/b/c/d", ""},     // wraps a 64-bit number
      {"99999999999999999999/a/b/c/d 3/e/f/g/h", "3/e/f/g/h"},
      {"", ""},
  };
  for (const Case& c : cases) {
    auto event = ParseEvent(c.text, std::nullopt);
    if (c.key.empty()) {
      EXPECT_FALSE(event) << c.text;
    } else {
      // ASSERT_TRUE leaves the test on failure, since the next line dereferences the event.
      ASSERT_TRUE(event) << c.text;
      EXPECT_EQ(event->key(), c.key) << c.text;
    }
  }
}

TEST(EventTest, PayloadIsJsonOrElseTheTextItself) {
  EXPECT_EQ(ParsePayload(std::string_view(R"({"a":[1,2]})")), (Json{{"a", {1, 2}}}));
  EXPECT_EQ(ParsePayload(std::string_view("hello there")), Json("hello there"));
  EXPECT_EQ(ParsePayload(std::string_view("")), Json(""));
  EXPECT_EQ(ParsePayload(std::string_view("12")), Json(12));
  EXPECT_TRUE(ParsePayload(std::nullopt).is_null());
  // The brackets balance, so this is valid JSON and only its depth of 5000 keeps it as text.
  std::string deep(5000, '[');
  deep += std::string(5000, ']');
  EXPECT_EQ(ParsePayload(std::string_view(deep)), Json(deep)) << "too deep to write back: kept as text";
}

TEST(EventTest, LocalFormAndRawLine) {
  Event record = MakeEvent("notes", "n", "delete", Json::object(), 5, "v1");
  Event text = MakeEvent("notes", "n", "update", Json("  plain "), 6, "v1");
  Event null = MakeEvent("notes", "n", "move", nullptr, 7, "v1");
  EXPECT_EQ(record.local(), "{}");
  EXPECT_EQ(text.local(), "  plain ");
  EXPECT_EQ(null.local(), std::nullopt);
  EXPECT_EQ(RawLine(record.key(), record.local()), "5/notes/n/delete/v1 {}");
  // One separating space and the text's own two leading ones make three, while its trailing space
  // is dropped.
  EXPECT_EQ(RawLine(text.key(), text.local()), "6/notes/n/update/v1   plain");
  EXPECT_EQ(RawLine(null.key(), null.local()), "7/notes/n/move/v1");
  EXPECT_EQ(RawLine("8/a/b/c/d", std::string()), "8/a/b/c/d");
}

// The line an event keeps from its payload is the one its data writes,
// whichever spelling of that data the payload used.
TEST(EventTest, KeptLineIsTheLineTheDataWrites) {
  struct Case {
    std::optional<std::string_view> payload;
    const char* line;
  } cases[] = {
      {std::nullopt, "9/notes/n/move/v1"},
      {"null", "9/notes/n/move/v1"},
      {" null ", "9/notes/n/move/v1"},
      {R"({"a":1})", R"(9/notes/n/move/v1 {"a":1})"},
      {R"({ "a" : 1 })", R"(9/notes/n/move/v1 {"a":1})"},
      {R"("quoted")", "9/notes/n/move/v1 quoted"},
      {"bare text", "9/notes/n/move/v1 bare text"},
  };
  for (const Case& c : cases) {
    auto e = ParseEvent("9/notes/n/move/v1", c.payload);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->line(), c.line) << c.payload.value_or("(none)");
    EXPECT_EQ(e->line(), RawLine(e->key(), e->local())) << c.payload.value_or("(none)");
  }
}

// An id of a/b shows why: its key 1/notes/a/b/create/v1 would read back as 1/notes/a/b/create,
// just as the parsing cases above drop a sixth part.
TEST(EventTest, MakeEventRefusesPartsThatWouldNotReadBack) {
  EXPECT_THROW(MakeEvent("notes", "a/b", "create", nullptr, 1, "v1"), std::invalid_argument);
  EXPECT_THROW(MakeEvent("notes", "a b", "create", nullptr, 1, "v1"), std::invalid_argument);
  EXPECT_THROW(MakeEvent("no-tes", "a", "create", nullptr, 1, "v1"), std::invalid_argument);
  EXPECT_THROW(MakeEvent("notes", "", "create", nullptr, 1, "v1"), std::invalid_argument);
  EXPECT_THROW(MakeEvent("notes", "a", "create", nullptr, -1, "v1"), std::invalid_argument);
}

TEST(EventTest, FoldOrderIsTimeThenKey) {
  Event note = MakeEvent("notes", "z", "create", nullptr, 10, "v1");
  Event story = MakeEvent("stories", "a", "create", nullptr, 10, "v1");
  Event early = MakeEvent("stories", "a", "create", nullptr, 9, "v1");
  // Both keys start with 10, so the collection decides and the ids z and a are never reached.
  EXPECT_TRUE(FoldsBefore(note, story)) << "same millisecond: notes before stories";
  // As text 9 sorts after 10, so this holds only if times compare as numbers.
  EXPECT_TRUE(FoldsBefore(early, note));
  EXPECT_EQ(TimeOf("0012/x"), 12);
  // Digits must lead here, whereas ParseEvent skips the letter in a12/b/c/d/e.
  EXPECT_EQ(TimeOf("x12"), 0);
}

}  // namespace
}  // namespace tovanel
