// Network configuration commands.
#include "api_commands/network_config_commands.h"

#include <fmt/format.h>

#include "db_utils/network_config.h"
#include "db_utils/network_database.h"
#include "foundation/command/dispatcher.h"
#include "foundation/log.h"

namespace vt::api_commands {

// Reads and writes a network's configuration parameters and switches its unmet load on or off. A
// read can also write: it first syncs the unmet-load value and then loads the configuration, and
// this order lets the answer include a value that was just copied. The setters pass their values
// straight to the db layer. set_unmet_load_active also logs its call and a failed open.
Result<NetworkConfigValues> get_network_config(GetNetworkConfigRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  // The first read of a network copies the older column into a parameter.
  TRY(db::sync_unmet_load_active(db, request.network_id));
  return TRY(db::load_network_config(db, request.network_id, request.scenario_id));
}

Result<void> set_network_config(SetNetworkConfigRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  TRY(db::set_network_config_param(db, request.network_id, request.scenario_id, request.param_name, request.param_value,
                                   request.param_type, request.param_description));
  return {};
}

Result<void> set_unmet_load_active(std::string db_path, std::int64_t network_id, bool active) {
  log::info(log::kApiCommands, "🔄 [BACKEND] set_unmet_load_active called with: db_path={}, network_id={}, active={}",
            db_path, network_id, active);
  // Opened without TRY so that the cause can be logged and worded before it is returned.
  auto db = db::open_network_database(db_path);
  if (!db) {
    const std::string cause(db.error());
    log::error(log::kApiCommands, "❌ [BACKEND] Failed to open database connection: {}", cause);
    return fail(fmt::format("Failed to open database connection: {}", cause));
  }
  // The result is returned as it comes, so an error from this step carries no added prefix and is
  // not logged here.
  return db::apply_unmet_load_active(*db, network_id, active);
}

void register_network_config_commands(CommandTable& table) {
  // The two sync entries run while the main thread waits; the unmet-load switch runs as a task.
  table.sync("get_network_config", {"request"}, &get_network_config);
  table.sync("set_network_config", {"request"}, &set_network_config);
  table.task("set_unmet_load_active", {"dbPath", "networkId", "active"}, &set_unmet_load_active);
}

}  // namespace vt::api_commands
