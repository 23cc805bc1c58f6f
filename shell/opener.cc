/*
 * Decides by a list of allowed schemes whether an address may be opened, looking only at its
 * bytes, its scheme and what follows the colon.
 */
#include "opener.h"

namespace tovanel::shell {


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
      // Only the address is lowered, so `want` must be lower case: "HTTPS" matches "https".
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
