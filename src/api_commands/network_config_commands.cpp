// Network configuration commands.
#include "api_commands/network_config_commands.h"

#include <fmt/format.h>

#include "db_utils/network_config.h"
#include "db_utils/network_database.h"
#include "lib/log.h"

namespace vt::api {

Result<NetworkConfigValues> get_network_config(GetNetworkConfigRequest request) {
  auto db = TRY(open_network_database(request.db_path));
  // The first read of a network copies the older column into a parameter.
  TRY(sync_unmet_load_active(db, request.network_id));
  return TRY(load_network_config(db, request.network_id, request.scenario_id));
}

Result<void> set_network_config(SetNetworkConfigRequest request) {
  auto db = TRY(open_network_database(request.db_path));
  TRY(set_network_config_param(db, request.network_id, request.scenario_id, request.param_name, request.param_value,
                               request.param_type, request.param_description));
  return {};
}

Result<void> set_unmet_load_active(std::string db_path, std::int64_t network_id, bool active) {
  log::info(log::kApiCommands, "🔄 [BACKEND] set_unmet_load_active called with: db_path={}, network_id={}, active={}",
            db_path, network_id, active);
  auto db = open_network_database(db_path);
  if (!db) {
    const std::string cause(db.error());
    log::error(log::kApiCommands, "❌ [BACKEND] Failed to open database connection: {}", cause);
    return fail(fmt::format("Failed to open database connection: {}", cause));
  }
  return apply_unmet_load_active(*db, network_id, active);
}

}  // namespace vt::api
