// Carrier listing, creation, update, usage and deletion.
#include "carrier_commands/carrier_commands.h"

#include <numeric>

#include <fmt/format.h>

#include "carrier_commands/dispatch_commands.h"
#include "db_utils/carriers.h"
#include "db_utils/network_database.h"
#include "foundation/json/json.h"

namespace vt::carrier_commands {

namespace {

// The carrier must belong to the network; "Carrier not found: {}" otherwise.
Result<void> require_carrier(sqlite::Connection& db, std::int64_t carrier_id, std::int64_t network_id) {
  // One prefix for each stage of the query: preparing, running and reading. The last two share a
  // text here, so the message does not tell those two stages apart.
  static constexpr db::StagePrefixes kPrefixes{
      "Failed to prepare carrier check query: ", "Failed to check if carrier exists: ",
      "Failed to check if carrier exists: "};
  // Two outcomes end the command here: a query that fails leaves with its stage prefix, and a
  // query that works but answers false gives the not-found text. A carrier that exists in another
  // network counts as not found too.
  if (!TRY(db::carrier_in_network(db, carrier_id, network_id).map_error(kPrefixes))) {
    return fail(fmt::format("Carrier not found: {}", carrier_id));
  }
  return {};
}

// Adds up the counts of the component types, so entries of 2 and 3 give 5. The start value is a
// 64-bit zero because std::accumulate sums in the type of that argument; a plain 0 would sum in
// int. An empty map gives 0, which both callers take to mean that the carrier is unused.
std::int64_t total(const std::map<std::string, std::int64_t>& usage) {
  return std::accumulate(usage.begin(), usage.end(), std::int64_t{0},
                         [](std::int64_t sum, const auto& entry) { return sum + entry.second; });
}

}  // namespace

Result<std::vector<Carrier>> list_carriers(std::string db_path, std::int64_t network_id) {
  auto db = TRY(db::open_network_database(db_path));
  // Runs ahead of the query, so a database without the expected tables is reported by this check
  // and not under one of the query prefixes below.
  TRY(db::check_required_tables(db));
  static constexpr db::StagePrefixes kPrefixes{
      "Failed to prepare carriers query: ", "Failed to execute carriers query: ", "Failed to collect carriers: "};
  return TRY(db::query_network_carriers(db, network_id).map_error(kPrefixes));
}

Result<std::int64_t> create_carrier(CreateCarrierRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  TRY(db::check_required_tables(db));
  // Hands back the number that insert_carrier yields; only a failure of the insert itself gets the
  // prefix, as the two steps above pass their errors on as they are.
  return TRY(db::insert_carrier(db, request).map_error(db::prefixed("Failed to create carrier: ")));
}

Result<void> update_carrier(UpdateCarrierRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  // A request that sets no field stops here, before any update is attempted. The database is
  // opened first, so a path that cannot be opened is reported ahead of an empty request.
  if (!db::has_carrier_changes(request)) return fail("No fields provided to update");
  TRY(db::update_carrier_fields(db, request).map_error(db::prefixed("Failed to update carrier: ")));
  return {};
}

Result<CarrierUsage> check_carrier_usage(std::string db_path, std::int64_t network_id, std::int64_t carrier_id) {
  auto db = TRY(db::open_network_database(db_path));
  TRY(db::check_required_tables(db));
  // Comes before the name is loaded, so that an id outside the network gives "Carrier not found:
  // 7" and not a failure of the name query.
  TRY(require_carrier(db, carrier_id, network_id));
  static constexpr db::StagePrefixes kNamePrefixes{
      "Failed to prepare carrier name query: ", "Failed to get carrier name: ", "Failed to get carrier name: "};
  static constexpr db::StagePrefixes kUsagePrefixes{
      "Failed to prepare component type usage query: ", "Failed to check component type usage: ",
      "Failed to check component type usage: "};
  CarrierUsage usage;
  usage.carrier_id = carrier_id;
  usage.carrier_name = TRY(db::load_carrier_name(db, carrier_id, network_id).map_error(kNamePrefixes));
  usage.usage_by_type = TRY(db::count_carrier_usage_by_type(db, carrier_id).map_error(kUsagePrefixes));
  // Everything below follows from this sum. Counts of 2 and 1 give a total of 3, can_delete false
  // and "is used by 3 components"; no counts at all give 0 and can_delete true. The answer holds
  // only for the moment of the count, which is why delete_carrier counts again for itself.
  usage.total_components = total(usage.usage_by_type);
  usage.can_delete = usage.total_components == 0;
  usage.message = usage.can_delete
                      ? fmt::format("Carrier '{}' can be safely deleted", usage.carrier_name)
                      : fmt::format("Carrier '{}' is used by {} components", usage.carrier_name, usage.total_components);
  return usage;
}

Result<void> delete_carrier(DeleteCarrierRequest request) {
  auto db = TRY(db::open_network_database(request.db_path));
  TRY(db::check_required_tables(db));
  constexpr std::string_view kDeletePrefix = "Failed to delete carrier: ";
  // Check and delete are one unit: no component can take the carrier between them.
  auto tx = TRY(sqlite::Transaction::begin(db).map_error(db::prefixed(kDeletePrefix)));
  // Must stay after the begin above, so that the check, the count and the delete all belong to one
  // transaction.
  TRY(require_carrier(db, request.carrier_id, request.network_id));
  static constexpr db::StagePrefixes kUsagePrefixes{
      "Failed to prepare component usage check query: ", "Failed to check component usage: ",
      "Failed to check component usage: "};
  // The sum takes in every type that the count returns, and one component of any type is enough to
  // refuse. This is the same count and sum that check_carrier_usage reports.
  const auto in_use = total(TRY(db::count_carrier_usage_by_type(db, request.carrier_id).map_error(kUsagePrefixes)));
  if (in_use > 0) {
    return fail(fmt::format("Cannot delete carrier: {} components are still using this carrier. Please reassign or "
                            "delete these components first.",
                            in_use));
  }
  TRY(db::delete_carrier_row(db, request.carrier_id, request.network_id).map_error(db::prefixed(kDeletePrefix)));
  // The removal lasts only once this succeeds. The refusals above return before it, and a failed
  // commit is reported as a failed delete.
  TRY(tx.commit().map_error(db::prefixed(kDeletePrefix)));
  return {};
}

void register_carrier_commands(CommandTable& table) {
  // The quoted names stand in the order of the function's parameters; keep both in step when a
  // parameter is added or moved.
  table.task("list_carriers", {"dbPath", "networkId"}, &list_carriers);
  table.task("create_carrier", {"request"}, &create_carrier);
  table.task("update_carrier", {"request"}, &update_carrier);
  table.task("delete_carrier", {"request"}, &delete_carrier);
  table.task("check_carrier_usage", {"dbPath", "networkId", "carrierId"}, &check_carrier_usage);
  // The function is defined beside the validity commands but registered here, so
  // register_carrier_validity_commands leaves it out.
  table.task("get_carrier_schema", {}, &get_carrier_schema);
}

}  // namespace vt::carrier_commands
