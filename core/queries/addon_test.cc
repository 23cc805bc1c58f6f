/*
 * Tests Installable by starting from a manifest that passes and spoiling one thing at a time,
 * either a manifest field or the address. A failure can then be traced to that one change and
 * matched with its message.
 */
#include "queries/addon.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The version is a number on purpose, so the first test also shows it turning into the text "2".
// Each call builds a new manifest, which a test may change freely.
Json Manifest() {
  return Json{{"id", "kjv"}, {"type", "translation"}, {"name", "King James Version"}, {"abbr", "KJV"}, {"version", 2}};
}

TEST(InstallableTest, BuildsTheInstallRecord) {
  InstallRecord r = Installable(Manifest(), "bible/kjv/addon.json");
  EXPECT_EQ(r.id, "kjv");
  EXPECT_EQ(Dump(r.data),
            R"({"url":"bible/kjv/addon.json","type":"translation","name":"King James Version","abbr":"KJV","version":"2"})");
}

TEST(InstallableTest, ChecksInOrderWithTheReadersMessages) {
  struct Case {
    const char* field;
    Json value;
    const char* message;
  };
  const char* kId = "An addon needs an id of lower case letters, digits and dashes.";
  const char* kName = "An addon needs a name and an abbreviation.";
  // The lengths lie one past their limits: 33 for an id or a version, 101 for a name and 17 for an
  // abbreviation.
  const Case cases[] = {
      {"id", "KJV", kId},
      {"id", std::string(33, 'a'), kId},
      {"id", 5, kId},
      {"type", "bible", "Not a kind of addon: bible"},
      {"type", nullptr, "Not a kind of addon: null"},
      {"name", "", kName},
      {"name", std::string(101, 'n'), kName},
      {"abbr", std::string(17, 'a'), kName},
      {"version", std::string(33, '1'), "Not a version."},
      {"version", Json::object(), "Not a version."},
      {"version", true, "Not a version."},
  };
  for (const Case& c : cases) {
    Json m = Manifest();
    m[c.field] = c.value;
    try {
      Installable(m, "https://example.org/a.json");
      // Reached only if the spoiled manifest was accepted.
      ADD_FAILURE() << c.field << " " << c.value;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message) << c.field;
    }
  }
  // Erasing the type differs from setting it to null as in the table above, and the message has to
  // say undefined.
  Json missing = Manifest();
  missing.erase("type");
  try {
    Installable(missing, "x");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Not a kind of addon: undefined");
  }
}

TEST(InstallableTest, AddressesComeFromThisSiteOrOverHttps) {
  struct Case {
    std::string url;
    bool ok;
  };
  // The relative addresses fail for climbing, for a leading double slash, for white space (plain
  // or not ASCII) or for a backslash. Those with a scheme fail unless it is https, in either case
  // of letters, followed by a host. The last two sit on either side of the limit of 2000.
  const Case cases[] = {
      {"bible/kjv/addon.json", true},
      {"https://example.org/kjv/addon.json", true},
      {"HTTPS://Example.org/a.json", true},
      {"../secret/addon.json", false},
      {"bible/../../x.json", false},
      {"//evil.example/addon.json", false},
      {"http://example.org/addon.json", false},
      {"https:///example.org", false},
      {"https://", false},
      {"bible/kjv/add on.json", false},
      {"bible\\kjv", false},
      {"bible/kjv\xC2\xA0x.json", false},
      {"javascript:alert(1)", false},
      {"", false},
      {std::string(2001, 'a'), false},
      {std::string(2000, 'a'), true},
  };
  for (const Case& c : cases) {
    // Only the expected exception turns this to false, so an accepted address leaves it true.
    bool ok = true;
    try {
      Installable(Manifest(), c.url);
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "An addon comes from this site or over https.");
      ok = false;
    }
    // The address is cut to 40 characters to keep the long cases from flooding the failure text.
    EXPECT_EQ(ok, c.ok) << c.url.substr(0, 40);
  }
}

}  // namespace
}  // namespace tovanel
