// The commands with which the front end finds its way into a network database
// file: checking that a file is one, listing and reading its networks and
// their time axis, adding a bare network, renaming one, and checking a
// timeseries against a network's periods. `register_network_commands` also
// registers the network note commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/command/dispatcher.h"
#include "foundation/records/network_records.h"

namespace vt::api_commands {

Result<std::vector<NetworkInfo>> list_networks(ListNetworksRequest request);
Result<NetworkInfo> get_network_info(GetNetworkInfoRequest request);
Result<std::vector<TimePeriod>> get_network_time_periods(GetNetworkTimePeriodsRequest request);

// Adds a network row with the values as given (no periods, no carriers); the
// database adds its master scenario "Main".
Result<std::int64_t> create_network(CreateNetworkRequest request);

// Stores the name without leading and trailing white space.
Result<void> update_network_name(std::string db_path, std::int64_t network_id, std::string new_name);

// Whether the file opens and holds the required tables; the engine's busy
// error when another connection keeps the file locked past the busy wait.
Result<bool> validate_database(std::string db_path);

Result<TimeseriesValidationResult> validate_timeseries_alignment(ValidateTimeseriesRequest request);

void register_network_commands(CommandTable& table);

}  // namespace vt::api_commands
