// Commands on a network's configuration parameters and its unmet-load switch.
// get_network_config and set_network_config run synchronously.
#pragma once

#include <cstdint>
#include <string>

#include "lib/records/network_records.h"
#include "lib/result.h"

namespace vt::api {

Result<NetworkConfigValues> get_network_config(GetNetworkConfigRequest request);
Result<void> set_network_config(SetNetworkConfigRequest request);
Result<void> set_unmet_load_active(std::string db_path, std::int64_t network_id, bool active);

}  // namespace vt::api
