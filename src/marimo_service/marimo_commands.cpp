/*
 * Puts the notebook server's start, stop and status calls into the command table. Each handler
 * only forwards to its marimo_service function and returns that Result unchanged, so locking and
 * process handling stay in the service.
 */
#include "marimo_service/marimo_commands.h"

#include "foundation/command/dispatcher.h"

namespace vt::marimo_service {

Result<std::string> start_marimo_server(MarimoService& service) { return marimo_service_start(service); }

Result<void> stop_marimo_server(MarimoService& service) { return marimo_service_stop(service); }

Result<std::optional<MarimoServerStatus>> get_marimo_server_status(MarimoService& service) {
  return marimo_service_server_info(service);
}

void register_marimo_commands(CommandTable& table) {
  table.task("start_marimo_server", {"marimoService"}, &start_marimo_server);
  table.task("stop_marimo_server", {"marimoService"}, &stop_marimo_server);
  table.task("get_marimo_server_status", {"marimoService"}, &get_marimo_server_status);
}

}  // namespace vt::marimo_service
