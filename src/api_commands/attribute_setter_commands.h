// Commands that write attribute values per scenario: the four typed static
// setters, the timeseries setter (each announces the change on "main-log"
// before it opens the file) and the delete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/app_handle.h"
#include "foundation/command/command_table_fwd.h"
#include "foundation/records/component_records.h"
#include "foundation/result.h"

namespace vt::api_commands {

Result<void> set_float_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                                 double value, std::optional<std::int64_t> scenario_id, const AppHandle& app);
Result<void> set_integer_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                                   std::int64_t value, std::optional<std::int64_t> scenario_id, const AppHandle& app);
Result<void> set_boolean_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                                   bool value, std::optional<std::int64_t> scenario_id, const AppHandle& app);
Result<void> set_string_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                                  std::string value, std::optional<std::int64_t> scenario_id, const AppHandle& app);
Result<void> set_timeseries_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                                      std::vector<TimeseriesPoint> timeseries, std::optional<std::int64_t> scenario_id,
                                      const AppHandle& app);
Result<void> delete_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                              std::optional<std::int64_t> scenario_id);

// The "main-log" line of a static setter: "Setting {} = {} for component {}
// in scenario {}", a float in plain decimal (150, 0.5), a text unquoted and
// the scenario as Some(id) or None.
std::string setting_log_line(std::string_view attribute_name, const StaticValue& value, std::int64_t component_id,
                             std::optional<std::int64_t> scenario_id);

void register_attribute_setter_commands(CommandTable& table);

}  // namespace vt::api_commands
