#ifndef TOVANEL_SHELL_SIGNIN_H_
#define TOVANEL_SHELL_SIGNIN_H_

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform.h"

namespace tovanel::shell {

// The window every link the system opens goes to.
inline constexpr std::string_view kMainWindow = "main";

// The fragment of `url` when `url` is an absolute address whose fragment
// begins "signin=" (the whole fragment, without "#"); nothing otherwise,
// also for text that is not an address or holds spaces or control
// characters.
std::optional<std::string_view> SignInFragment(std::string_view url);

// The fragment of `url` when `url` is an absolute address whose fragment
// holds "setup=" anywhere (a device-setup link) and does not begin
// "signin="; nothing otherwise, also for text that is not an address.
std::optional<std::string_view> SetupFragment(std::string_view url);

// `url` with its fragment replaced by `fragment` (or given one).
std::string WithFragment(std::string_view url, std::string_view fragment);

// The one sign-in link waiting to be handed to the window: at most one
// fragment, and a newer link replaces an older one not yet delivered.
// Threads may share it; one mutex guards the slot.
class SignInSlot {
 public:
  // Keeps the first of `urls` that carries a sign-in fragment, replacing
  // what was held, and ignores the rest. Answers whether one was kept.
  bool Offer(std::span<const std::string> urls);
  // Empties the slot, answering what it held.
  std::optional<std::string> Take();

 private:
  std::mutex mu_;
  std::optional<std::string> pending_;  // guarded by mu_
};

// Hands the pending link to the main window: without a window the link
// stays for later; otherwise the slot is emptied and the window goes to
// its own address with the link as fragment. A window whose address
// cannot be read loses the link.
void Deliver(Platform& platform, SignInSlot& slot);

// Hands the first setup link of `urls` to the main window: the window
// loads `start` (the page's own start address) afresh with the link's
// fragment, so that the new page's start-up takes the link, and the page
// shown before ends without seeing it. Answers whether a link was handed
// over; nothing happens without a window.
bool OpenSetupLink(Platform& platform, std::span<const std::string> urls, std::string_view start);

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_SIGNIN_H_
