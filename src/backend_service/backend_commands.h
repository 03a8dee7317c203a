// The commands that drive the analysis backend service itself: start, stop,
// status, base URL, health check and the clean-up of orphaned backends; and
// the token of the running backend, which the page sends in the
// X-Voltaryne-Token header when it follows jobs over HTTP itself (never in
// a URL; empty before any start).
#pragma once

#include <string>

#include "backend_service/backend_service.h"
#include "foundation/command/command_table_fwd.h"

namespace vt::backend_service {

Result<BackendStatus> start_backend_service(const AppHandle& app, BackendService& service);
BackendStatus stop_backend_service(BackendService& service);
BackendStatus get_backend_service_status(BackendService& service);
Result<bool> backend_health_check(BackendService& service);
std::string get_backend_base_url(BackendService& service);
std::string get_backend_token(BackendService& service);
std::string cleanup_backend_processes(BackendService& service);

void register_backend_commands(CommandTable& table);

}  // namespace vt::backend_service
