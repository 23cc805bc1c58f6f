/*
 * Takes two addresses from the environment and writes them into the source text of a module.
 * SettingOverridesFrom checks each value and throws std::invalid_argument on a bad one;
 * ApplyOverrides then puts them between single quotes without escaping, so it relies on that
 * earlier check.
 */
#include "build_settings.h"

#include <stdexcept>

namespace tovanel::shell {
namespace {

// Characters of a URL (RFC 3986) except the apostrophe, which would end
// the module's string literal; no space, backslash or quotation mark.
bool IsUrlChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~:/?#[]@!$&()*+,;=%").find(c) != std::string_view::npos;
}

// An http or https address with a host, in URL characters only.
bool IsWebAddress(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("https://")) {
    rest = url.substr(8);
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  const std::size_t host_end = rest.find_first_of("/?#");
  // The emptiness test comes first because front() needs a character. After the scheme, "/x" has
  // an empty host and ":80/x" has a port without one; both are refused.
  if (rest.substr(0, host_end).empty() || rest.front() == ':' || rest.front() == '@') return false;
  for (char c : url) {
    if (!IsUrlChar(c)) return false;
  }
  return true;
}

std::optional<std::string> Read(const std::function<const char*(const char*)>& getenv, const char* name,
                                bool directory) {
  const char* value = getenv(name);
  // Unset and empty mean the same: keep the built-in address.
  if (value == nullptr || *value == '\0') return std::nullopt;
  const std::string_view url(value);
  if (!IsWebAddress(url)) throw std::invalid_argument(std::string(name) + " is not an http or https address");
  if (directory && !url.ends_with('/')) throw std::invalid_argument(std::string(name) + " must end with /");
  return std::string(url);
}

// Replaces the literal of the line `export const <name> = '…';`.
void Replace(std::string& module, std::string_view name, const std::optional<std::string>& value) {
  if (!value) return;
  // The "export const " prefix keeps APP_URL from matching inside a longer name. A module without
  // the line is left unchanged, with no error.
  const std::string head = "export const " + std::string(name) + " = '";
  const std::size_t at = module.find(head);
  if (at == std::string::npos) return;
  const std::size_t start = at + head.size();
  // The search starts after the opening quote, so only the old address between the quotes is
  // replaced.
  const std::size_t end = module.find("';", start);
  if (end == std::string::npos) return;
  module.replace(start, end - start, *value);
}

}  // namespace

SettingOverrides SettingOverridesFrom(const std::function<const char*(const char*)>& getenv) {
  return {.app_url = Read(getenv, "TOVANEL_APP_URL", true),
          .vantry_url = Read(getenv, "TOVANEL_VANTRY_URL", false)};
}

std::string ApplyOverrides(std::string_view built, const SettingOverrides& overrides) {
  std::string module(built);
  Replace(module, "APP_URL", overrides.app_url);
  Replace(module, "VANTRY_URL", overrides.vantry_url);
  return module;
}

}  // namespace tovanel::shell
