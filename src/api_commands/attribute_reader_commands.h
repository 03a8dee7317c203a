// Commands that read back what the setters stored for one component: one
// value, a timeseries' points, the stored names, in which scenarios a value
// is stored, and the input attributes the map can draw by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/command/command_table_fwd.h"
#include "foundation/records/component_records.h"
#include "foundation/result.h"

namespace vt::api_commands {

Result<AttributeValue> get_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                                     std::optional<std::int64_t> scenario_id);
Result<std::vector<TimeseriesPoint>> get_timeseries_attribute(std::string db_path, std::int64_t component_id,
                                                              std::string attribute_name,
                                                              std::optional<std::int64_t> scenario_id);
Result<std::vector<std::string>> list_component_attributes(std::string db_path, std::int64_t component_id);
Result<std::int64_t> get_scenario_count_for_attribute(std::string db_path, std::int64_t component_id,
                                                      std::string attribute_name);
Result<bool> check_multi_scenario_attributes(std::string db_path, std::int64_t component_id,
                                             std::string attribute_name);
// The attributes of the given components stored in more than one scenario,
// each with its count: one read for a page of cells.
Result<std::vector<AttributeScenarioCount>> get_multi_scenario_attributes(std::string db_path,
                                                                          std::vector<std::int64_t> component_ids);
Result<std::vector<ScenarioAttributeInfo>> get_scenarios_for_attribute(std::string db_path, std::int64_t component_id,
                                                                       std::string attribute_name,
                                                                       std::int64_t network_id);
Result<std::vector<ValidationRule>> get_available_input_attributes_for_symbology(
    std::string db_path, std::int64_t component_id, std::optional<std::int64_t> scenario_id);

void register_attribute_reader_commands(CommandTable& table);

}  // namespace vt::api_commands
