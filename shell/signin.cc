/*
 * Picks sign-in and device-setup fragments out of the links the system opens and hands them to the
 * main window. A sign-in link travels in two steps: Offer parks its fragment in the slot, and
 * Deliver later puts it on the address the window shows, so it can wait until there is a window. A
 * setup link is not parked: OpenSetupLink either loads it at once or answers false.
 */
#include "signin.h"

#include <utility>

namespace tovanel::shell {
namespace {

constexpr std::string_view kSignIn = "signin=";
constexpr std::string_view kSetup = "setup=";

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An absolute address: a scheme (a letter, then letters, digits, "+", "-"
// or "."), a colon, and no space or control character anywhere.
bool IsAbsoluteUrl(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !IsAlpha(url[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = url[i];
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  // The loop variable is unsigned so that UTF-8 bytes from 0x80 up pass; as a signed char they
  // would be negative and fall under 0x20.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> SignInFragment(std::string_view url) {
  if (!IsAbsoluteUrl(url)) return std::nullopt;
  const std::size_t hash = url.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  const std::string_view fragment = url.substr(hash + 1);
  if (!fragment.starts_with(kSignIn)) return std::nullopt;
  return fragment;
}

std::optional<std::string_view> SetupFragment(std::string_view url) {
  if (!IsAbsoluteUrl(url)) return std::nullopt;
  const std::size_t hash = url.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  const std::string_view fragment = url.substr(hash + 1);
  // Ruling out "signin=" here keeps a link from counting as both: "signin=a&setup=b" is a sign-in
  // link only.
  if (fragment.starts_with(kSignIn) || fragment.find(kSetup) == std::string_view::npos) return std::nullopt;
  return fragment;
}

std::string WithFragment(std::string_view url, std::string_view fragment) {
  std::string out(url.substr(0, url.find('#')));
  out += '#';
  out += fragment;
  return out;
}

bool SignInSlot::Offer(std::span<const std::string> urls) {
  for (const std::string& url : urls) {
    if (const auto fragment = SignInFragment(url)) {
      std::lock_guard lock(mu_);
      // Copied, because the fragment is a view into the caller's string.
      pending_ = std::string(*fragment);
      return true;
    }
  }
  return false;
}

std::optional<std::string> SignInSlot::Take() {
  std::lock_guard lock(mu_);
  // The exchange leaves the slot truly empty; a plain move would leave an engaged optional around
  // a moved-from string.
  return std::exchange(pending_, std::nullopt);
}

void Deliver(Platform& platform, SignInSlot& slot) {
  // Asked before Take, which empties the slot.
  if (!platform.HasWindow(kMainWindow)) return;
  const std::optional<std::string> link = slot.Take();
  if (!link) return;
  const std::optional<std::string> current = platform.Url(kMainWindow);
  if (!current) return;
  platform.Navigate(kMainWindow, WithFragment(*current, *link));
}

bool OpenSetupLink(Platform& platform, std::span<const std::string> urls, std::string_view start) {
  if (!platform.HasWindow(kMainWindow)) return false;
  for (const std::string& url : urls) {
    if (const auto fragment = SetupFragment(url)) {
      platform.Load(kMainWindow, WithFragment(start, *fragment));
      return true;
    }
  }
  return false;
}

}  // namespace tovanel::shell
