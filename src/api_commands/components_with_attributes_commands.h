// Commands that return components together with their attribute values: the
// bulk listings (master-scenario values) and the scenario-aware reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/command/command_table_fwd.h"
#include "foundation/records/component_records.h"
#include "foundation/result.h"

namespace vt::api_commands {

// Declares five reads that answer ComponentWithAttributes records through a Result, plus the
// function that registers them. Two take a request record and three take separate arguments, where
// std::optional marks what a caller may leave out. The single read answers one record, the others
// a vector.
Result<std::vector<ComponentWithAttributes>> list_components_with_attributes(ListComponentsRequest request);
Result<std::vector<ComponentWithAttributes>> list_components_with_attributes_filtered(
    std::string db_path, std::int64_t network_id, std::optional<std::string> component_type,
    std::optional<std::vector<std::string>> attribute_names, std::optional<std::vector<std::int64_t>> component_ids);
// With an empty attribute list this answers every component of the network with an empty set of
// values, and runs no value query.
Result<std::vector<ComponentWithAttributes>> get_components_with_attributes(GetComponentsWithAttributesRequest request);
Result<std::vector<ComponentWithAttributes>> get_components_with_attributes_scenario_aware(
    std::string db_path, std::int64_t network_id, std::optional<std::string> component_type,
    std::vector<std::string> attributes, std::optional<std::int64_t> scenario_id);
// A component for which no values are found is still answered, with an empty set of values.
Result<ComponentWithAttributes> get_component_with_attributes_scenario_aware_single(
    std::string db_path, std::int64_t component_id, std::optional<std::vector<std::string>> attribute_names,
    std::optional<std::int64_t> scenario_id);

void register_components_with_attributes_commands(CommandTable& table);

}  // namespace vt::api_commands
