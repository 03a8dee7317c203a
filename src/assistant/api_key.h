// The assistant's API key: kept in the desktop's keyring, so that it is
// remembered from one run to the next without ever being written to a file
// in the clear. Where no keyring runs (or it refuses), the key is held in
// memory for this run only, and the answers say so ("remembered": false) so
// that the page can tell the user.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/command/command_table_fwd.h"
#include "foundation/json/record.h"
#include "foundation/result.h"

namespace vt::assistant {

struct AssistantKey {
  std::optional<std::string> api_key;  // null when none is kept
  bool remembered = false;             // true: in the keyring; false: for this run only
};
VT_RECORD(AssistantKey, api_key, remembered)

// How the keys reach a keyring; the platform's Secret Service by default.
struct Keyring {
  std::function<Result<std::optional<std::string>>()> lookup;
  std::function<Result<void>(const std::string&)> store;
  std::function<Result<void>()> clear;
  static Keyring secret_service();
};

struct AssistantKeys {
  static constexpr bool kManagedState = true;
  explicit AssistantKeys(Keyring keyring = Keyring::secret_service()) : keyring(std::move(keyring)) {}

  Keyring keyring;
  std::mutex mutex;                      // held for the whole of each call
  std::optional<std::string> in_memory;  // set only while the keyring cannot hold the key
};

// The key kept, from memory when it is held there, else from the keyring.
// A keyring that cannot be read gives no key, not remembered.
AssistantKey get_assistant_api_key(AssistantKeys& keys);
// Keeps `api_key` (an empty text forgets it) in the keyring, else in memory.
// The answer's api_key is always null: the page already holds the key.
AssistantKey set_assistant_api_key(AssistantKeys& keys, std::string api_key);

void register_api_key_commands(CommandTable& table);

}  // namespace vt::assistant
