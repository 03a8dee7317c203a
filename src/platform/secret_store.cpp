// The keyring through libsecret's synchronous password calls.
#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace vt::platform {
namespace {

const SecretSchema* voltaryne_schema() {
  static const SecretSchema schema = {
      "com.voltaryne.desktop.Secret",
      SECRET_SCHEMA_NONE,
      {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

std::string keyring_error(const char* step, GError* error) {
  return std::string(step) + ": " + (error && error->message ? error->message : "unknown error");
}

}  // namespace

Result<std::optional<std::string>> secret_lookup(std::string_view account) {
  const std::string name(account);
  GError* raw = nullptr;
  gchar* secret = secret_password_lookup_sync(voltaryne_schema(), nullptr, &raw, "account", name.c_str(), nullptr);
  ErrorPtr error(raw);
  if (error) return fail(keyring_error("Failed to read from the keyring", error.get()));
  if (secret == nullptr) return std::optional<std::string>{};
  std::optional<std::string> value(secret);
  secret_password_free(secret);  // wipes the copy it made
  return value;
}

Result<void> secret_store(std::string_view account, std::string_view label, std::string_view secret) {
  const std::string name(account), text(label), value(secret);
  GError* raw = nullptr;
  const gboolean stored = secret_password_store_sync(voltaryne_schema(), SECRET_COLLECTION_DEFAULT, text.c_str(),
                                                     value.c_str(), nullptr, &raw, "account", name.c_str(), nullptr);
  ErrorPtr error(raw);
  if (!stored || error) return fail(keyring_error("Failed to store in the keyring", error.get()));
  return {};
}

Result<void> secret_clear(std::string_view account) {
  const std::string name(account);
  GError* raw = nullptr;
  secret_password_clear_sync(voltaryne_schema(), nullptr, &raw, "account", name.c_str(), nullptr);
  ErrorPtr error(raw);
  if (error) return fail(keyring_error("Failed to clear the keyring entry", error.get()));
  return {};
}

}  // namespace vt::platform
