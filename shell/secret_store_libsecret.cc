// The credential store on Linux: the freedesktop Secret Service (GNOME
// Keyring, KWallet) through libsecret, in the default collection.
#include <libsecret/secret.h>

#include <string>

#include "secret_store.h"

namespace tovanel::shell {
namespace {

// Whether an error says that no store can be reached, as opposed to a
// store that answered with an error. No bus, no service on it, a default
// collection that does not exist, or one that stays locked (its unlock
// prompt dismissed or impossible) all leave the secret nowhere to go.
bool Unreachable(const GError* error) {
  if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) return true;
  return error->domain == SECRET_ERROR &&
         (error->code == SECRET_ERROR_IS_LOCKED || error->code == SECRET_ERROR_NO_SUCH_OBJECT);
}

// Consumes `error`, which may be null.
SecretFault FaultOf(GError* error) {
  if (error == nullptr) return SecretFault::kNone;
  const SecretFault fault = Unreachable(error) ? SecretFault::kUnavailable : SecretFault::kFailed;
  g_error_free(error);
  return fault;
}

class LibsecretStore final : public SecretStore {
 public:
  explicit LibsecretStore(std::string_view app_id) : schema_name_(std::string(app_id) + ".Secret") {
    schema_.name = schema_name_.c_str();
    schema_.flags = SECRET_SCHEMA_NONE;
    schema_.attributes[0] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }

 private:
  SecretFault Put(const std::string& name, const std::string& value) override {
    GError* error = nullptr;
    const std::string label = "Tovanel: " + name;
    const gboolean ok = secret_password_store_sync(&schema_, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                   value.c_str(), nullptr, &error, "name", name.c_str(), nullptr);
    if (!ok && error == nullptr) return SecretFault::kFailed;
    return FaultOf(error);
  }

  SecretRead Get(const std::string& name) override {
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(&schema_, nullptr, &error, "name", name.c_str(), nullptr);
    if (error != nullptr) return {FaultOf(error), std::nullopt};
    if (found == nullptr) return {};
    SecretRead read{SecretFault::kNone, std::string(found)};
    secret_password_free(found);  // wipes the copy libsecret made
    return read;
  }

  SecretFault Erase(const std::string& name) override {
    GError* error = nullptr;
    // Answers false without an error when the name held nothing.
    secret_password_clear_sync(&schema_, nullptr, &error, "name", name.c_str(), nullptr);
    return FaultOf(error);
  }

  const std::string schema_name_;  // what schema_.name points into
  SecretSchema schema_{};
};

}  // namespace

std::unique_ptr<SecretStore> MakeSecretStore(std::string_view app_id) {
  return std::make_unique<LibsecretStore>(app_id);
}

}  // namespace tovanel::shell
