// The timeseries statistics command.
#include "results/timeseries_statistics_commands.h"

#include "db_utils/network_database.h"
#include "foundation/command/dispatcher.h"

namespace vt::results {

Result<std::vector<db::TimeseriesStatistics>> get_timeseries_statistics(std::string db_path, std::int64_t network_id,
                                                                       std::string component_type,
                                                                       std::string attribute_name,
                                                                       std::optional<std::int64_t> scenario_id) {
  auto db = TRY(db::open_network_database(db_path));
  // The scenario is passed on still optional: unlike the solve result commands, this one does not
  // look up the master itself, and leaves an absent scenario to the data layer. Errors get no
  // prefix here.
  return TRY(db::timeseries_statistics(db, network_id, component_type, attribute_name, scenario_id));
}

void register_timeseries_statistics_commands(CommandTable& table) {
  // The component type and the attribute name are both strings, so the compiler would not notice
  // if these two names were swapped.
  table.task("get_timeseries_statistics", {"dbPath", "networkId", "componentType", "attributeName", "scenarioId"},
             &get_timeseries_statistics);
}

}  // namespace vt::results
