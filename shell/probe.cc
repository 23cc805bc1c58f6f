/*
 * Times the probe script from a detached thread that nothing here cancels, so a report beats the
 * timeout only if the process ends first.
 */
#include "probe.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "percent.h"
#include "signin.h"

namespace tovanel::shell {

std::string ReportFromPath(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  // Decoding goes first because "%FF" is plain ASCII until it is decoded into an invalid byte.
  return ValidUtf8(PercentDecode(path));
}

void PublishReport(std::string_view report, const char* home, std::FILE* out) {
  std::fprintf(out, "--- webview probe ---\n%.*s\n", static_cast<int>(report.size()), report.data());
  std::fflush(out);
  if (home == nullptr) return;
  std::ofstream file(std::filesystem::path(home) / "probe-report.txt", std::ios::binary | std::ios::trunc);
  file.write(report.data(), static_cast<std::streamsize>(report.size()));
}

void StartProbe(Platform& platform) {
  // The thread keeps only a reference, so `platform` must still exist when Evaluate runs 8 seconds
  // later.
  std::thread([&platform] {
    std::this_thread::sleep_for(std::chrono::seconds(8));
    platform.Evaluate(kMainWindow, std::string(kProbeScript));
    std::this_thread::sleep_for(std::chrono::seconds(12));
    std::fputs("probe timed out\n", stderr);
    EndProcess(1);
  }).detach();
}

void EndProcess(int status) {
  // _exit does not flush stdio buffers, so text still held in them would be lost.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

}  // namespace tovanel::shell
