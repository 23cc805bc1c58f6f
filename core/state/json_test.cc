#include "state/json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

std::string LibraryDump(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

TEST(DumpTest, WritesWhatTheLibraryWrites) {
  std::vector<Json> values = {
      nullptr, true, false, 0, -1, std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::uint64_t>::max(), 1.5, 1.0, -0.0, 1e21, 0.1, std::nan(""),
      "", Json::object(), Json::array(),
      Json::parse(R"({"b":[1,{"c":[]},"x"],"a":{"":null},"\u0001k\"":-3})"),
  };
  // Every byte value, alone and at each place around an eight-byte word
  // of plain text, so that a run's end is found wherever it falls.
  for (int b = 0; b < 256; ++b) {
    for (std::size_t before : {0, 1, 7, 8, 9, 15}) {
      std::string text = std::string(before, 'p') + static_cast<char>(b) + "tail of text";
      values.push_back(text);
    }
  }
  // Well-formed and ill-formed UTF-8, in texts and in names, and cut short
  // at the end.
  for (const char* text : {"caf\xc3\xa9", "\xe2\x82\xac\xf0\x9f\x99\x82", "\xc3", "a\xc3", "\xc0\xaf",
                           "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff", "ok \xe2\x82", "\xf0\x9f\x99",
                           "\x80 trailing", "mixed \xc3\xa9 then \xc3 and \"quoted\""}) {
    values.push_back(text);
    values.push_back(Json{{text, text}});
  }
  for (const Json& value : values) {
    std::string expected = LibraryDump(value);
    SCOPED_TRACE(expected);
    EXPECT_EQ(Dump(value), expected);
    std::string appended = "[";
    AppendJson(appended, value);
    EXPECT_EQ(appended, "[" + expected);
  }
}

TEST(ReadCompactTest, ReadsExactlyWhatDumpWrites) {
  const char* written[] = {
      R"({})", R"([])", R"(0)", R"(-7)", R"(123456789012345678)", R"(true)", R"(null)",
      R"({"a":{"b":[1,-2,{"c":false}]},"d":""})",
      "{\"t\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82 \x7f\"}",
      R"({"e":"\"\\\b\f\n\r\t\u0000\u001f"})",
      R"({"a\"b":"plain, then \t, then plain","\\":"\u0001","c":"\n"})",
      R"("plain")",
  };
  // Each read into a new place, and into one place after the other: what
  // the place held before must not show through.
  Json reused = Json::parse(R"({"old":1,"older":[2],"a":"kept?"})");
  for (const char* text : written) {
    SCOPED_TRACE(text);
    Json fresh;
    for (Json* place : {&fresh, &reused}) {
      ASSERT_TRUE(ReadCompact(text, *place));
      EXPECT_EQ(*place, Json::parse(text));
      EXPECT_EQ(place->type(), Json::parse(text).type());
      EXPECT_EQ(Dump(*place), text);
    }
    // A record splits into its fields as written; nothing else splits.
    CompactFields fields;
    ASSERT_EQ(SplitCompactRecord(text, fields), fresh.is_object());
    if (!fresh.is_object()) continue;
    ASSERT_EQ(fields.size(), fresh.size());
    std::string joined = "{";
    for (const CompactField& f : fields) {
      if (joined.size() > 1) joined += ',';
      joined += "\"" + std::string(f.name) + "\":" + std::string(f.value);
      EXPECT_GE(f.value.data(), text) << "a view of the text";
    }
    EXPECT_EQ(joined + "}", text);
  }
}

TEST(ReadCompactTest, RefusesEveryOtherSpelling) {
  const char* other[] = {
      R"( {})", R"({} )", R"({"a": 1})", R"({"a":1,"a":2})", R"({"\n":1,"\n":2})", R"([1,])", R"({"a":1,})",
      R"(-0)", R"(01)", R"(1.5)", R"(1e3)", R"(1234567890123456789)",
      R"("\/")", R"("\u00e9")", R"("\u000a")", R"("\u001F")", R"("\x")",
      "\"\x01\"", "\"\xc3\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"",
      R"(tru)", R"(nul)", R"({"a")", R"("open)", "", "text",
  };
  for (const char* text : other) {
    SCOPED_TRACE(text);
    Json read;
    EXPECT_FALSE(ReadCompact(text, read));
    CompactFields fields;
    EXPECT_FALSE(SplitCompactRecord(text, fields));
  }
  std::string deep(201, '[');
  deep += std::string(201, ']');
  Json read;
  EXPECT_FALSE(ReadCompact(deep, read)) << "deeper than the core writes back";
  // The same depth counted from the record: 200 lists inside it are too many.
  std::string deep_field = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}";
  CompactFields fields;
  EXPECT_FALSE(SplitCompactRecord(deep_field, fields));
  EXPECT_TRUE(SplitCompactRecord("{\"a\":" + std::string(199, '[') + std::string(199, ']') + "}", fields));
}

}  // namespace
}  // namespace tovanel
