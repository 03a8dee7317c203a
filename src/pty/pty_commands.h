// The terminal commands: open a session on the user's shell, write what the
// user types, resize it, acknowledge its output, close it. Output arrives as
// "pty-output-{id}" events (see pty_session.h).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/app_handle.h"
#include "foundation/command/command_table_fwd.h"
#include "foundation/result.h"
#include "pty/pty_manager.h"

namespace vt::pty {

// Starts the user's shell on a new pseudo-terminal of `cols` × `rows` cells,
// in the home folder, with TERM=xterm-256color; answers the session identifier.
Result<std::string> create_pty(const AppHandle& app, PtyManager& manager, std::uint16_t cols, std::uint16_t rows);
Result<void> write_to_pty(PtyManager& manager, const std::string& pty_id, const std::string& data);
Result<void> resize_pty(PtyManager& manager, const std::string& pty_id, std::uint16_t cols, std::uint16_t rows);
// The page has written `length` more of the session's output (in UTF-16 code
// units) into its emulator; see PtySessionData::acknowledge.
Result<void> ack_pty_output(PtyManager& manager, const std::string& pty_id, std::uint64_t length);
// Ends the shell and forgets the session; no child is left behind.
Result<void> destroy_pty(PtyManager& manager, const std::string& pty_id);

void register_pty_commands(CommandTable& table);

}  // namespace vt::pty
