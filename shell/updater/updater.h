#ifndef TOVANEL_SHELL_UPDATER_UPDATER_H_
#define TOVANEL_SHELL_UPDATER_UPDATER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "updater/version.h"

namespace tovanel::shell {

// What the updater is built with. Everything but `ca_file` and
// `executable` is build configuration; those two let a test point the
// updater at a release server of its own.
struct UpdaterSettings {
  // Address of the manifest, with {{target}} and {{arch}} to fill in.
  std::string endpoint;
  // The base64 of the release-signing minisign public-key file.
  std::string public_key;
  std::string running_version;
  std::string target = "linux";
  std::string arch = "x86_64";
  std::chrono::milliseconds interval = std::chrono::hours(6);
  std::uint64_t max_manifest_bytes = 64 * 1024;
  std::chrono::seconds manifest_timeout{60};
  std::uint64_t max_archive_bytes = 512ull * 1024 * 1024;
  std::chrono::seconds archive_timeout{1800};
  std::string ca_file;
  std::filesystem::path executable = "/proc/self/exe";
};

// The lines the updater prints, after "updater: ".
std::string OfferLine(std::string_view offered, std::string_view running);
std::string NotInBundleLine(std::string_view offered, const std::filesystem::path& executable);
std::string InstalledLine(std::string_view offered, const std::filesystem::path& bundle);

// Throws UpdateError unless the trusted comment of the verified signature
// names `version`, the version the manifest offers, so that an old signed
// archive cannot be served as a new release.
void CheckSignedVersion(std::string_view trusted_comment, std::string_view version);

enum class CheckOutcome { kNothingInstalled, kInstalled };

// One check: fetch the manifest, compare, find the bundle, download,
// verify, replace. Prints its lines (not its failure) to `log`; throws
// UpdateError or another std::exception when the check fails.
CheckOutcome CheckOnce(const UpdaterSettings& settings, std::FILE* log, const std::atomic<bool>& stop);

// The update thread: a check at once, then one every `interval` after the
// end of the last, until a check installs an update. A failed check is
// printed as "updater: " and its error. Destroying the Updater stops the
// thread, ending a transfer in flight, and waits for it.
class Updater {
 public:
  Updater(UpdaterSettings settings, std::FILE* log);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

 private:
  void Run();

  const UpdaterSettings settings_;
  std::FILE* const log_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable wake_;
  std::thread thread_;
};

// Runs checks on the calling thread as the Updater's thread does, at most
// `checks` of them; answers how many ran. For tests and tools.
int RunChecks(const UpdaterSettings& settings, std::FILE* log, int checks);

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_UPDATER_UPDATER_H_
