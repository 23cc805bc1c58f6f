/*
 * Checks how setting overrides are read from the environment and then written over the constants
 * in the page's built settings script. SettingOverridesFrom is given a lookup function, so the
 * tests feed it a map and leave the process environment alone. The ApplyOverrides test fills in
 * the overrides directly and compares whole scripts.
 */
#include "build_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

namespace tovanel::shell {
namespace {

// Stands in for getenv: a name missing from the map answers null, while an empty value answers a
// pointer to "". The pointers lead into `env`, which outlives the call.
SettingOverrides From(const std::map<std::string, std::string>& env) {
  return SettingOverridesFrom([&](const char* name) -> const char* {
    const auto found = env.find(name);
    return found == env.end() ? nullptr : found->second.c_str();
  });
}

TEST(SettingOverridesTest, TakesWebAddressesAndRefusesTheRestByName) {
  struct Case {
    std::string vantry;
    bool taken;
  };
  const Case cases[] = {
      {"http://127.0.0.1:4123", true},
      {"https://sync.staging.tovanel.app", true},
      {"https://[::1]:8443/base/", true},
      {"http://127.0.0.1:4123/a?b=c&d=%20", true},
      {"ftp://127.0.0.1", false},
      {"HTTP://127.0.0.1", false},
      {"http://", false},
      {"http:///path", false},
      {"http://:80", false},
      {"127.0.0.1:4123", false},
      {"javascript:alert(1)", false},
      {"http://x/'; alert(1); '", false},  // would end the string literal
      {"http://x/\\", false},
      {"http://x/\"", false},
      {"http://x/ y", false},
      {"http://x/\n", false},
      {"http://x/<script>", false},
  };
  for (const auto& [vantry, taken] : cases) {
    // An accepted address must come back unchanged, path, query and trailing slash included.
    if (taken) {
      EXPECT_EQ(From({{"TOVANEL_VANTRY_URL", vantry}}).vantry_url, vantry);
    } else {
      // A try block rather than EXPECT_THROW, because the message must name the variable at fault.
      // ADD_FAILURE does not throw, so the loop goes on to the next case.
      try {
        From({{"TOVANEL_VANTRY_URL", vantry}});
        ADD_FAILURE() << "taken: " << vantry;
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "TOVANEL_VANTRY_URL is not an http or https address") << vantry;
      }
    }
  }
}

TEST(SettingOverridesTest, TheAppAddressEndsWithASlash) {
  EXPECT_EQ(From({{"TOVANEL_APP_URL", "http://127.0.0.1:9/"}}).app_url, "http://127.0.0.1:9/");
  // A missing slash is refused, not added, although the other address may do without one.
  EXPECT_THROW(From({{"TOVANEL_APP_URL", "http://127.0.0.1:9"}}), std::invalid_argument);
  EXPECT_THROW(From({{"TOVANEL_APP_URL", "tovanel://localhost/"}}), std::invalid_argument);
}

TEST(SettingOverridesTest, UnsetOrEmptyKeepsTheBuiltValue) {
  EXPECT_TRUE(From({}).empty());
  // An empty string is no web address either, yet it counts as unset and does not throw.
  EXPECT_TRUE(From({{"TOVANEL_APP_URL", ""}, {"TOVANEL_VANTRY_URL", ""}}).empty());
}

TEST(ApplyOverridesTest, ReplacesOnlyTheOverriddenConstants) {
  const std::string built =
      "// Build settings for the page.\n"
      "export const APP_URL = 'https://tovanel.app/';\n"
      "export const VANTRY_URL = 'https://sync.tovanel.app';\n"
      "export const SOURCE_URL = 'https://example.org/src';\n";
  EXPECT_EQ(ApplyOverrides(built, {}), built);
  EXPECT_EQ(ApplyOverrides(built, {.vantry_url = "http://127.0.0.1:4123"}),
            "// Build settings for the page.\n"
            "export const APP_URL = 'https://tovanel.app/';\n"
            "export const VANTRY_URL = 'http://127.0.0.1:4123';\n"
            "export const SOURCE_URL = 'https://example.org/src';\n");
  EXPECT_EQ(ApplyOverrides(built, {.app_url = "http://127.0.0.1:9/", .vantry_url = "http://127.0.0.1:4123"}),
            "// Build settings for the page.\n"
            "export const APP_URL = 'http://127.0.0.1:9/';\n"
            "export const VANTRY_URL = 'http://127.0.0.1:4123';\n"
            "export const SOURCE_URL = 'https://example.org/src';\n");
}

}  // namespace
}  // namespace tovanel::shell
