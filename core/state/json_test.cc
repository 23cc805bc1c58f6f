#include "state/json.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(ReadCompactTest, ReadsExactlyWhatDumpWrites) {
  const char* written[] = {
      R"({})", R"([])", R"(0)", R"(-7)", R"(123456789012345678)", R"(true)", R"(null)",
      R"({"a":{"b":[1,-2,{"c":false}]},"d":""})",
      "{\"t\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82 \x7f\"}",
      R"({"e":"\"\\\b\f\n\r\t\u0000\u001f"})",
      R"("plain")",
  };
  for (const char* text : written) {
    SCOPED_TRACE(text);
    std::optional<Json> read = ReadCompact(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, Json::parse(text));
    EXPECT_EQ(read->type(), Json::parse(text).type());
    EXPECT_EQ(Dump(*read), text);
  }
}

TEST(ReadCompactTest, RefusesEveryOtherSpelling) {
  const char* other[] = {
      R"( {})", R"({} )", R"({"a": 1})", R"({"a":1,"a":2})", R"([1,])", R"({"a":1,})",
      R"(-0)", R"(01)", R"(1.5)", R"(1e3)", R"(1234567890123456789)",
      R"("\/")", R"("\u00e9")", R"("\u000a")", R"("\u001F")", R"("\x")",
      "\"\x01\"", "\"\xc3\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"",
      R"(tru)", R"(nul)", R"({"a")", R"("open)", "", "text",
  };
  for (const char* text : other) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ReadCompact(text));
  }
  std::string deep(201, '[');
  deep += std::string(201, ']');
  EXPECT_FALSE(ReadCompact(deep)) << "deeper than the core writes back";
}

}  // namespace
}  // namespace tovanel
