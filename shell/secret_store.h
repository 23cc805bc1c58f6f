#ifndef TOVANEL_SHELL_SECRET_STORE_H_
#define TOVANEL_SHELL_SECRET_STORE_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovanel::shell {

// The page reaches the store through the bridge object's `secrets` member
// (`store(name, value)`, `read(name)`, `remove(name)`, each a promise),
// which posts { op, name, value } to the script message handler of this
// name and turns the answer { value } or { fault } into a result or an
// error whose `kind` is the fault's word.
inline constexpr std::string_view kSecretsHandler = "secrets";

// Why a call on the credential store did nothing.
enum class SecretFault {
  kNone,
  // The name or the value is not one the store takes; nothing was asked.
  kRefused,
  // No credential store can be reached (no session bus, no service, a
  // keyring that stays locked): the caller keeps the secret another way.
  kUnavailable,
  // The store was reached and answered with an error.
  kFailed,
};

// The word for a fault that the page tests: "refused", "unavailable",
// "failed" (and "" for kNone).
std::string_view SecretFaultKind(SecretFault fault);

// A name is 1 to 64 characters of A-Z, a-z, 0-9, '.', '_' and '-'.
inline constexpr std::size_t kMaxSecretName = 64;
// A value is UTF-8 text of at most this many bytes, without NUL.
inline constexpr std::size_t kMaxSecretBytes = 8192;
bool SecretNameAllowed(std::string_view name);
bool SecretValueAllowed(std::string_view value);

// What a read found: a fault, or the value (nothing when the name holds no
// secret, which is not a fault).
struct SecretRead {
  SecretFault fault = SecretFault::kNone;
  std::optional<std::string> value;
};

// The platform's credential store, holding texts by name for this
// application only. Every call checks its name (and value) first and is
// refused without reaching the store when they are not allowed.
//
// Calls block until the store answers, which may take a round trip to
// another process: call them off the main thread. One instance may be used
// from one thread at a time.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Keeps `value` under `name`, replacing what the name held.
  SecretFault Store(std::string_view name, std::string_view value);
  SecretRead Read(std::string_view name);
  // Forgets the name's secret; a name that holds none is no fault.
  SecretFault Remove(std::string_view name);

 private:
  // The store's own work, given an allowed name and value.
  virtual SecretFault Put(const std::string& name, const std::string& value) = 0;
  virtual SecretRead Get(const std::string& name) = 0;
  virtual SecretFault Erase(const std::string& name) = 0;
};

// The store of this build: the Secret Service through libsecret, its items
// under the schema `<app_id>.Secret` with the attribute `name`.
std::unique_ptr<SecretStore> MakeSecretStore(std::string_view app_id);

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_SECRET_STORE_H_
