#include "secret_store.h"

namespace tovanel::shell {

std::string_view SecretFaultKind(SecretFault fault) {
  switch (fault) {
    case SecretFault::kNone: return "";
    case SecretFault::kRefused: return "refused";
    case SecretFault::kUnavailable: return "unavailable";
    case SecretFault::kFailed: return "failed";
  }
  return "failed";
}

bool SecretNameAllowed(std::string_view name) {
  if (name.empty() || name.size() > kMaxSecretName) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Checks the UTF-8 shape (no overlong forms, no surrogates, nothing past
// U+10FFFF): the store keeps text, and a value it cannot give back as
// typed must not go in.
bool SecretValueAllowed(std::string_view value) {
  if (value.size() > kMaxSecretBytes) return false;
  for (std::size_t i = 0; i < value.size();) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c == 0) return false;
    std::size_t more = 0;
    unsigned min = 0, code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      more = 1, min = 0x80, code = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      more = 2, min = 0x800, code = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      more = 3, min = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    if (more >= value.size() - i) return false;  // cut short
    for (std::size_t k = 1; k <= more; ++k) {
      const auto d = static_cast<unsigned char>(value[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      code = (code << 6) | (d & 0x3f);
    }
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += more + 1;
  }
  return true;
}

SecretFault SecretStore::Store(std::string_view name, std::string_view value) {
  if (!SecretNameAllowed(name) || !SecretValueAllowed(value)) return SecretFault::kRefused;
  return Put(std::string(name), std::string(value));
}

SecretRead SecretStore::Read(std::string_view name) {
  if (!SecretNameAllowed(name)) return {SecretFault::kRefused, std::nullopt};
  return Get(std::string(name));
}

SecretFault SecretStore::Remove(std::string_view name) {
  if (!SecretNameAllowed(name)) return SecretFault::kRefused;
  return Erase(std::string(name));
}

}  // namespace tovanel::shell
