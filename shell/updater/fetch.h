#ifndef TOVANEL_SHELL_UPDATER_FETCH_H_
#define TOVANEL_SHELL_UPDATER_FETCH_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovanel::shell {

// How one request may go: its size and time are capped, and a stop flag
// set by another thread ends it early.
struct FetchOptions {
  std::string accept;
  std::uint64_t max_bytes = 0;
  std::chrono::seconds timeout{60};
  std::string ca_file;  // trusted certificates; empty for the system's own
  const std::atomic<bool>* stop = nullptr;
};

struct FetchResult {
  long status = 0;
  std::string body;
};

// GETs `url` over HTTPS only (redirects too), answering any status with
// its body. Throws UpdateError when no answer came (network, TLS, the
// size or time cap, a stop). Call FetchInit once before threads start.
FetchResult Fetch(std::string_view url, const FetchOptions& options);
void FetchInit();

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_UPDATER_FETCH_H_
