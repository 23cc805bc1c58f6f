// Checks the data the build wrote into frontend/bible against what readers
// of the files rely on, with spot checks of known verses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "archives.h"
#include "bible/markup.h"
#include "books.h"
#include "gzip.h"
#include "output.h"
#include "validate.h"

namespace tovanel::databuild {
namespace {
namespace fs = std::filesystem;

// The default is relative, so without the variable the tests must run from the directory that
// holds "frontend".
fs::path BibleDir() {
  const char* dir = std::getenv("TOVANEL_BIBLE_DIR");
  return dir ? fs::path(dir) : fs::path("frontend/bible");
}

// The extension decides: ".jsonz" is unpacked first, anything else is parsed as it stands.
Json ReadJson(const fs::path& file) {
  std::string bytes = ReadFile(file);
  return Json::parse(file.extension() == ".jsonz" ? Gunzip(bytes) : bytes);
}

// Chapters are counted from 1 here and from 0 in the array. Headings and colophons have no "v" and
// are passed over. A verse that isn't there comes back as a JSON null, which the tests ask for
// with is_null().
Json Verse(const Json& book, int chapter, int verse) {
  for (const Json& item : book["chapters"][chapter - 1])
    if (item.contains("v") && item["v"] == verse) return item;
  return nullptr;
}

class BibleData : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so a tree without built data reports skipped
  // tests, not failures.
  void SetUp() override {
    if (!fs::exists(BibleDir() / "catalog.json")) GTEST_SKIP() << "no built data in " << BibleDir();
  }
};

TEST_F(BibleData, CatalogListsEveryAddOnByIdWithTheSizesOfItsManifest) {
  Json catalog = ReadJson(BibleDir() / "catalog.json");
  std::vector<std::string> ids;
  for (const Json& e : catalog) ids.push_back(e["id"]);
  // The comparison is exact, so a new add-on must be added here, in its place by id.
  EXPECT_EQ(ids, (std::vector<std::string>{"asv", "darby", "dra", "kjv", "strongs", "web", "ylt"}));
  for (const Json& e : catalog) {
    Json m = ReadJson(BibleDir() / e["id"].get<std::string>() / "addon.json");
    EXPECT_EQ(e["url"], "bible/" + e["id"].get<std::string>() + "/addon.json");
    EXPECT_EQ(e["size"], m["size"]) << e["id"];
    EXPECT_EQ(e["sizeRaw"], m["sizeRaw"]) << e["id"];
    EXPECT_EQ(e["version"], m["version"]) << e["id"];
    // The catalog gives only the number of books, where the manifest has the list; the file
    // pattern and the versification map are left to the manifest.
    if (e["type"] == "translation") {
      EXPECT_EQ(e["books"], m["books"].size()) << e["id"];
      EXPECT_FALSE(e.contains("files"));
      EXPECT_FALSE(e.contains("versificationMap"));
    }
  }
}

TEST_F(BibleData, EveryTranslationHasItsBooksChaptersAndTrueSizes) {
  const std::map<std::string, std::size_t> book_counts = {{"asv", 66}, {"darby", 66}, {"dra", 73},
                                                          {"kjv", 66}, {"web", 66},   {"ylt", 66}};
  Json index = ReadJson(BibleDir() / "translations.json");
  // With the sizes equal, the at() below also catches an id that isn't in the table, by throwing.
  ASSERT_EQ(index.size(), book_counts.size());
  for (const Json& entry : index) {
    const std::string id = entry["id"];
    Json m = ReadJson(BibleDir() / id / "addon.json");
    // Unlike the catalog, this index repeats the manifest's whole book list.
    EXPECT_EQ(entry["books"], m["books"]) << id;
    ASSERT_EQ(m["books"].size(), book_counts.at(id)) << id;
    EXPECT_EQ(m["files"], "{book}.jsonz");
    EXPECT_EQ(m["compression"], "gzip");
    std::uint64_t stored = 0, raw = 0;
    for (const Json& b : m["books"]) {
      const std::string book = b["id"];
      const BookInfo* info = FindBook(book);
      ASSERT_NE(info, nullptr) << book;
      // The book table's chapter count holds for each translation but for the DRA's longer Esther
      // and Daniel, set next.
      int expected = info->chapters;
      if (id == "dra" && book == "esth") expected = 16;
      if (id == "dra" && book == "dan") expected = 14;
      EXPECT_EQ(b["chapters"], expected) << id << " " << book;
      EXPECT_EQ(b["aliases"][0], book);
      const fs::path file = BibleDir() / id / (book + ".jsonz");
      // Packed and unpacked bytes are both kept, since each is summed against a size of its own in
      // the manifest.
      std::string bytes = ReadFile(file);
      std::string text = Gunzip(bytes);
      stored += bytes.size();
      raw += text.size();
      Json data = Json::parse(text);
      EXPECT_EQ(data["id"], book);
      EXPECT_EQ(data["name"], b["name"]);
      EXPECT_EQ(data["chapters"].size(), b["chapters"].get<std::size_t>()) << id << " " << book;
    }
    // "size" is the sum of the gzipped files, "sizeRaw" that of the JSON text inside them.
    EXPECT_EQ(m["size"], stored) << id;
    EXPECT_EQ(m["sizeRaw"], raw) << id;
  }
  // The DRA places its seven books between Malachi and Matthew.
  Json dra = ReadJson(BibleDir() / "dra" / "addon.json");
  // Counted from 0, Malachi as the 39th book is at 38, the seven books take 39 to 45, and Matthew
  // follows at 46.
  EXPECT_EQ(dra["books"][38]["id"], "mal");
  EXPECT_EQ(dra["books"][39]["id"], "tob");
  EXPECT_EQ(dra["books"][45]["id"], "2macc");
  EXPECT_EQ(dra["books"][46]["id"], "matt");
}

TEST_F(BibleData, KjvGenesisOneOneAndItsTags) {
  Json gen = ReadJson(BibleDir() / "kjv" / "gen.jsonz");
  // The book's title is an item of chapter 1, ahead of its first verse.
  EXPECT_EQ(gen["chapters"][0][0], Json::parse(R"({"h":"THE FIRST BOOK OF MOSES CALLED GENESIS","book":true})"));
  Json v1 = Verse(gen, 1, 1);
  const std::string plain = PlainText(v1["html"].get<std::string>());
  EXPECT_EQ(plain, "In the beginning God created the heaven and the earth.");
  // The tags below count characters in this plain text, so a change in its length would shift them
  // off their words.
  EXPECT_EQ(plain.size(), 54u);
  Json tags = ReadJson(BibleDir() / "strongs" / "tags" / "kjv" / "gen.jsonz");
  EXPECT_EQ(tags["id"], "gen");
  // Each tag is a start, an end just past the last character, and a number. "In the beginning" is
  // 0 to 16, and "God" is 17 to 20 after the space. The last tag ends at 53, leaving out the full
  // stop of the 54 characters. Two tags may share a range, as at 21 to 28 for "created".
  EXPECT_EQ(tags["chapters"][0]["1"], Json::parse(R"([[0,16,"H7225"],[17,20,"H430"],[21,28,"H853"],
      [21,28,"H1254"],[29,39,"H8064"],[40,43,"H853"],[44,53,"H776"]])"));
}

TEST_F(BibleData, KjvGenesisOneFourHasItsFootnote) {
  Json v4 = Verse(ReadJson(BibleDir() / "kjv" / "gen.jsonz"), 1, 4);
  // The note's place is an empty element whose data-i is the index into "fn", here 0 for the first
  // and only note.
  EXPECT_EQ(v4["html"],
            "And God saw the light, that <i>it was</i> good: and God divided the light from the darkness."
            "<sup class=\"fn\" data-i=\"0\"></sup>");
  EXPECT_EQ(v4["fn"], Json::parse(R"(["the light from…: Heb. between the light and between the darkness"])"));
}

TEST_F(BibleData, WebPsalmTwentyThreeOneHasTwoPoetryLines) {
  Json v = Verse(ReadJson(BibleDir() / "web" / "ps.jsonz"), 23, 1);
  // The line markers are empty and stand before the text they open, so the words aren't wrapped in
  // them.
  EXPECT_EQ(v["html"],
            "<span class=\"q\" data-l=\"1\"></span>Yahweh is my shepherd: <span class=\"q\" data-l=\"2\"></span>"
            "I shall lack nothing.");
}

TEST_F(BibleData, OmittedVersesAndSkippedNumbers) {
  // Two ways to omit a verse: the ASV keeps the number with empty text and a note, while the Darby
  // has no item for it, so the numbers go from 36 to 38.
  Json asv = Verse(ReadJson(BibleDir() / "asv" / "acts.jsonz"), 8, 37);
  EXPECT_EQ(PlainText(asv["html"].get<std::string>()), "");
  EXPECT_EQ(asv["fn"].size(), 1u);
  Json darby = ReadJson(BibleDir() / "darby" / "acts.jsonz");
  EXPECT_FALSE(Verse(darby, 8, 36).is_null());
  EXPECT_TRUE(Verse(darby, 8, 37).is_null());
  EXPECT_FALSE(Verse(darby, 8, 38).is_null());
}

TEST_F(BibleData, VersificationMaps) {
  // The Darby and the WEB number as the KJV, but give two clauses or two
  // woes in the other order; their checked tables say so.
  Json darby = ReadJson(BibleDir() / "darby" / "versification.json");
  // A swap needs a row for both verses. The whole file is compared, so any further row would fail
  // the test.
  EXPECT_EQ(darby, Json::parse(R"({"base":"kjv","toBase":{"phil.1.16":["phil.1.17"],"phil.1.17":["phil.1.16"]}})"));
  Json web = ReadJson(BibleDir() / "web" / "versification.json");
  // The three verses at the end of Romans 14 map to the end of Romans 16. The WEB's own 16.25 has
  // an empty list, meaning no KJV verse; without a row it would count as the KJV verse of the same
  // number.
  EXPECT_EQ(web["toBase"], Json::parse(R"({"matt.23.13":["matt.23.14"],"matt.23.14":["matt.23.13"],
      "rom.14.24":["rom.16.25"],"rom.14.25":["rom.16.26"],"rom.14.26":["rom.16.27"],"rom.16.25":[]})"));
  Json dra = ReadJson(BibleDir() / "dra" / "versification.json")["toBase"];
  // The DRA's Psalm 9 runs on into the KJV's Psalm 10, so 9.22 is 10.1 and the later psalm 22 is
  // the KJV's 23.
  EXPECT_EQ(dra["ps.22.1"], Json::parse(R"(["ps.23.1"])"));
  EXPECT_EQ(dra["ps.9.22"], Json::parse(R"(["ps.10.1"])"));
  EXPECT_EQ(dra["ps.3.1"], Json::array()) << "a psalm title has no KJV verse";
  EXPECT_EQ(dra["ps.50.1"], Json::array()) << "nor the first verse of a two-verse title";
  EXPECT_EQ(dra["ps.145.1"], Json::parse(R"(["ps.146.1"])")) << "a range from a heading starts at verse 1";
  EXPECT_EQ(dra["esth.11.1"], Json::array());
  // The checked table's rows win over both sources.
  EXPECT_EQ(dra["gen.50.22"], Json::parse(R"(["gen.50.22","gen.50.23"])"));
  // The chapter starts one verse earlier than in the KJV, so what follows is one ahead: 2.11 is
  // 2.10.
  EXPECT_EQ(dra["jonah.2.1"], Json::parse(R"(["jonah.1.17"])"));
  EXPECT_EQ(dra["jonah.2.11"], Json::parse(R"(["jonah.2.10"])"));
  EXPECT_EQ(dra["num.30.1"], Json::parse(R"(["num.29.40"])"));
  EXPECT_FALSE(dra.contains("1sam.20.42")) << "decided to be its own KJV verse, which both sources missed";
  EXPECT_FALSE(dra.contains("gen.1.1")) << "a verse that is its own KJV verse is not listed";
  // The part before the first dot is the book, "ps" in "ps.22.1". Each target must keep the book
  // of its verse; a row with an empty list has nothing to compare.
  for (const auto& [ref, targets] : dra.items())
    for (const Json& t : targets)
      EXPECT_EQ(ref.substr(0, ref.find('.')), t.get<std::string>().substr(0, t.get<std::string>().find('.')))
          << ref << " maps into another book";
}

TEST_F(BibleData, StrongsManifestSizesAreThoseOfItsFiles) {
  Json m = ReadJson(BibleDir() / "strongs" / "addon.json");
  EXPECT_EQ(m["type"], "strongs");
  // Only the first translation is checked, and it must be the KJV.
  const Json& kjv = m["translations"][0];
  EXPECT_EQ(kjv["id"], "kjv");
  ASSERT_EQ(kjv["books"].size(), 66u);
  std::uint64_t stored = 0;
  // Here "books" maps each id to a file size, where a translation's manifest has a list of
  // objects.
  for (const auto& [book, size] : kjv["books"].items()) {
    EXPECT_EQ(size, fs::file_size(BibleDir() / "strongs" / "tags" / "kjv" / (book + ".jsonz"))) << book;
    stored += size.get<std::uint64_t>();
  }
  EXPECT_EQ(kjv["size"], stored);
  std::uint64_t lexicons = 0;
  // The keys name the lexicon files, so a size listed without its file makes file_size throw.
  for (const auto& [lang, size] : m["lexiconSizes"].items()) {
    EXPECT_EQ(size, fs::file_size(BibleDir() / "strongs" / "lexicon" / (lang + ".jsonz"))) << lang;
    lexicons += size.get<std::uint64_t>();
  }
  EXPECT_EQ(m["lexiconSize"], lexicons);
  // The total is the KJV's tags plus the lexicons; tags for a second translation would have to be
  // added to the sum.
  EXPECT_EQ(m["size"], stored + lexicons);
  EXPECT_EQ(m["attribution"].size(), 4u);
}

}  // namespace
}  // namespace tovanel::databuild
