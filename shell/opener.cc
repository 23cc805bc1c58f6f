#include "opener.h"

namespace tovanel::shell {

const std::string_view kBridgeScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.opener;
  if (!handler || window.__TOVANEL__) return;
  const openUrl = async (url) => {
    if (!(await handler.postMessage(String(url)))) throw new Error('This address cannot be opened.');
  };
  Object.defineProperty(window, '__TOVANEL__', {
    value: Object.freeze({ opener: Object.freeze({ openUrl }) }),
  });
})();
)JS";

const std::string_view kLinkClickScript = R"JS((() => {
  const PROTOCOLS = ['http:', 'https:', 'mailto:', 'tel:'];
  // On the window, so that the page's own handlers have run first.
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    if (link.getAttribute('target') !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.getAttribute('href'), document.baseURI);
    } catch {
      return;
    }
    if (!PROTOCOLS.includes(url.protocol) || !window.__TOVANEL__) return;
    event.preventDefault();
    window.__TOVANEL__.opener.openUrl(url.href).catch(() => {});
  });
})();
)JS";

bool OpenerAllows(std::string_view url) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view scheme = url.substr(0, colon);
  auto same = [scheme](std::string_view want) {
    if (scheme.size() != want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const char c = scheme[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != want[i]) return false;
    }
    return true;
  };
  const std::string_view rest = url.substr(colon + 1);
  if (same("http") || same("https")) return rest.starts_with("//") && rest.size() > 2;
  if (same("mailto") || same("tel")) return !rest.empty();
  return false;
}

}  // namespace tovanel::shell
