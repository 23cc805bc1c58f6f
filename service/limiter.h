#ifndef TOVANEL_SERVICE_LIMITER_H_
#define TOVANEL_SERVICE_LIMITER_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tovanel::sync {

// Counts requests per key (a client's address) in fixed windows and says
// when one is over the limit. Held in memory by one process: behind a load
// balancer each process counts on its own (see README).
class Limiter {
 public:
  Limiter(int limit, std::int64_t window_ms) : limit_(limit), window_ms_(window_ms) {}

  // Counts one request of `key` at `now` (ms). Answers 0 when it may go
  // on, else the seconds until the window ends (at least 1).
  int Take(std::string_view key, std::int64_t now);

 private:
  struct Window {
    std::int64_t start = 0;
    int count = 0;
  };
  const int limit_;
  const std::int64_t window_ms_;
  std::mutex mu_;
  std::unordered_map<std::string, Window> windows_;  // guarded by mu_
};

// Seconds from `now` to `until` (both ms), rounded up, at least 1.
int SecondsUntil(std::int64_t until, std::int64_t now);

}  // namespace tovanel::sync

#endif  // TOVANEL_SERVICE_LIMITER_H_
