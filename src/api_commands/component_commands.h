// Commands that list, read, create, update, count and delete components.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/command/command_table_fwd.h"
#include "foundation/records/component_records.h"
#include "foundation/result.h"

namespace vt::api_commands {

// Declares the component commands as free functions that take a request record, or a database path
// and an id, by value and answer through a Result. The path comes with each call, so no open
// database is shared between them. register_component_commands enters them in a table it takes by
// reference, so a forward declaration of CommandTable is enough here.
Result<std::vector<Component>> list_components(ListComponentsRequest request);
Result<Component> get_component(std::string db_path, std::int64_t component_id);
Result<std::int64_t> create_component(CreateComponentRequest request);
Result<void> update_component(UpdateComponentRequest request);
Result<void> delete_component(DeleteComponentRequest request);
Result<void> delete_bus_and_connected_components(std::string db_path, std::int64_t bus_id);
Result<std::vector<Component>> get_components_connected_to_bus(std::string db_path, std::int64_t bus_id);
Result<std::map<std::string, std::int64_t>> get_component_counts(std::string db_path, std::int64_t network_id);

void register_component_commands(CommandTable& table);

}  // namespace vt::api_commands
