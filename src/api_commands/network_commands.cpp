// Network listing, details, creation, renaming, time periods and timeseries
// alignment.
#include "api_commands/network_commands.h"

#include <fmt/format.h>

#include "api_commands/note_commands.h"
#include "db_utils/network_database.h"
#include "db_utils/networks.h"
#include "foundation/text/utf8.h"

namespace vt::api_commands {

// Lists, reads, adds and renames the networks of a database file and checks files and timeseries.
// The commands open the database from the path they are given and let the db layer do the query;
// validate_database instead hands the path on unopened. Errors go back through TRY, except in the
// rename, which words its own. No connection is kept from one call to the next.
Result<std::vector<NetworkInfo>> list_networks(ListNetworksRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  return TRY(db::load_networks(db));
}

Result<NetworkInfo> get_network_info(GetNetworkInfoRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  return TRY(db::load_network(db, request.network_id));
}

Result<std::vector<TimePeriod>> get_network_time_periods(GetNetworkTimePeriodsRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  return TRY(db::load_network_time_periods(db, request.network_id));
}

Result<std::int64_t> create_network(CreateNetworkRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  // The request is this function's own copy, so its strings can be moved out; the path was used
  // before that. The values fill NewNetwork by position, so their order must match the order of
  // its members.
  return TRY(db::insert_network(
      db, db::NewNetwork{std::move(request.name), std::move(request.description), std::move(request.time_resolution),
                         std::move(request.start_time), std::move(request.end_time)}));
}

Result<void> update_network_name(std::string db_path, std::int64_t network_id, std::string new_name) {
  auto db = TRY(db::open_network_database(db_path));
  // Trimming comes before the test for emptiness, so a name of three spaces is refused, and " Grid
  // A " is stored as "Grid A".
  const std::string name = utf8::trim_white_space(new_name);
  if (name.empty()) return fail("Network name cannot be empty");
  // The outcome is kept rather than unwrapped with TRY because it has three cases: an error of the
  // update, false when no network has this id, and true when the row was changed.
  auto changed = db::update_network_name_row(db, network_id, name);
  if (!changed) return fail("Failed to update network name: " + changed.error().message);
  if (!*changed) return fail(fmt::format("Network with ID {} not found", network_id));
  return {};
}

Result<bool> validate_database(std::string db_path) {
  return TRY(db::validate_database_file(db_path));
}

Result<TimeseriesValidationResult> validate_timeseries_alignment(ValidateTimeseriesRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  return TRY(db::validate_timeseries_alignment_body(db, request.network_id, request.timeseries));
}

void register_network_commands(CommandTable& table) {
  table.task("list_networks", {"request"}, &list_networks);
  table.task("get_network_info", {"request"}, &get_network_info);
  table.task("get_network_time_periods", {"request"}, &get_network_time_periods);
  table.task("create_network", {"request"}, &create_network);
  table.task("update_network_name", {"dbPath", "networkId", "newName"}, &update_network_name);
  table.task("validate_database", {"dbPath"}, &validate_database);
  // A second name for the function registered just above. The key differs too: callers of this
  // name pass "path", not "dbPath".
  table.task("validate_network_database", {"path"}, &validate_database);
  table.task("validate_timeseries_alignment", {"request"}, &validate_timeseries_alignment);
}

}  // namespace vt::api_commands
