// The commands the shell itself owns.
#pragma once

#include <string>

#include "lib/command/dispatcher.h"

namespace vt {

// The folder of the application log (neither created nor checked).
Result<std::string> get_log_directory();

void register_shell_commands(CommandTable& table);

}  // namespace vt
