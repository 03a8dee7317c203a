// Commands on a network's configuration parameters and its unmet-load switch.
// get_network_config and set_network_config run synchronously.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/command/command_table_fwd.h"
#include "foundation/records/network_records.h"
#include "foundation/result.h"

namespace vt::api_commands {

Result<NetworkConfigValues> get_network_config(GetNetworkConfigRequest request);
Result<void> set_network_config(SetNetworkConfigRequest request);
Result<void> set_unmet_load_active(std::string db_path, std::int64_t network_id, bool active);

void register_network_config_commands(CommandTable& table);

}  // namespace vt::api_commands
