// Carrier dispatch chart data and component carrier colours.
#include "carrier_commands/dispatch_commands.h"

#include <functional>

#include "db_utils/network_database.h"

namespace vt::carrier_commands {

namespace {

using DispatchReader = std::function<Result<db::CarrierDispatchTable, db::DbError>(sqlite::Connection&)>;

// Shared path of both dispatch commands: open the database, let the given reader fetch the table,
// then reshape it for the page. The two failures are handled by hand and not with TRY, because
// opening gets a prefix of its own here.
Result<CarrierDispatchData> dispatch_data(const std::string& db_path, const DispatchReader& read) {
  auto db = db::open_network_database(db_path);
  if (!db) return fail("Failed to open database: " + std::string(db.error()));
  auto table = read(*db);
  if (!table) return fail("Failed to get carrier dispatch data: " + std::string(table.error()));
  // The table is not needed afterwards, so it is moved on and its carriers and points need not be
  // copied.
  return carrier_dispatch_data(std::move(*table));
}

}  // namespace

// Takes the carriers by value so that their texts can be moved out. The order of the input is
// kept. The entries are filled by position, so the values must follow the order of
// DispatchCarrier's fields: color, id, name, nice_name.
std::vector<DispatchCarrier> carrier_dispatch_carrier_entries(std::vector<Carrier> carriers) {
  std::vector<DispatchCarrier> entries;
  entries.reserve(carriers.size());
  for (Carrier& c : carriers)
    entries.push_back(DispatchCarrier{std::move(c.color), c.id, std::move(c.name), std::move(c.nice_name)});
  return entries;
}

// Carriers and points pass through in their order, while the demand is keyed anew: period index 12
// becomes the key "12". Different indexes give different texts, so no entry is lost in the change.
CarrierDispatchData carrier_dispatch_data(db::CarrierDispatchTable table) {
  CarrierDispatchData data;
  data.carriers = carrier_dispatch_carrier_entries(std::move(table.carriers));
  data.dispatch_points = std::move(table.dispatch_points);
  for (const auto& [period_index, demand] : table.load_demand)
    data.load_demand.emplace(std::to_string(period_index), demand);
  return data;
}

// The lambda captures the arguments by reference, which holds because dispatch_data calls the
// reader before it returns. A reader kept for later would need copies.
Result<CarrierDispatchData> get_carrier_dispatch_data_by_year(std::string db_path, std::int64_t network_id,
                                                              std::int32_t year,
                                                              std::optional<std::int64_t> scenario_id) {
  return dispatch_data(
      db_path, [&](sqlite::Connection& db) { return db::carrier_dispatch_by_year(db, network_id, year, scenario_id); });
}

// Differs from the command above only in the reader and in having no year. The optional scenario
// is passed on as it came, so an absent one is left for the reader to interpret.
Result<CarrierDispatchData> get_carrier_dispatch_data_all_periods(std::string db_path, std::int64_t network_id,
                                                                  std::optional<std::int64_t> scenario_id) {
  return dispatch_data(
      db_path, [&](sqlite::Connection& db) { return db::carrier_dispatch_all_periods(db, network_id, scenario_id); });
}

// Only the path and the network id of the request are used here. Unlike the dispatch commands,
// this one checks the tables first and passes an opening error on without a prefix.
Result<std::vector<db::ComponentCarrierColor>> get_components_with_carrier_colors(
    GetComponentsWithAttributesRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  TRY(db::check_required_tables(db));
  static constexpr db::StagePrefixes kPrefixes{
      "Failed to prepare components with carriers query: ", "Failed to execute components with carriers query: ",
      "Failed to collect components with carriers: "};
  return TRY(db::query_components_with_carrier_colors(db, request.network_id).map_error(kPrefixes));
}

void register_carrier_dispatch_commands(CommandTable& table) {
  table.task("get_components_with_carrier_colors", {"request"}, &get_components_with_carrier_colors);
  // The year comes before the scenario, as in the function's parameters; the command for all
  // periods has the same list without the year.
  table.task("get_carrier_dispatch_data_by_year", {"dbPath", "networkId", "year", "scenarioId"},
             &get_carrier_dispatch_data_by_year);
  table.task("get_carrier_dispatch_data_all_periods", {"dbPath", "networkId", "scenarioId"},
             &get_carrier_dispatch_data_all_periods);
}

}  // namespace vt::carrier_commands
