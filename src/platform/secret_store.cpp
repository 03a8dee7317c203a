// The keyring through libsecret's synchronous password calls.
#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <memory>

#include "platform/on_demand_library.h"

namespace vt::platform {
namespace {

// Keeps one secret per account in the keyring, calling libsecret through functions bound at run
// time. Lookup, store and clear follow one path: copy the views into strings that end in NUL,
// fetch the shared function table, call with this schema and the "account" attribute, then turn a
// GError into the failure text. The schema and attribute must stay the same in all three, or an
// entry stored by one is not found by the others.
const SecretSchema* voltaryne_schema() {
  static const SecretSchema schema = {
      "com.voltaryne.desktop.Secret",
      SECRET_SCHEMA_NONE,
      {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// libsecret's entry points, read when the keyring is first used (the
// executables do not link it, see on_demand_library.h).
struct SecretApi {
  decltype(&::secret_password_lookup_sync) lookup;
  decltype(&::secret_password_store_sync) store;
  decltype(&::secret_password_clear_sync) clear;
  decltype(&::secret_password_free) free_password;
  decltype(&::g_error_free) free_error;
};

// The entry points, or why the keyring cannot be reached.
Result<const SecretApi*> secret_api() {
  // Declared before the table because the table's initializer binds through it. Both are set up
  // once, on the first call.
  static OnDemandLibrary library("libsecret-1.so.0");
  static const SecretApi api = [] {
    SecretApi a{};
    library.bind(a.lookup, "secret_password_lookup_sync");
    library.bind(a.store, "secret_password_store_sync");
    library.bind(a.clear, "secret_password_clear_sync");
    library.bind(a.free_password, "secret_password_free");
    library.bind(a.free_error, "g_error_free");
    return a;
  }();
  // Callers get the table only past this test, so they need not check its pointers one by one.
  if (!library.usable()) return fail("The keyring cannot be used: " + library.error());
  return &api;
}

// Carries the bound function, as g_error_free is not linked. unique_ptr skips the deleter for a
// null error.
struct ErrorFree {
  decltype(&::g_error_free) free_error;
  void operator()(GError* e) const { free_error(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

std::string keyring_error(const char* step, GError* error) {
  return std::string(step) + ": " + (error && error->message ? error->message : "unknown error");
}

}  // namespace

Result<std::optional<std::string>> secret_lookup(std::string_view account) {
  const std::string name(account);
  auto loaded = secret_api();
  if (!loaded) return fail(loaded.error());
  const SecretApi* api = *loaded;
  GError* raw = nullptr;
  gchar* secret = api->lookup(voltaryne_schema(), nullptr, &raw, "account", name.c_str(), nullptr);
  ErrorPtr error(raw, ErrorFree{api->free_error});
  if (error) return fail(keyring_error("Failed to read from the keyring", error.get()));
  // Null without an error means no entry; an empty stored secret gives an optional holding "".
  if (secret == nullptr) return std::optional<std::string>{};
  // Copied before the library's buffer is freed on the next line.
  std::optional<std::string> value(secret);
  api->free_password(secret);  // wipes the copy it made
  return value;
}

Result<void> secret_store(std::string_view account, std::string_view label, std::string_view secret) {
  const std::string name(account), text(label), value(secret);
  auto loaded = secret_api();
  if (!loaded) return fail(loaded.error());
  const SecretApi* api = *loaded;
  GError* raw = nullptr;
  const gboolean stored = api->store(voltaryne_schema(), SECRET_COLLECTION_DEFAULT, text.c_str(),
                                                     value.c_str(), nullptr, &raw, "account", name.c_str(), nullptr);
  ErrorPtr error(raw, ErrorFree{api->free_error});
  // A false result without a GError is a failure too, and then reads "unknown error".
  if (!stored || error) return fail(keyring_error("Failed to store in the keyring", error.get()));
  return {};
}

Result<void> secret_clear(std::string_view account) {
  const std::string name(account);
  auto loaded = secret_api();
  if (!loaded) return fail(loaded.error());
  const SecretApi* api = *loaded;
  GError* raw = nullptr;
  // The returned boolean is ignored because false may just mean that nothing matched; only an
  // error counts.
  api->clear(voltaryne_schema(), nullptr, &raw, "account", name.c_str(), nullptr);
  ErrorPtr error(raw, ErrorFree{api->free_error});
  if (error) return fail(keyring_error("Failed to clear the keyring entry", error.get()));
  return {};
}

}  // namespace vt::platform
