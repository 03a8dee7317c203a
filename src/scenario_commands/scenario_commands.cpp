// Scenario commands.
#include "scenario_commands/scenario_commands.h"

#include "db_utils/network_database.h"
#include "db_utils/scenarios.h"

namespace vt::scenario_commands {

Result<std::int64_t> create_scenario(std::string db_path, std::int64_t network_id, std::string name,
                                     std::optional<std::string> description, std::optional<bool> is_master) {
  auto db = TRY(db::open_network_database(db_path));
  // Answers the number that insert_scenario gives. The name and description are moved, as they are
  // by-value parameters not used again.
  return TRY(db::insert_scenario(
      db, db::NewScenario{network_id, std::move(name), std::move(description), is_master.value_or(false)}));
}

Result<std::vector<Scenario>> list_scenarios(std::string db_path, std::int64_t network_id) {
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::load_scenarios(db, network_id));
}

// Needs no network, as the scenario's own identifier selects the row; get_master_scenario below
// goes the other way and starts from the network.
Result<Scenario> get_scenario(std::string db_path, std::int64_t scenario_id) {
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::load_scenario(db, scenario_id));
}

Result<Scenario> get_master_scenario(std::string db_path, std::int64_t network_id) {
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::load_master_scenario(db, network_id));
}

Result<void> update_scenario(std::string db_path, std::int64_t scenario_id, std::optional<std::string> name,
                             std::optional<std::string> description) {
  auto db = TRY(db::open_network_database(db_path));
  // An absent name or description is passed on as absent, not as empty text. The third field is
  // left empty because this command accepts no other change.
  TRY(db::update_scenario_fields(db, scenario_id,
                                 db::ScenarioChange{std::move(name), std::move(description), std::nullopt}));
  return {};
}

Result<void> delete_scenario(std::string db_path, std::int64_t scenario_id) {
  auto db = TRY(db::open_network_database(db_path));
  // No check is made here before the call, so the refusal to delete a master has to come from
  // delete_scenario_row; its error then becomes the command's answer.
  TRY(db::delete_scenario_row(db, scenario_id));
  return {};
}

// Network and scenario identifiers have the same C++ type, so using networkId where scenarioId
// belongs would still compile. Keep each list in step with its function's parameters.
void register_scenario_commands(CommandTable& table) {
  table.task("create_scenario", {"dbPath", "networkId", "name", "description", "isMaster"}, &create_scenario);
  table.task("list_scenarios", {"dbPath", "networkId"}, &list_scenarios);
  table.task("get_scenario", {"dbPath", "scenarioId"}, &get_scenario);
  table.task("get_master_scenario", {"dbPath", "networkId"}, &get_master_scenario);
  table.task("update_scenario", {"dbPath", "scenarioId", "name", "description"}, &update_scenario);
  table.task("delete_scenario", {"dbPath", "scenarioId"}, &delete_scenario);
}

}  // namespace vt::scenario_commands
