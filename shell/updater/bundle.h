#ifndef TOVANEL_SHELL_UPDATER_BUNDLE_H_
#define TOVANEL_SHELL_UPDATER_BUNDLE_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace tovanel::shell {

// The application bundle on Linux: one self-contained directory, of any
// name, holding
//
//   BUNDLE          the bundle identifier "com.tovanel.reader" and a line end
//   bin/tovanel     the program
//   share/...       its desktop entry and icon
//
// It is found from the running executable: the executable's directory is
// named "bin" and the directory above holds BUNDLE naming this program. A
// program installed elsewhere (by the system's package manager into /usr,
// or run from a build directory) is not in a bundle and never replaces
// anything. The bundle is replaced whole or not at all.
inline constexpr std::string_view kBundleMarker = "BUNDLE";
inline constexpr std::string_view kBundleId = "com.tovanel.reader";

// The directory that would be the bundle of `executable` by its path alone
// (its directory is "bin"), before BUNDLE is looked at.
std::optional<std::filesystem::path> BundleCandidate(const std::filesystem::path& executable);

// Whether `directory` is a bundle: it holds BUNDLE naming this program and
// an executable bin/tovanel.
bool IsBundle(const std::filesystem::path& directory);

// Limits on what a release archive may unpack to.
struct UnpackLimits {
  std::uint64_t max_bytes = 1ull << 30;
  std::uint64_t max_entries = 100000;
};

// Replaces `bundle` with the bundle in `archive` (a gzip-compressed tar
// whose entries all lie under one top directory, the new bundle). The
// archive is unpacked into a temporary directory beside `bundle`, checked
// to hold a bundle, and exchanged with `bundle` in one rename; the old
// bundle is then removed and the new one's modification time refreshed.
// On any failure the temporary directory goes and `bundle` is as it was.
// Throws UpdateError.
void ReplaceBundle(const std::filesystem::path& bundle, std::span<const std::uint8_t> archive,
                   const UnpackLimits& limits = {});

// Whether `name` (an archive entry's path) stays inside the directory it
// is unpacked into: relative, with no ".." component. Answers the path's
// first component, the top directory, or nothing.
std::optional<std::string_view> TopDirectoryOf(std::string_view name);

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_UPDATER_BUNDLE_H_
