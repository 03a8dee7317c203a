// Free-text notes on a network, one per title: listing them and saving one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db_utils/network_notes.h"
#include "foundation/command/dispatcher.h"

namespace vt::api_commands {

// The network's notes, most recently updated first.
Result<std::vector<db::NetworkNote>> get_network_notes(std::string db_path, std::int64_t network_id);

// Replaces the content and type of the network's note of that title, or adds
// it with priority 0; the type is "note" when not given.
Result<void> save_network_note(std::string db_path, std::int64_t network_id, std::string title, std::string content,
                               std::optional<std::string> note_type);

// get_network_notes and save_network_note; called by register_network_commands.
void register_note_commands(CommandTable& table);

}  // namespace vt::api_commands
