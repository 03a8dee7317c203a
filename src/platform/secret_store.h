// The user's secrets in the desktop's keyring, through the Secret Service
// (libsecret): one secret per account name under Voltaryne's own schema.
// Nothing here logs or returns a secret in an error text.
//
//   auto stored = platform::secret_store("assistant-api-key", "Voltaryne assistant API key", key);
//   if (!stored) ... no keyring runs (or it refused): keep the key elsewhere
//   auto key = platform::secret_lookup("assistant-api-key");   // optional<string>
//
// Each call talks to the keyring synchronously; call them from a worker, not
// the main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/result.h"

namespace vt::platform {

// The secret stored for `account`, or nullopt when none is. Fails with the
// keyring's own message when it cannot be reached.
Result<std::optional<std::string>> secret_lookup(std::string_view account);
// Stores (or replaces) the secret of `account`; `label` is what keyring tools show.
Result<void> secret_store(std::string_view account, std::string_view label, std::string_view secret);
// Removes the secret of `account`; removing none is a success.
Result<void> secret_clear(std::string_view account);

}  // namespace vt::platform
