// The network model commands' table entries: name, argument keys in parameter
// order, and body. get_network_config and set_network_config run inline on
// the main thread; every other command runs as a task of its own.
#include "api_commands/model_commands.h"

#include "api_commands/attribute_reader_commands.h"
#include "api_commands/attribute_setter_commands.h"
#include "api_commands/component_commands.h"
#include "api_commands/components_with_attributes_commands.h"
#include "api_commands/network_config_commands.h"
#include "api_commands/validation_rule_commands.h"

namespace vt {

// Fills a command table with the network model's commands, grouped by topic from validation rules
// to attribute readers. Each entry binds a command name and its argument keys to a function, and
// the choice between task and sync decides where the function runs. The keys are plain strings
// that the compiler cannot compare with parameter names, so a change to a function's parameters
// must be carried over here by hand. The function keeps no state of its own; its whole effect is
// on the table passed in.
void register_model_commands(CommandTable& table) {
  // Validation rules.
  table.task("list_validation_rules", {"dbPath", "componentType"}, &api::list_validation_rules);
  table.task("get_validation_rule", {"dbPath", "componentType", "attributeName"}, &api::get_validation_rule);
  table.task("get_all_validation_rules", {"dbPath"}, &api::get_all_validation_rules);
  table.task("get_attribute_setter_info", {"dbPath", "componentType", "attributeName"},
             &api::get_attribute_setter_info);

  // Configuration and unmet load.
  table.sync("get_network_config", {"request"}, &api::get_network_config);
  // Being sync, this write holds up the main thread until it is done, so slow work does not belong
  // in these two commands.
  table.sync("set_network_config", {"request"}, &api::set_network_config);
  // Unlike its two neighbours this one is a task, and it takes separate arguments instead of a
  // request record.
  table.task("set_unmet_load_active", {"dbPath", "networkId", "active"}, &api::set_unmet_load_active);

  // Components.
  table.task("list_components", {"request"}, &api::list_components);
  table.task("get_component", {"dbPath", "componentId"}, &api::get_component);
  table.task("create_component", {"request"}, &api::create_component);
  table.task("update_component", {"request"}, &api::update_component);
  table.task("delete_component", {"request"}, &api::delete_component);
  table.task("delete_bus_and_connected_components", {"dbPath", "busId"}, &api::delete_bus_and_connected_components);
  table.task("get_components_connected_to_bus", {"dbPath", "busId"}, &api::get_components_connected_to_bus);
  table.task("get_component_counts", {"dbPath", "networkId"}, &api::get_component_counts);

  // Components with attributes.
  table.task("list_components_with_attributes", {"request"}, &api::list_components_with_attributes);
  table.task("list_components_with_attributes_filtered",
             {"dbPath", "networkId", "componentType", "attributeNames", "componentIds"},
             &api::list_components_with_attributes_filtered);
  // Takes one record under "request", while the scenario-aware command after it spells out its
  // arguments. A new field of the record therefore needs no change here, but a new parameter there
  // needs a new key.
  table.task("get_components_with_attributes", {"request"}, &api::get_components_with_attributes);
  table.task("get_components_with_attributes_scenario_aware",
             {"dbPath", "networkId", "componentType", "attributes", "scenarioId"},
             &api::get_components_with_attributes_scenario_aware);
  table.task("get_component_with_attributes_scenario_aware_single",
             {"dbPath", "componentId", "attributeNames", "scenarioId"},
             &api::get_component_with_attributes_scenario_aware_single);

  // Attribute setters.
  table.task("set_float_attribute", {"dbPath", "componentId", "attributeName", "value", "scenarioId", "app"},
             &api::set_float_attribute);
  // The four setters for single values share one key list and differ in the function behind them,
  // so a change to their common arguments has to be made in all four entries.
  table.task("set_integer_attribute", {"dbPath", "componentId", "attributeName", "value", "scenarioId", "app"},
             &api::set_integer_attribute);
  table.task("set_boolean_attribute", {"dbPath", "componentId", "attributeName", "value", "scenarioId", "app"},
             &api::set_boolean_attribute);
  table.task("set_string_attribute", {"dbPath", "componentId", "attributeName", "value", "scenarioId", "app"},
             &api::set_string_attribute);
  // The data comes under the key "timeseries" here, not "value" as in the setters above.
  table.task("set_timeseries_attribute", {"dbPath", "componentId", "attributeName", "timeseries", "scenarioId", "app"},
             &api::set_timeseries_attribute);
  // Deleting takes the same path, component, name and scenario keys as the setters, but neither a
  // value nor "app".
  table.task("delete_attribute", {"dbPath", "componentId", "attributeName", "scenarioId"}, &api::delete_attribute);

  // Attribute readers and scenario presence.
  table.task("get_attribute", {"dbPath", "componentId", "attributeName", "scenarioId"}, &api::get_attribute);
  table.task("get_timeseries_attribute", {"dbPath", "componentId", "attributeName", "scenarioId"},
             &api::get_timeseries_attribute);
  // Lists by component alone: there is no key for an attribute name or a scenario.
  table.task("list_component_attributes", {"dbPath", "componentId"}, &api::list_component_attributes);
  table.task("get_scenario_count_for_attribute", {"dbPath", "componentId", "attributeName"},
             &api::get_scenario_count_for_attribute);
  table.task("check_multi_scenario_attributes", {"dbPath", "componentId", "attributeName"},
             &api::check_multi_scenario_attributes);
  // Needs "networkId" as well, which the two commands before it do without. It comes last in the
  // key list.
  table.task("get_scenarios_for_attribute", {"dbPath", "componentId", "attributeName", "networkId"},
             &api::get_scenarios_for_attribute);
  // Takes a scenario but no attribute name.
  table.task("get_available_input_attributes_for_symbology", {"dbPath", "componentId", "scenarioId"},
             &api::get_available_input_attributes_for_symbology);
}

}  // namespace vt
