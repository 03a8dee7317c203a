// Writing the page's exports (CSV tables, PNG charts) to disk: only to the
// places the user chose (write_places.h), and in one step, so that a failed
// write never leaves a half-written file where the old one was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/file_dialogs.h"
#include "foundation/command/command_table_fwd.h"
#include "foundation/result.h"

namespace vt::files {

Result<void> write_text_file(FileDialogs& dialogs, const std::string& path, const std::string& content);
Result<void> write_binary_file(FileDialogs& dialogs, const std::string& path, const std::vector<std::uint8_t>& data);

void register_file_write_commands(CommandTable& table);

}  // namespace vt::files
