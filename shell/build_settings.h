#ifndef TOVANEL_SHELL_BUILD_SETTINGS_H_
#define TOVANEL_SHELL_BUILD_SETTINGS_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovanel::shell {

// Where the page's build settings module lives in the resource table.
inline constexpr std::string_view kBuildSettingsPath = "/src/wasm/build-settings.js";

// Addresses a run gives the page in place of the built ones, so that a
// staging or test run reaches another sync service and builds links on
// another public address. Unset fields keep the built value.
struct SettingOverrides {
  std::optional<std::string> app_url;     // the app's public address, ending with "/"
  std::optional<std::string> vantry_url;  // the hosted sync service's address

  bool empty() const { return !app_url && !vantry_url; }
};

// Reads TOVANEL_APP_URL and TOVANEL_VANTRY_URL through `getenv` (an empty
// value counts as unset). Throws std::invalid_argument, naming the
// variable, for a value that is not an http or https address with a host,
// holds a character outside those of a URL or a quotation mark, or (for
// the app's address) does not end with "/".
SettingOverrides SettingOverridesFrom(const std::function<const char*(const char*)>& getenv);

// The built settings module `built` with each overridden constant's line
// (`export const APP_URL = '…';`) given the run's value. Lines of other
// constants stay as built.
std::string ApplyOverrides(std::string_view built, const SettingOverrides& overrides);

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_BUILD_SETTINGS_H_
