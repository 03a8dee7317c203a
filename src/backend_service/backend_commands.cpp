/*
 * Thin adapters that put the backend service's functions behind named commands. Start and stop act
 * first and then answer with a fresh status copy; the others pass on what the service returns. The
 * registration ties each function to its command name and lists its argument names in parameter
 * order.
 */
#include "backend_service/backend_commands.h"

#include "backend_service/backend_http.h"
#include "foundation/command/dispatcher.h"

namespace vt::backend_service {

Result<BackendStatus> start_backend_service(const AppHandle& app, BackendService& service) {
  // A failed start leaves here with its error, so a status is returned only after a start that
  // succeeded.
  TRY(backend_service_start(service, app));
  return backend_service_status(service);
}

BackendStatus stop_backend_service(BackendService& service) {
  (void)backend_service_stop(service);
  return backend_service_status(service);
}

BackendStatus get_backend_service_status(BackendService& service) { return backend_service_status(service); }

Result<bool> backend_health_check(BackendService& service) { return backend_service_health_check(service); }

std::string get_backend_base_url(BackendService& service) { return backend_service_base_url(service); }

std::string get_backend_token(BackendService& service) {
  // A start replaces the token under this same mutex, so the copy is made while it is held.
  std::lock_guard lock(service.shared()->mutex);
  return service.shared()->token;
}

std::string cleanup_backend_processes(BackendService& service) {
  // The answer is the same text whether or not a backend was ended.
  cleanup_orphaned_backend_processes(service);
  return "Backend processes cleaned up";
}

void register_backend_commands(CommandTable& table) {
  table.task("start_backend_service", {"appHandle", "service"}, &start_backend_service);
  table.task("stop_backend_service", {"service"}, &stop_backend_service);
  table.task("get_backend_service_status", {"service"}, &get_backend_service_status);
  table.task("backend_health_check", {"service"}, &backend_health_check);
  table.task("get_backend_base_url", {"service"}, &get_backend_base_url);
  table.task("get_backend_token", {"service"}, &get_backend_token);
  table.task("cleanup_backend_processes", {"service"}, &cleanup_backend_processes);
}

}  // namespace vt::backend_service
