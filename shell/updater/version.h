#ifndef TOVANEL_SHELL_UPDATER_VERSION_H_
#define TOVANEL_SHELL_UPDATER_VERSION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::shell {

// A Semantic Versioning 2.0.0 version: MAJOR.MINOR.PATCH, an optional
// pre-release after "-" and optional build metadata after "+". Numbers
// have no leading zeros; identifiers are non-empty runs of [0-9A-Za-z-],
// and a numeric pre-release identifier has no leading zero either.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;
  std::vector<std::string> build;
};

// Parses `text`, or throws std::invalid_argument saying what is wrong.
Version ParseVersion(std::string_view text);

// Precedence: negative, zero or positive as `a` ranks below, equal to or
// above `b`. Build metadata takes no part, so "1.0.0+2" equals "1.0.0".
int ComparePrecedence(const Version& a, const Version& b);

// Whether `offered` is a newer release than `running`.
inline bool IsNewer(const Version& offered, const Version& running) {
  return ComparePrecedence(offered, running) > 0;
}

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_UPDATER_VERSION_H_
