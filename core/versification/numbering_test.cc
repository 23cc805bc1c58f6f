#include "versification/numbering.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "bible/format_error.h"

namespace tovanel {
namespace {

using Refs = std::vector<std::string>;

// A few rows of the Douay-Rheims numbering, as the built map has them.
constexpr std::string_view kVulgate = R"({"base":"kjv","toBase":{
  "gen.50.22":["gen.50.22","gen.50.23"],
  "exod.39.26":["exod.39.28"],"exod.39.27":["exod.39.28"],
  "ps.3.1":[],"ps.3.2":["ps.3.1"],"ps.3.3":["ps.3.2"],
  "ps.9.1":[],"ps.9.2":["ps.9.1"],"ps.9.22":["ps.10.1"],"ps.9.23":["ps.10.2"],
  "ps.22.1":["ps.23.1"],"ps.22.2":["ps.23.2"],
  "esth.11.1":[],"esth.11.2":[]}})";

// The WEB's four entries.
constexpr std::string_view kWeb = R"({"base":"kjv","toBase":{
  "rom.14.24":["rom.16.25"],"rom.14.25":["rom.16.26"],"rom.14.26":["rom.16.27"],"rom.16.25":[]}})";

class NumberingTest : public ::testing::Test {
 protected:
  Numbering dra_{ParseVerseMap(kVulgate)};
  Numbering web_{ParseVerseMap(kWeb)};
  Numbering darby_{ParseVerseMap(R"({"base":"kjv","toBase":{}})")};
};

TEST_F(NumberingTest, ConvertsVerses) {
  const struct {
    std::string ref;
    const Numbering* from;
    const Numbering* to;
    Refs want;
  } cases[] = {
      {"ps.22.1", &dra_, nullptr, {"ps.23.1"}},
      {"ps.23.1", nullptr, &dra_, {"ps.22.1"}},
      {"ps.3.1", &dra_, nullptr, {}},  // a title has no KJV verse
      {"ps.3.1", nullptr, &dra_, {"ps.3.2"}},
      {"ps.10.1", nullptr, &dra_, {"ps.9.22"}},
      {"exod.39.28", nullptr, &dra_, {"exod.39.26", "exod.39.27"}},
      {"gen.50.22", &dra_, nullptr, {"gen.50.22", "gen.50.23"}},
      {"gen.50.23", nullptr, &dra_, {"gen.50.22"}},
      {"john.3.16", &dra_, nullptr, {"john.3.16"}},  // unlisted: same ref
      {"rom.14.24", &web_, nullptr, {"rom.16.25"}},
      {"rom.16.25", nullptr, &web_, {"rom.14.24"}},
      {"rom.16.25", &web_, nullptr, {}},
      {"rom.16.24", nullptr, &web_, {"rom.16.24"}},
      {"rom.14.24", &web_, &dra_, {"rom.16.25"}},  // through the KJV
      {"ps.22.1", &dra_, &web_, {"ps.23.1"}},
      {"ps.3.1", &dra_, &dra_, {"ps.3.1"}},  // same numbering: as it is
      {"rom.16.25", &darby_, nullptr, {"rom.16.25"}},
      {"rom.16.25", nullptr, &darby_, {"rom.16.25"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Convert(c.ref, c.from, c.to), c.want) << c.ref;
}

TEST_F(NumberingTest, ConvertsChaptersAndPlaces) {
  const struct {
    Place place;
    const Numbering* from;
    const Numbering* to;
    Place want;
  } cases[] = {
      {{"ps", 10, std::nullopt}, nullptr, &dra_, {"ps", 9, 22}},
      {{"ps", 9, std::nullopt}, &dra_, nullptr, {"ps", 9, std::nullopt}},  // verse 2 is KJV 9:1
      {{"ps", 3, 1}, &dra_, nullptr, {"ps", 3, std::nullopt}},  // the title: where the chapter begins
      {{"exod", 39, 28}, nullptr, &dra_, {"exod", 39, 26}},
      {{"ps", 23, 1}, nullptr, &dra_, {"ps", 22, 1}},
      {{"rom", 16, 25}, &web_, nullptr, {"rom", 16, std::nullopt}},
      {{"john", 3, std::nullopt}, nullptr, &web_, {"john", 3, std::nullopt}},
  };
  for (const auto& c : cases) {
    const Place got = ConvertPlace(c.place, c.from, c.to);
    EXPECT_EQ(got, c.want) << c.place.book << " " << c.place.chapter << " -> " << got.book << " " << got.chapter
                           << ":" << got.verse.value_or(0);
  }
}

TEST_F(NumberingTest, ChapterWithNoEquivalentStaysPut) {
  // Every verse of a chapter maps to nothing.
  VerseMap all;
  for (int v = 1; v <= 200; ++v) all.toBase.push_back({RefOf("esth", 11, v), {}});
  const Numbering additions(all);
  EXPECT_EQ(ConvertChapter("esth", 11, &additions, nullptr), (Place{"esth", 11, std::nullopt}));
}

TEST_F(NumberingTest, PlaceInKeepsThePlaceWhenANumberingIsUnknown) {
  const Place kjvPs10{"ps", 10, std::nullopt};
  EXPECT_EQ(PlaceIn(kjvPs10, nullptr, std::nullopt), kjvPs10);
  EXPECT_EQ(PlaceIn(kjvPs10, std::nullopt, &dra_), kjvPs10);
  EXPECT_EQ(PlaceIn(kjvPs10, nullptr, &dra_), (Place{"ps", 9, 22}));
  EXPECT_EQ(PlaceIn(kjvPs10, nullptr, nullptr), kjvPs10);
}

TEST(VerseMapTest, RefusesBrokenMaps) {
  for (const std::string_view json : {
           R"({"base":"vulg","toBase":{}})",
           R"({"base":"kjv"})",
           R"({"base":"kjv","toBase":{"ps.3":[]}})",
           R"({"base":"kjv","toBase":{"ps.3.1":"ps.3.2"}})",
           R"({"base":"kjv","toBase":{"ps.3.1":["ps.3.02"]}})",
           R"({"base":"kjv","toBase":{"esth.10.4":["dan.3.1"]}})",
           "[]",
       }) {
    EXPECT_THROW(ParseVerseMap(json), BibleFormatError) << json;
  }
}

TEST(RefTest, RoundTrips) {
  EXPECT_EQ(RefOf("1sam", 3, 10), "1sam.3.10");
  EXPECT_EQ(PlaceOfRef("1sam.3.10"), (Place{"1sam", 3, 10}));
  for (const std::string_view bad : {"", "john", "john.3", "john.3.", "john.0.1", "John.3.16", "john.3.16.1", ".3.16"}) {
    EXPECT_FALSE(PlaceOfRef(bad).has_value()) << bad;
  }
}

// The maps the data build produced, when it has run. How many entries the
// DRA's map holds is the data build's to verify; these are the
// conversions the reader meets.
std::optional<VerseMap> BuiltMap(const std::string& translation) {
  const char* dir = std::getenv("TOVANEL_BIBLE_DIR");
  if (!dir) return std::nullopt;
  std::ifstream in(std::filesystem::path(dir) / translation / "versification.json");
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return ParseVerseMap(text.str());
}

TEST(BuiltMapsTest, EdgeCasesOnTheShippedMaps) {
  const auto draMap = BuiltMap("dra");
  const auto webMap = BuiltMap("web");
  const auto darbyMap = BuiltMap("darby");
  if (!draMap || !webMap || !darbyMap) GTEST_SKIP() << "no built versification maps";
  // The WEB moves Romans 14:24-26 and gives the two woes of Matthew 23:13-14
  // in the other order; the Darby gives Philippians 1:16-17 in the other
  // order, and otherwise numbers as the KJV does.
  EXPECT_EQ(webMap->toBase.size(), 6u);
  EXPECT_EQ(darbyMap->toBase.size(), 2u);
  const Numbering dra(*draMap), web(*webMap), darby(*darbyMap);
  EXPECT_EQ(Convert("ps.22.1", &dra, nullptr), Refs{"ps.23.1"});
  EXPECT_EQ(Convert("ps.23.1", nullptr, &dra), Refs{"ps.22.1"});
  EXPECT_EQ(Convert("ps.3.1", &dra, nullptr), Refs{});
  EXPECT_EQ(Convert("ps.3.1", nullptr, &dra), Refs{"ps.3.2"});
  EXPECT_EQ(Convert("ps.10.1", nullptr, &dra), Refs{"ps.9.22"});
  EXPECT_EQ(ConvertChapter("ps", 10, nullptr, &dra), (Place{"ps", 9, 22}));
  EXPECT_EQ(ConvertChapter("ps", 9, &dra, nullptr), (Place{"ps", 9, std::nullopt}));
  EXPECT_EQ(Convert("gen.50.22", &dra, nullptr), (Refs{"gen.50.22", "gen.50.23"}));
  EXPECT_EQ(Convert("esth.11.1", &dra, nullptr), Refs{});
  // Esther 11 is an addition: every verse maps to nothing, and the first
  // number past its end stands for itself, so the chapter stays 11.
  EXPECT_EQ(ConvertChapter("esth", 11, &dra, nullptr).chapter, 11);
  EXPECT_EQ(Convert("rom.14.24", &web, nullptr), Refs{"rom.16.25"});
  EXPECT_EQ(Convert("rom.16.25", nullptr, &web), Refs{"rom.14.24"});
  EXPECT_EQ(Convert("rom.16.25", &web, nullptr), Refs{});
  EXPECT_EQ(Convert("rom.16.24", nullptr, &web), Refs{"rom.16.24"});
  EXPECT_EQ(Convert("matt.23.13", &web, nullptr), Refs{"matt.23.14"});
  EXPECT_EQ(Convert("matt.23.14", nullptr, &web), Refs{"matt.23.13"});
  EXPECT_EQ(Convert("acts.8.37", &darby, nullptr), Refs{"acts.8.37"});
  EXPECT_EQ(Convert("phil.1.16", nullptr, &darby), Refs{"phil.1.17"});
  EXPECT_EQ(Convert("jonah.2.1", &dra, nullptr), Refs{"jonah.1.17"});
}

}  // namespace
}  // namespace tovanel
