/*
 * Checks the manifest, catalog and index parsers on JSON literals. Accepted inputs are compared
 * field by field, including the defaults that the structs supply when a field is absent. Refused
 * manifests are matched by a part of their message, while the catalog and index tests only ask for
 * the exception type. The literals are shaped like the add-on files, so a change of format has to
 * be made here too.
 */
#include "bible/manifest.h"

#include <gtest/gtest.h>

#include "bible/format_error.h"

namespace tovanel {
namespace {

// The second book has an id that starts with a digit and aliases with spaces, both of which the
// parser must accept.
constexpr std::string_view kKjv = R"({"id":"kjv","type":"translation","name":"King James Version","abbr":"KJV",
  "language":"en","license":"Public domain","version":2,"versification":"standard","size":1526902,
  "sizeRaw":5671862,"files":"{book}.jsonz","compression":"gzip","books":[
  {"id":"gen","name":"Genesis","chapters":50,"aliases":["gen","gn","ge"]},
  {"id":"1sam","name":"1 Samuel","chapters":31,"aliases":["1sam","1 sam","1 sa"]}]})";

TEST(ManifestTest, ParsesATranslation) {
  const Manifest m = ParseManifest(kKjv);
  EXPECT_EQ(m.id, "kjv");
  EXPECT_EQ(m.version, "2");  // a number is written out
  EXPECT_TRUE(m.Gzip());
  // Compares the optional with a plain number, which fails as well if the size is unset.
  EXPECT_EQ(m.size, 1526902);
  ASSERT_EQ(m.books.size(), 2u);
  EXPECT_EQ(m.books[1].aliases[1], "1 sam");
  EXPECT_EQ(m.BookFile("gen"), "gen.jsonz");
  EXPECT_EQ(m.FindBook("1sam")->chapters, 31);
  // An unknown id gives null, not an exception.
  EXPECT_EQ(m.FindBook("exod"), nullptr);
}

// Gives only the required fields, so each value checked below comes from an initializer in
// Manifest or from a fallback in ParseCommon.
TEST(ManifestTest, DefaultsWhenFieldsAreMissing) {
  const Manifest m = ParseManifest(
      R"({"id":"x","type":"translation","name":"X","abbr":"X","books":[{"id":"gen","name":"Genesis","chapters":1}]})");
  EXPECT_EQ(m.files, "{book}.json");
  EXPECT_EQ(m.BookFile("gen"), "gen.json");
  EXPECT_FALSE(m.Gzip());  // read as plain JSON
  EXPECT_EQ(m.versification, "standard");
  EXPECT_EQ(m.version, "");
  EXPECT_FALSE(m.redLetters.has_value());
  // A lexicon needs no book table, and a version given as text is kept as written, even if it is
  // no number.
  EXPECT_EQ(ParseManifest(R"({"id":"x","type":"lexicon","name":"X","abbr":"X","version":"1.5b"})").version, "1.5b");
}

TEST(ManifestTest, ParsesTheStrongsAddOn) {
  const Manifest m = ParseManifest(R"({"id":"strongs","type":"strongs","name":"Strong's Concordance",
    "abbr":"Strong's","version":2,"lexiconSize":1534731,"lexiconSizes":{"greek":804707,"hebrew":730024},
    "translations":[{"id":"kjv","quality":"manual","size":10,"sizeRaw":20,"books":{"gen":5,"exod":5}}],
    "attribution":["Strong's Exhaustive Concordance (James Strong, 1890). Public domain."]})");
  EXPECT_EQ(m.lexiconSize, 1534731);
  ASSERT_EQ(m.lexiconSizes.size(), 2u);
  // Index 0 is "greek" because the members of a JSON object come out sorted by key.
  EXPECT_EQ(m.lexiconSizes[0].first, "greek");
  EXPECT_EQ(m.lexicon, "lexicon/{lang}.jsonz");
  EXPECT_EQ(m.tags, "tags/{translation}/{book}.jsonz");
  ASSERT_EQ(m.translations.size(), 1u);
  EXPECT_EQ(m.translations[0].books.size(), 2u);
  // The missing table is accepted because the type is not "translation".
  EXPECT_TRUE(m.books.empty());
}

// Each case breaks one rule and is otherwise complete, since parsing stops at the first fault and
// an earlier one would hide the message looked for. The common fields are read before the books,
// so cases about books need a valid id, type, name and abbr.
TEST(ManifestTest, RefusesBrokenManifests) {
  const struct {
    std::string_view json;
    std::string_view says;
  } cases[] = {
      {"[1]", "not a JSON object"},
      {R"({"id":"x","type":"translation","name":"X","abbr":"X"})", "a translation has no books"},
      {R"({"id":"x","type":"translation","name":"X","abbr":"X","books":[{"id":"Gen","name":"G","chapters":1}]})",
       "lower-case letters and digits"},
      {R"({"id":"x","type":"translation","name":"X","abbr":"X","books":[{"id":"gen","name":"G","chapters":0}]})",
       "chapters must be from 1"},
      {R"({"id":"x","type":"translation","name":"X","abbr":"X","books":[
         {"id":"gen","name":"G","chapters":1,"aliases":["gen","g"]},
         {"id":"gal","name":"Ga","chapters":1,"aliases":["gal","g"]}]})",
       "alias g names two books"},
      {R"({"id":"x","type":"translation","name":"X","abbr":"X","books":[
         {"id":"gen","name":"G","chapters":1,"aliases":["gn","gen"]}]})",
       "first alias is not the book id"},
      {R"({"id":"x","type":"lexicon","name":"X","abbr":"X","version":true})", "version is neither"},
      {R"({"id":"x","type":"lexicon","name":"X"})", "abbr is missing"},
      {R"({"id":"x","type":"lexicon","name":"X","abbr":"X","size":-1})", "size is missing or not a whole number"},
  };
  for (const auto& c : cases) {
    try {
      ParseManifest(c.json);
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const BibleFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.json << " -> " << e.what();
      // Searching backwards from position 0 can match only at the very start, so this checks that
      // the message begins with the file name.
      EXPECT_EQ(std::string(e.what()).rfind("addon.json: ", 0), 0u) << e.what();
    }
  }
}

// "books" is a plain count in the first entry and absent in the second, whose count therefore
// stays 0. The ids rise from "asv" to "strongs", as the parser demands.
TEST(ManifestTest, CatalogCountsBooksAndKeepsOrder) {
  const auto entries = ParseCatalog(R"([
    {"id":"asv","type":"translation","name":"American Standard Version 1901","abbr":"ASV","version":2,
     "books":66,"url":"bible/asv/addon.json"},
    {"id":"strongs","type":"strongs","name":"Strong's Concordance","abbr":"Strong's","version":2,
     "lexiconSize":1534731,"url":"bible/strongs/addon.json"}])");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].bookCount, 66u);
  EXPECT_EQ(entries[0].url, "bible/asv/addon.json");
  EXPECT_EQ(entries[1].manifest.lexiconSize, 1534731);
  // Both entries are valid by themselves; only their order, "kjv" before "asv", is refused.
  EXPECT_THROW(ParseCatalog(R"([{"id":"kjv","type":"translation","name":"K","abbr":"K","url":"a"},
                                {"id":"asv","type":"translation","name":"A","abbr":"A","url":"b"}])"),
               BibleFormatError);
  // The url belongs to the catalog entry and not to the shared manifest fields, and it is
  // required.
  EXPECT_THROW(ParseCatalog(R"([{"id":"kjv","type":"translation","name":"K","abbr":"K"}])"), BibleFormatError);
}

TEST(ManifestTest, TranslationsIndexHoldsBookTables) {
  const auto index = ParseTranslationsIndex(
      R"([{"id":"kjv","name":"King James Version","books":[{"id":"gen","name":"Genesis","chapters":50}]}])");
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].books[0].chapters, 50);
  // Unlike in the catalog, an entry without a book table is an error here.
  EXPECT_THROW(ParseTranslationsIndex(R"([{"id":"kjv","name":"K"}])"), BibleFormatError);
}

}  // namespace
}  // namespace tovanel
