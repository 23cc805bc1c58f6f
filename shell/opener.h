#ifndef TOVANEL_SHELL_OPENER_H_
#define TOVANEL_SHELL_OPENER_H_

#include <string_view>

namespace tovanel::shell {

// The page's way out to the system's default handler.
//
// The bridge object `window.__TOVANEL__.opener.openUrl(url)` posts `url` to
// the web view's script message handler "opener" and resolves once the
// shell handed it over (it rejects when the shell refuses it). The page
// tests for the member to know that it runs in the desktop program. Both
// WebKit ports (WebKitGTK and WKWebView) offer
// `window.webkit.messageHandlers` with replies, so the scripts serve both.
inline constexpr std::string_view kOpenerHandler = "opener";
extern const std::string_view kBridgeScript;

// Sends a primary-button click that the page left alone, made without
// Command or Option, on a link that asks for a new window ("_blank", or
// Control or Shift held) to the default handler instead of the web view,
// for http, https, mailto and tel links.
extern const std::string_view kLinkClickScript;

// Whether the shell hands `url` to the default handler: an absolute http,
// https, mailto or tel address without spaces or control characters.
// Anything else (file, javascript, the shell's own schemes) could run or
// reveal something on the machine and is refused.
bool OpenerAllows(std::string_view url);

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_OPENER_H_
