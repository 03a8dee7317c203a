// Figures of one timeseries attribute over all periods for every component of
// a type, in one call: the map's usage symbology reads the flow "p0" of all
// lines and links this way after a solve.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db_utils/timeseries_statistics.h"
#include "foundation/command/command_table_fwd.h"
#include "foundation/result.h"

namespace vt::results {

Result<std::vector<db::TimeseriesStatistics>> get_timeseries_statistics(std::string db_path, std::int64_t network_id,
                                                                       std::string component_type,
                                                                       std::string attribute_name,
                                                                       std::optional<std::int64_t> scenario_id);

void register_timeseries_statistics_commands(CommandTable& table);

}  // namespace vt::results
