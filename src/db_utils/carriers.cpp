// Carrier rows: listings, lookups, usage counts and writes.
#include "db_utils/carriers.h"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "db_utils/column_reader.h"

namespace vt::db {

namespace {

// Reads and writes rows of the carriers table through one SQL statement per call. The listings
// share this column list and map each row with sqlite::record<Carrier>(), which finds columns by
// name, so every field of Carrier needs a column here. Listing feeds the rule filter, which picks
// the carriers a bus or line may use. Errors leave as StagedError, DbError or sqlite::Error,
// depending on the caller served. The trailing space lets a WHERE clause be appended directly.
constexpr const char* kCarrierColumns =
    "SELECT id, network_id, name, nice_name, color, co2_emissions, max_growth, max_relative_growth FROM carriers ";

}  // namespace

Result<std::vector<Carrier>, StagedError> query_network_carriers(sqlite::Connection& db, std::int64_t network_id) {
  return staged_query_all(db, fmt::format("{}WHERE network_id = ?1 ORDER BY name", kCarrierColumns), sqlite::record<Carrier>(),
                          network_id);
}

Result<std::vector<Carrier>, DbError> load_network_carriers(sqlite::Connection& db, std::int64_t network_id) {
  // TRY unwraps the vector and the return wraps it anew, which turns a StagedError into the
  // DbError this signature promises.
  return TRY(query_network_carriers(db, network_id));
}

std::span<const std::string_view> allowed_carrier_names(CarrierRule rule) {
  // Static storage keeps the returned span valid after the call, and gives repeated calls the same
  // array, so carrier_allowed may compare iterators from two of them.
  static constexpr std::string_view kBus[] = {"AC", "DC", "heat", "gas"};
  static constexpr std::string_view kLine[] = {"AC"};
  if (rule == CarrierRule::Line) return kLine;
  return kBus;
}

bool carrier_allowed(CarrierRule rule, std::string_view name) {
  return std::ranges::find(allowed_carrier_names(rule), name) != allowed_carrier_names(rule).end();
}

std::optional<CarrierRule> carrier_rule_of_type(std::string_view component_type) {
  if (component_type == "BUS") return CarrierRule::Bus;
  if (component_type == "LINE") return CarrierRule::Line;
  return std::nullopt;
}

Result<std::vector<Carrier>, StagedError> query_valid_carriers(sqlite::Connection& db, std::int64_t network_id,
                                                               CarrierRule rule) {
  const std::vector<Carrier> carriers = TRY(query_network_carriers(db, network_id));
  std::vector<Carrier> valid;
  // The names form the outer loop so that the rule's order wins over the query's: stored AC, gas,
  // heat come out as AC, heat, gas. A name the network lacks adds nothing.
  for (std::string_view name : allowed_carrier_names(rule))
    for (const Carrier& carrier : carriers)
      if (carrier.name == name) valid.push_back(carrier);
  return valid;
}

Result<bool, StagedError> carrier_in_network(sqlite::Connection& db, std::int64_t carrier_id,
                                             std::int64_t network_id) {
  // COUNT(*) yields one row even when nothing matches, so an absent carrier gives 0 and false, not
  // a missing-row error.
  auto count = TRY(staged_query_one(db, "SELECT COUNT(*) AS count FROM carriers WHERE id = ?1 AND network_id = ?2",
                                    sqlite::column<std::int64_t>("count"), carrier_id, network_id));
  return count > 0;
}

Result<std::string, StagedError> load_carrier_name(sqlite::Connection& db, std::int64_t carrier_id,
                                                   std::int64_t network_id) {
  return staged_query_one(db, "SELECT name FROM carriers WHERE id = ?1 AND network_id = ?2",
                          sqlite::column<std::string>("name"), carrier_id, network_id);
}

Result<std::map<std::string, std::int64_t>, StagedError> count_carrier_usage_by_type(sqlite::Connection& db,
                                                                                     std::int64_t carrier_id) {
  using Count = std::pair<std::string, std::int64_t>;
  auto rows = TRY(staged_query_all(
      db, "SELECT component_type, COUNT(*) AS count FROM components WHERE carrier_id = ?1 GROUP BY component_type",
      sqlite::columns<std::string, std::int64_t>("component_type", "count").then([](std::string type, std::int64_t n) {
        return Count{std::move(type), n};
      }),
      carrier_id));
  // GROUP BY gives each type once, so no count is lost to a duplicate key; a type without users
  // has no entry.
  return std::map<std::string, std::int64_t>(rows.begin(), rows.end());
}

Result<std::int64_t, sqlite::Error> insert_carrier(sqlite::Connection& db, const NewCarrier& carrier) {
  TRY(db.execute(
      "INSERT INTO carriers (network_id, name, nice_name, color, co2_emissions, max_growth, max_relative_growth, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, datetime('now'), datetime('now'))",
      carrier.network_id, carrier.name, carrier.nice_name, carrier.color, carrier.co2_emissions, carrier.max_growth,
      carrier.max_relative_growth));
  // The connection remembers only its latest insert, so the id is read before anything else runs
  // on it.
  return db.last_insert_rowid();
}

bool has_carrier_changes(const CarrierChanges& c) {
  // Tests whether a field is given, not its value: a max_growth of 0.0 counts as a change.
  return c.name || c.nice_name || c.color || c.co2_emissions || c.max_growth || c.max_relative_growth;
}

Result<void, sqlite::Error> update_carrier_fields(sqlite::Connection& db, const CarrierChanges& change) {
  // Column names come from this fixed list only; values are bound.
  std::string assignments;
  std::vector<std::variant<std::string, double>> values;
  // Extends the SQL text and the value list together, so the n-th placeholder belongs to the n-th
  // value. A field not given extends neither and keeps its stored value.
  auto add = [&](const char* column, const auto& value) {
    if (!value) return;
    assignments += fmt::format("{} = ?, ", column);
    values.emplace_back(*value);
  };
  add("name", change.name);
  add("nice_name", change.nice_name);
  add("color", change.color);
  add("co2_emissions", change.co2_emissions);
  add("max_growth", change.max_growth);
  add("max_relative_growth", change.max_relative_growth);
  // Comes last because each earlier piece ends in a comma. With name and color given, the list
  // reads "name = ?, color = ?, updated_at = CURRENT_TIMESTAMP".
  assignments += "updated_at = CURRENT_TIMESTAMP";

  auto stmt = TRY(db.prepare(fmt::format("UPDATE carriers SET {} WHERE id = ?", assignments)));
  int position = 0;
  for (const auto& value : values) {
    // Positions start at 1, hence the increment before use; visit binds each value as the text or
    // number it holds. With two fields given, they take 1 and 2, and the id takes 3.
    TRY(std::visit([&](const auto& v) { return stmt.bind(++position, v); }, value));
  }
  TRY(stmt.bind(++position, change.carrier_id));
  // Preparing and binding change nothing; the update happens on stepping, and TRY passes on its
  // failure, such as a broken constraint.
  while (TRY(stmt.step())) {
  }
  return {};
}

Result<bool, sqlite::Error> delete_carrier_row(sqlite::Connection& db, std::int64_t carrier_id,
                                               std::int64_t network_id) {
  TRY(db.execute("DELETE FROM carriers WHERE id = ?1 AND network_id = ?2", carrier_id, network_id));
  // Must directly follow the DELETE, since changes() reports the latest statement. An id from
  // another network matches no row and gives false.
  return db.changes() > 0;
}

}  // namespace vt::db
