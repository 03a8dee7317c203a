// Components-with-attributes commands.
#include "api_commands/components_with_attributes_commands.h"

#include "db_utils/components.h"
#include "db_utils/components_with_attributes.h"
#include "db_utils/network_database.h"
#include "foundation/command/dispatcher.h"

namespace vt::api_commands {

namespace {

// Answers components together with attribute values, for a whole network, a filtered part of it or
// a single component. The commands open the database, turn their arguments into a filter or a
// ComponentSelection and leave the query to the db layer. A missing list of names is passed on as
// an empty list. view_of carries an absent type over as nullopt; otherwise its view refers to the
// caller's string, which must outlive the query, as the by-value parameters here do.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

Result<std::vector<ComponentWithAttributes>> list_components_with_attributes(ListComponentsRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  // The last argument is the list of component ids, which this request does not use, so it is
  // passed as absent. The filtered command below calls the same function with the caller's ids.
  return TRY(db::components_with_attributes_filtered(db, request.network_id, view_of(request.component_type),
                                                     request.with_attributes.value_or(std::vector<std::string>{}),
                                                     std::nullopt));
}

Result<std::vector<ComponentWithAttributes>> list_components_with_attributes_filtered(
    std::string db_path, std::int64_t network_id, std::optional<std::string> component_type,
    std::optional<std::vector<std::string>> attribute_names, std::optional<std::vector<std::int64_t>> component_ids) {
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::components_with_attributes_filtered(
      db, network_id, view_of(component_type), attribute_names.value_or(std::vector<std::string>{}), component_ids));
}

Result<std::vector<ComponentWithAttributes>> get_components_with_attributes(GetComponentsWithAttributesRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  if (request.attributes.empty()) {
    // No names asked for: every component, without values.
    std::vector<ComponentWithAttributes> result;
    // The loaded list is used up here: each component is moved into its result entry, and the
    // empty braces leave the entry without values.
    for (Component& c : TRY(db::load_network_components(db, request.network_id, std::nullopt)))
      result.push_back(ComponentWithAttributes{std::move(c), {}});
    return result;
  }
  // Setting just the network leaves the selection's type and component id at their defaults, and
  // the last argument below names no scenario.
  db::ComponentSelection selection;
  selection.network_id = request.network_id;
  return TRY(db::load_components_with_values_in_scenario(db, selection, request.attributes, std::nullopt));
}

Result<std::vector<ComponentWithAttributes>> get_components_with_attributes_scenario_aware(
    std::string db_path, std::int64_t network_id, std::optional<std::string> component_type,
    std::vector<std::string> attributes, std::optional<std::int64_t> scenario_id) {
  auto db = TRY(db::open_network_database(db_path));
  db::ComponentSelection selection;
  selection.network_id = network_id;
  // The type is moved into the selection, which owns its text from here on, so no view of the
  // parameter is needed as in the listings above.
  selection.component_type = std::move(component_type);
  return TRY(db::load_components_with_values_in_scenario(db, selection, attributes, scenario_id));
}

Result<ComponentWithAttributes> get_component_with_attributes_scenario_aware_single(
    std::string db_path, std::int64_t component_id, std::optional<std::vector<std::string>> attribute_names,
    std::optional<std::int64_t> scenario_id) {
  auto db = TRY(db::open_network_database(db_path));
  // The component is read first because the caller gives just its id, while the selection also
  // needs the network it belongs to. An error here ends the command before values are looked up.
  const Component component = TRY(db::load_component(db, component_id));
  db::ComponentSelection selection;
  selection.network_id = component.network_id;
  selection.component_id = component.id;
  auto found = TRY(db::load_components_with_values_in_scenario(
      db, selection, attribute_names.value_or(std::vector<std::string>{}), scenario_id));
  // An empty result is not an error: the component was read above, so it is answered as it stands
  // with no values.
  if (found.empty()) return ComponentWithAttributes{component, {}};
  // front() gives a reference into the local vector. Without the move, the component and all its
  // values would be copied into the answer.
  return std::move(found.front());
}

// The key lists must keep the order of the parameters. For the scenario-aware single read that is
// path, component, names, scenario, with no network key, since the function finds the network
// itself.
void register_components_with_attributes_commands(CommandTable& table) {
  table.task("list_components_with_attributes", {"request"}, &list_components_with_attributes);
  table.task("list_components_with_attributes_filtered",
             {"dbPath", "networkId", "componentType", "attributeNames", "componentIds"},
             &list_components_with_attributes_filtered);
  table.task("get_components_with_attributes", {"request"}, &get_components_with_attributes);
  table.task("get_components_with_attributes_scenario_aware",
             {"dbPath", "networkId", "componentType", "attributes", "scenarioId"},
             &get_components_with_attributes_scenario_aware);
  table.task("get_component_with_attributes_scenario_aware_single",
             {"dbPath", "componentId", "attributeNames", "scenarioId"},
             &get_component_with_attributes_scenario_aware_single);
}

}  // namespace vt::api_commands
