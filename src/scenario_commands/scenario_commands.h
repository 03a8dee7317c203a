// The scenario commands: creating a scenario (optionally as the network's new
// master), listing, reading, renaming and deleting scenarios. Each opens the
// file, calls one data-layer operation and answers its result or the text of
// its DbError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/command/dispatcher.h"
#include "foundation/records/component_records.h"

namespace vt::scenario_commands {

// An absent master flag counts as false.
Result<std::int64_t> create_scenario(std::string db_path, std::int64_t network_id, std::string name,
                                     std::optional<std::string> description, std::optional<bool> is_master);
Result<std::vector<Scenario>> list_scenarios(std::string db_path, std::int64_t network_id);
Result<Scenario> get_scenario(std::string db_path, std::int64_t scenario_id);
Result<Scenario> get_master_scenario(std::string db_path, std::int64_t network_id);
// Never changes which scenario is the master.
Result<void> update_scenario(std::string db_path, std::int64_t scenario_id, std::optional<std::string> name,
                             std::optional<std::string> description);
// The master cannot be deleted.
Result<void> delete_scenario(std::string db_path, std::int64_t scenario_id);

void register_scenario_commands(CommandTable& table);

}  // namespace vt::scenario_commands
