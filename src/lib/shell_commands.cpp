/*
 * Answers three shell commands: the log folder, a manual backend start and the version.
 * register_shell_commands enters them in the command table, and failures travel back as error text
 * in the Result.
 */
#include "lib/shell_commands.h"

#include "backend_service/backend_service.h"
#include "foundation/log.h"
#include "lib/app_config.h"
#include "lib/app_identity.h"

namespace vt {

Result<std::string> get_log_directory() {
  auto dir = log_dir();
  if (!dir) return fail("Could not determine log directory");
  return dir->string();
}

Result<std::string> debug_backend_startup(const AppHandle& app, backend_service::BackendService& service) {
  log::info(log::kApp, "🔍 Manual backend startup debug triggered");
  BackendStatus before = backend_service::backend_service_status(service);
  log::info(log::kApp, "Current backend status: is_running={}, port={}", before.is_running, before.port);
  // A failed start is both logged and returned, so the caller sees the reason too; the second
  // status is then never read.
  if (auto started = backend_service::backend_service_start(service, app); !started) {
    log::error(log::kApp, "Backend startup failed: {}", started.error());
    return fail("Backend startup failed: " + started.error());
  }
  // Read afresh, because `before` holds the state from ahead of the start.
  BackendStatus after = backend_service::backend_service_status(service);
  return fmt::format("Backend started successfully. Status: is_running={}, port={}, base_url={}", after.is_running,
                     after.port, after.base_url);
}

std::string get_app_version() { return std::string(generated_context().version); }

void register_shell_commands(CommandTable& table) {
  table.task("get_app_version", {}, &get_app_version);
  // The names stand in the order of the function's parameters.
  table.task("debug_backend_startup", {"appHandle", "backendService"}, &debug_backend_startup);
  table.sync("get_log_directory", {}, &get_log_directory);
}

}  // namespace vt
