// Component commands.
#include "api_commands/component_commands.h"

#include "db_utils/components.h"
#include "db_utils/network_database.h"
#include "foundation/command/dispatcher.h"

namespace vt::api_commands {

// Serves the component commands: each one opens the network database named by its caller, hands
// the work to one or two functions of the db layer and passes their answer back as a Result. TRY
// ends a command at the first error, so a failed open means that no query runs. No connection or
// other state is kept between calls. The functions reach the outside through
// register_component_commands, which ties them to command names and argument keys.
Result<std::vector<Component>> list_components(ListComponentsRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  std::optional<std::string_view> type;
  // The view points into the request's own string, which lives until the function returns and so
  // outlasts the query. Without a type the optional stays empty.
  if (request.component_type) type = *request.component_type;
  return TRY(db::load_network_components(db, request.network_id, type));
}

Result<Component> get_component(std::string db_path, std::int64_t component_id) {
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::load_component(db, component_id));
}

Result<std::int64_t> create_component(CreateComponentRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  return TRY(db::insert_component(db, request));
}

Result<void> update_component(UpdateComponentRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  // The table check comes before the write, so a database that fails it is reported before any
  // field of the component is touched.
  TRY(db::check_required_tables(db));
  TRY(db::update_component_fields(db, request.component_id, request));
  return {};
}

Result<void> delete_component(DeleteComponentRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  TRY(db::delete_component_with_unmet_load(db, request.component_id));
  return {};
}

Result<void> delete_bus_and_connected_components(std::string db_path, std::int64_t bus_id) {
  auto db = TRY(db::open_network_database(db_path));
  TRY(db::delete_bus_with_connected_components(db, bus_id));
  return {};
}

Result<std::vector<Component>> get_components_connected_to_bus(std::string db_path, std::int64_t bus_id) {
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::load_components_on_bus(db, bus_id));
}

Result<std::map<std::string, std::int64_t>> get_component_counts(std::string db_path, std::int64_t network_id) {
  auto db = TRY(db::open_network_database(db_path));
  return db::count_components_by_type(db, network_id);
}

// The keys follow the order of the function's parameters. Functions that take one record have the
// single key "request". The same names and keys also appear in register_model_commands, so a
// rename concerns both lists.
void register_component_commands(CommandTable& table) {
  table.task("list_components", {"request"}, &list_components);
  table.task("get_component", {"dbPath", "componentId"}, &get_component);
  table.task("create_component", {"request"}, &create_component);
  table.task("update_component", {"request"}, &update_component);
  table.task("delete_component", {"request"}, &delete_component);
  table.task("delete_bus_and_connected_components", {"dbPath", "busId"}, &delete_bus_and_connected_components);
  table.task("get_components_connected_to_bus", {"dbPath", "busId"}, &get_components_connected_to_bus);
  table.task("get_component_counts", {"dbPath", "networkId"}, &get_component_counts);
}

}  // namespace vt::api_commands
