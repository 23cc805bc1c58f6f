#include "limiter.h"

#include <algorithm>

namespace tovanel::sync {

int SecondsUntil(std::int64_t until, std::int64_t now) {
  return static_cast<int>(std::max<std::int64_t>(1, (until - now + 999) / 1000));
}

int Limiter::Take(std::string_view key, std::int64_t now) {
  std::lock_guard lock(mu_);
  // Ended windows are forgotten once the table grows, so it stays bounded
  // by the clients seen within one window.
  if (windows_.size() > 100000) {
    std::erase_if(windows_, [&](const auto& item) { return now - item.second.start >= window_ms_; });
  }
  Window& w = windows_[std::string(key)];
  if (now - w.start >= window_ms_) w = Window{now, 0};
  if (w.count >= limit_) return SecondsUntil(w.start + window_ms_, now);
  ++w.count;
  return 0;
}

}  // namespace tovanel::sync
