// The user's own settings: one JSON object in "user_settings.json" in the
// application data folder, read and written one entry at a time. The native
// side gives the entries no meaning; some hold keys of outside services, so
// no value is ever logged, and the file is readable by its owner only.
//
// The file is always replaced whole (written beside it, flushed, renamed over
// it), with its keys sorted and two spaces of indentation, and calls are made
// one after another, so no entry is lost to an overlapping change. A file
// that is not a JSON object is never thrown away: it is renamed aside
// (user_settings.json.broken-{UTC time}) and the call that found it says so;
// the settings then start empty.
#pragma once

#include <mutex>
#include <string>

#include "foundation/command/command_table_fwd.h"
#include "foundation/result.h"

namespace vt::files {

struct UserSettings {
  static constexpr bool kManagedState = true;
  std::mutex mutex;  // held for the whole of each call
};

// The string stored under `key`; "Setting '{key}' not found" when there is
// none (or the value is not a string).
Result<std::string> get_user_setting(UserSettings& settings, const std::string& key);
// Stores `value` under `key`, replacing a value of any type; other entries stay.
Result<void> set_user_setting(UserSettings& settings, const std::string& key, const std::string& value);

void register_user_settings_commands(CommandTable& table);

}  // namespace vt::files
