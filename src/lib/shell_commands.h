// The commands the shell itself owns.
#pragma once

#include <string>

#include "foundation/command/dispatcher.h"

namespace vt {

namespace backend_service {
class BackendService;
}

// The folder of the application log (neither created nor checked).
Result<std::string> get_log_directory();

// Starts the analysis backend on request and reports the service's status
// before (in the log) and after (in the answer).
Result<std::string> debug_backend_startup(const AppHandle& app, backend_service::BackendService& service);

// The application's version, as its configuration holds it.
std::string get_app_version();

void register_shell_commands(CommandTable& table);

}  // namespace vt
