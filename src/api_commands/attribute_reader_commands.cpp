// Attribute reader commands.
#include "api_commands/attribute_reader_commands.h"

#include "db_utils/attributes.h"
#include "db_utils/network_database.h"
#include "db_utils/timeseries_store.h"

namespace vt::api {

Result<AttributeValue> get_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                                     std::optional<std::int64_t> scenario_id) {
  auto db = TRY(open_network_database(db_path));
  return TRY(get_attribute_value(db, component_id, attribute_name, scenario_id));
}

Result<std::vector<TimeseriesPoint>> get_timeseries_attribute(std::string db_path, std::int64_t component_id,
                                                              std::string attribute_name,
                                                              std::optional<std::int64_t> scenario_id) {
  auto db = TRY(open_network_database(db_path));
  return TRY(load_timeseries_attribute(db, component_id, attribute_name, scenario_id));
}

Result<std::vector<std::string>> list_component_attributes(std::string db_path, std::int64_t component_id) {
  auto db = TRY(open_network_database(db_path));
  return TRY(load_attribute_names(db, component_id));
}

// These three answer the access layer's message alone, without a prefix.
Result<std::int64_t> get_scenario_count_for_attribute(std::string db_path, std::int64_t component_id,
                                                      std::string attribute_name) {
  auto db = TRY(open_network_database(db_path));
  return TRY(count_attribute_scenarios(db, component_id, attribute_name));
}

Result<bool> check_multi_scenario_attributes(std::string db_path, std::int64_t component_id,
                                             std::string attribute_name) {
  auto db = TRY(open_network_database(db_path));
  return TRY(count_attribute_scenarios(db, component_id, attribute_name)) >= 2;
}

Result<std::vector<ScenarioAttributeInfo>> get_scenarios_for_attribute(std::string db_path, std::int64_t component_id,
                                                                       std::string attribute_name,
                                                                       std::int64_t network_id) {
  auto db = TRY(open_network_database(db_path));
  return TRY(load_scenarios_for_attribute(db, component_id, attribute_name, network_id));
}

Result<std::vector<ValidationRule>> get_available_input_attributes_for_symbology(
    std::string db_path, std::int64_t component_id, std::optional<std::int64_t> scenario_id) {
  auto db = TRY(open_network_database(db_path));
  return TRY(load_symbology_input_attributes(db, component_id, scenario_id));
}

}  // namespace vt::api
