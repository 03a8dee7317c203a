// The assistant's API key in the keyring, or in memory for this run.
#include "assistant/api_key.h"

#include "foundation/command/dispatcher.h"
#include "foundation/log.h"
#include "platform/secret_store.h"

namespace vt::assistant {
namespace {

constexpr const char* kAccount = "assistant-api-key";
constexpr const char* kLabel = "Voltaryne assistant API key";
constexpr const char* kTarget = "app_lib::assistant";

}  // namespace

// All three functions use the same account name, so a key that was stored is the one later looked
// up or cleared.
Keyring Keyring::secret_service() {
  return Keyring{
      [] { return platform::secret_lookup(kAccount); },
      [](const std::string& key) { return platform::secret_store(kAccount, kLabel, key); },
      [] { return platform::secret_clear(kAccount); },
  };
}

AssistantKey get_assistant_api_key(AssistantKeys& keys) {
  std::lock_guard lock(keys.mutex);
  // Memory comes first because it is filled only after the keyring refused a key; an entry still
  // in the keyring would be older.
  if (keys.in_memory) return {keys.in_memory, false};
  auto stored = keys.keyring.lookup();
  if (!stored) {
    log::warn(kTarget, "⚠️ [assistant] The keyring cannot be read: {}", stored.error());
    return {std::nullopt, false};
  }
  // A keyring that can be read but holds nothing gives a null key with remembered true.
  return {std::move(*stored), true};
}

AssistantKey set_assistant_api_key(AssistantKeys& keys, std::string api_key) {
  std::lock_guard lock(keys.mutex);
  if (api_key.empty()) {
    // The copy in memory goes first, so it is forgotten even when the keyring entry cannot be
    // removed; the answer then has remembered false.
    keys.in_memory.reset();
    auto cleared = keys.keyring.clear();
    if (!cleared) log::warn(kTarget, "⚠️ [assistant] The keyring entry cannot be removed: {}", cleared.error());
    return {std::nullopt, cleared.ok()};
  }
  auto stored = keys.keyring.store(api_key);
  if (stored) {
    // Without this reset, a key left in memory by an earlier failed store would keep hiding the
    // new one from get_assistant_api_key.
    keys.in_memory.reset();
    return {std::nullopt, true};
  }
  log::warn(kTarget, "⚠️ [assistant] No keyring to keep the API key in; it is kept for this run only: {}",
            stored.error());
  keys.in_memory = api_key;
  return {std::nullopt, false};
}

void register_api_key_commands(CommandTable& table) {
  table.task("get_assistant_api_key", {"assistantKeys"}, &get_assistant_api_key);
  table.task("set_assistant_api_key", {"assistantKeys", "apiKey"}, &set_assistant_api_key);
}

}  // namespace vt::assistant
