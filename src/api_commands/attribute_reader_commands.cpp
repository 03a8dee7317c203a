// Attribute reader commands.
#include "api_commands/attribute_reader_commands.h"

#include "db_utils/attributes.h"
#include "db_utils/network_database.h"
#include "db_utils/timeseries_store.h"
#include "foundation/command/dispatcher.h"

namespace vt::api_commands {

// Opens the file at db_path for this call alone and asks the access layer for the one value under
// this component, name and scenario. The optional scenario_id goes on unchanged, so an absent
// scenario is left for the access layer to interpret.
Result<AttributeValue> get_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                                     std::optional<std::int64_t> scenario_id) {
  // TRY leaves the function with the error when opening fails, so the read below runs only on an
  // open database.
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::get_attribute_value(db, component_id, attribute_name, scenario_id));
}

// Takes the same key as get_attribute but reads through the timeseries store, and answers with
// points (period index and value) instead of a single value.
Result<std::vector<TimeseriesPoint>> get_timeseries_attribute(std::string db_path, std::int64_t component_id,
                                                              std::string attribute_name,
                                                              std::optional<std::int64_t> scenario_id) {
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::load_timeseries_attribute(db, component_id, attribute_name, scenario_id));
}

// Takes no scenario, so the names cannot be narrowed to one scenario here.
Result<std::vector<std::string>> list_component_attributes(std::string db_path, std::int64_t component_id) {
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::load_attribute_names(db, component_id));
}

// These four answer the access layer's message alone, without a prefix.
Result<std::int64_t> get_scenario_count_for_attribute(std::string db_path, std::int64_t component_id,
                                                      std::string attribute_name) {
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::count_attribute_scenarios(db, component_id, attribute_name));
}

// Turns the count that get_scenario_count_for_attribute returns into a yes or no.
Result<bool> check_multi_scenario_attributes(std::string db_path, std::int64_t component_id,
                                             std::string attribute_name) {
  auto db = TRY(db::open_network_database(db_path));
  // Counts of 0 and 1 give false, 2 and above give true. TRY unwraps the count before the
  // comparison, so a failed count comes back as an error and not as false.
  return TRY(db::count_attribute_scenarios(db, component_id, attribute_name)) >= 2;
}

// Hands the whole id list to one access call on one open database, so a caller with many
// components need not open the file once for each.
Result<std::vector<AttributeScenarioCount>> get_multi_scenario_attributes(std::string db_path,
                                                                          std::vector<std::int64_t> component_ids) {
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::load_multi_scenario_attributes(db, component_ids));
}

// Needs network_id besides the component, unlike the other readers here, and passes it on to the
// lookup of the scenarios.
Result<std::vector<ScenarioAttributeInfo>> get_scenarios_for_attribute(std::string db_path, std::int64_t component_id,
                                                                       std::string attribute_name,
                                                                       std::int64_t network_id) {
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::load_scenarios_for_attribute(db, component_id, attribute_name, network_id));
}

// Answers with validation rules, not with stored values; a caller wanting the value itself reads
// it with get_attribute.
Result<std::vector<ValidationRule>> get_available_input_attributes_for_symbology(
    std::string db_path, std::int64_t component_id, std::optional<std::int64_t> scenario_id) {
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::load_symbology_input_attributes(db, component_id, scenario_id));
}

// Binds each command name to its function. The argument names stand in the order of the function's
// parameters, so a change to a signature needs the same change in its list here.
void register_attribute_reader_commands(CommandTable& table) {
  table.task("get_attribute", {"dbPath", "componentId", "attributeName", "scenarioId"}, &get_attribute);
  table.task("get_timeseries_attribute", {"dbPath", "componentId", "attributeName", "scenarioId"},
             &get_timeseries_attribute);
  table.task("list_component_attributes", {"dbPath", "componentId"}, &list_component_attributes);
  table.task("get_scenario_count_for_attribute", {"dbPath", "componentId", "attributeName"},
             &get_scenario_count_for_attribute);
  table.task("check_multi_scenario_attributes", {"dbPath", "componentId", "attributeName"},
             &check_multi_scenario_attributes);
  // The key is the plural componentIds, matching the vector parameter; the other commands take a
  // single componentId.
  table.task("get_multi_scenario_attributes", {"dbPath", "componentIds"}, &get_multi_scenario_attributes);
  table.task("get_scenarios_for_attribute", {"dbPath", "componentId", "attributeName", "networkId"},
             &get_scenarios_for_attribute);
  table.task("get_available_input_attributes_for_symbology", {"dbPath", "componentId", "scenarioId"},
             &get_available_input_attributes_for_symbology);
}

}  // namespace vt::api_commands
