// Scenario rows.
#include "db_utils/scenarios.h"

#include <variant>

#include <fmt/format.h>

#include "db_utils/column_reader.h"
#include "db_utils/networks.h"

namespace vt::db {

namespace {

// Creates, reads, changes and deletes scenario rows, binding every caller-supplied value instead
// of pasting it into the SQL. The loaders that return whole records append their WHERE clause to
// this shared SELECT, which is why it ends in a space. Insert and delete pair a check with their
// write in one transaction, joining the caller's if one is already active. A missing row or a
// refused request comes back as a validation error, while database errors pass up through TRY.
constexpr const char* kScenarioColumns =
    "SELECT id, network_id, name, description, is_master, created_at FROM scenarios ";

DbError scenario_not_found(std::int64_t scenario_id) {
  return DbError::validation(fmt::format("Scenario with ID {} not found", scenario_id));
}

}  // namespace

Result<std::int64_t, DbError> insert_scenario(sqlite::Connection& db, const NewScenario& scenario) {
  // The check and the insert (whose trigger demotes the old master) are one unit.
  auto tx = TRY(sqlite::Transaction::begin_unless_active(db));
  if (scenario.is_master && !TRY(network_exists(db, scenario.network_id))) {
    return fail(DbError::validation(fmt::format("Network with ID {} not found", scenario.network_id)));
  }
  TRY(db.execute("INSERT INTO scenarios (network_id, name, description, is_master, created_at) "
                 "VALUES (?1, ?2, ?3, ?4, datetime('now'))",
                 scenario.network_id, scenario.name, scenario.description, scenario.is_master));
  // SQLite keeps this value per connection, so it is read before anything else can insert a row.
  const std::int64_t id = db.last_insert_rowid();
  // Inside a caller's transaction tx is empty, and the new row lasts only if the caller commits.
  if (tx) TRY(tx->commit());
  return id;
}

Result<std::vector<Scenario>, DbError> load_scenarios(sqlite::Connection& db, std::int64_t network_id) {
  // True is stored as 1, so descending order puts the master first.
  auto stmt = TRY(db.prepare(
      fmt::format("{}WHERE network_id = ?1 ORDER BY is_master DESC, created_at ASC", kScenarioColumns)));
  TRY(stmt.bind_all(network_id));
  return TRY(stmt.query_all(sqlite::record<Scenario>()));
}

Result<Scenario, DbError> load_scenario(sqlite::Connection& db, std::int64_t scenario_id) {
  auto stmt = TRY(db.prepare(fmt::format("{}WHERE id = ?1", kScenarioColumns)));
  TRY(stmt.bind_all(scenario_id));
  auto scenario = TRY(stmt.query_optional(sqlite::record<Scenario>()));
  if (!scenario) return fail(scenario_not_found(scenario_id));
  return std::move(*scenario);
}

Result<Scenario, DbError> load_master_scenario(sqlite::Connection& db, std::int64_t network_id) {
  auto stmt = TRY(db.prepare(fmt::format("{}WHERE network_id = ?1 AND is_master = TRUE", kScenarioColumns)));
  TRY(stmt.bind_all(network_id));
  auto scenario = TRY(stmt.query_optional(sqlite::record<Scenario>()));
  // An unknown network ends here too, as the query cannot tell it from one without a master.
  if (!scenario) {
    return fail(DbError::validation(fmt::format("No master scenario found for network {}", network_id)));
  }
  return std::move(*scenario);
}

Result<std::int64_t, StagedError> load_master_scenario_id(sqlite::Connection& db, std::int64_t network_id) {
  return staged_query_one(db, "SELECT id FROM scenarios WHERE network_id = ?1 AND is_master = 1",
                          sqlite::column<std::int64_t>("id"), network_id);
}

Result<void, DbError> update_scenario_fields(sqlite::Connection& db, std::int64_t scenario_id,
                                             const ScenarioChange& change) {
  // Column names come from this fixed list only; values are bound.
  std::string assignments;
  std::vector<std::variant<std::string, bool>> values;
  // Appends to the SQL and to the values together, so their orders match. A name and is_master
  // give "name = ?, is_master = ?" with two values, bound at 1 and 2, and the id follows at 3. An
  // empty string that is given is still written.
  auto add = [&](const char* column, const auto& value) {
    if (!value) return;
    if (!assignments.empty()) assignments += ", ";
    assignments += fmt::format("{} = ?", column);
    values.emplace_back(*value);
  };
  add("name", change.name);
  add("description", change.description);
  add("is_master", change.is_master);
  if (values.empty()) return {};

  auto stmt = TRY(db.prepare(fmt::format("UPDATE scenarios SET {} WHERE id = ?", assignments)));
  int position = 0;
  for (const auto& value : values) {
    TRY(std::visit([&](const auto& v) { return stmt.bind(++position, v); }, value));
  }
  TRY(stmt.bind(++position, scenario_id));
  while (TRY(stmt.step())) {
  }
  // Counts rows the UPDATE matched, even if their values stayed the same, so 0 means no such id.
  if (db.changes() == 0) return fail(scenario_not_found(scenario_id));
  return {};
}

Result<void, DbError> delete_scenario_row(sqlite::Connection& db, std::int64_t scenario_id) {
  // The master check and the delete are one unit, so that a scenario promoted
  // in between by another connection is not deleted.
  auto tx = TRY(sqlite::Transaction::begin_unless_active(db));
  // Empty means no such row, which differs from a stored false. It is declared outside the block
  // so that it outlives the SELECT statement.
  std::optional<bool> is_master;
  {
    auto stmt = TRY(db.prepare("SELECT is_master FROM scenarios WHERE id = ?1"));
    TRY(stmt.bind_all(scenario_id));
    is_master = TRY(stmt.query_optional(sqlite::column<bool>("is_master")));
  }
  if (!is_master) return fail(scenario_not_found(scenario_id));
  if (*is_master) return fail(DbError::validation("Cannot delete master scenario"));
  TRY(db.execute("DELETE FROM scenarios WHERE id = ?1", scenario_id));
  if (db.changes() == 0) return fail(scenario_not_found(scenario_id));
  // The refusals above return before this commit.
  if (tx) TRY(tx->commit());
  return {};
}

}  // namespace vt::db
