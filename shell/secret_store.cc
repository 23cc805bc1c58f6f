#include "secret_store.h"

#include <algorithm>

#include "percent.h"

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

// The store keeps text: a value it cannot give back as typed must not go
// in. Valid UTF-8 is exactly what the web's decoder leaves unchanged.
bool SecretValueAllowed(std::string_view value) {
  if (value.size() > kMaxSecretBytes || value.find('\0') != std::string_view::npos) return false;
  std::string decoded = ValidUtf8(value);  // a copy of the secret, wiped below
  const bool valid = decoded == value;
  std::fill(decoded.begin(), decoded.end(), '\0');
  return valid;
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
