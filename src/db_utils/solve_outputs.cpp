// Writing solve results and output attributes in one transaction.
#include "db_utils/solve_outputs.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "db_utils/attributes.h"
#include "db_utils/column_reader.h"
#include "db_utils/schema_texts.h"
#include "db_utils/timeseries_store.h"
#include "db_utils/validation_rules.h"

namespace vt::db {

namespace {

// The rule of each output attribute written, checked before the transaction.
struct OutputRule {
  std::string data_type;
  std::optional<std::string> unit;
  bool allows_static = false;
  bool allows_timeseries = false;
};

Result<std::map<std::pair<std::string, std::string>, OutputRule>, DbError> output_rules(
    sqlite::Connection& db, const SolveOutputs& outputs, std::map<std::int64_t, std::string>& type_of) {
  std::map<std::pair<std::string, std::string>, OutputRule> rules;
  auto component = TRY(db.prepare("SELECT component_type FROM components WHERE id = ?1 AND network_id = ?2"));
  for (const OutputValue& value : outputs.values) {
    auto known = type_of.find(value.component_id);
    if (known == type_of.end()) {
      component.reset();
      TRY(component.bind_all(value.component_id, outputs.network_id));
      auto type = TRY(component.query_optional(sqlite::column<std::string>("component_type")));
      if (!type) return fail(DbError::component_not_found(value.component_id));
      known = type_of.emplace(value.component_id, std::move(*type)).first;
    }
    std::pair<std::string, std::string> key{known->second, value.attribute_name};
    auto found = rules.find(key);
    if (found == rules.end()) {
      auto rule = load_validation_rule(db, key.first, key.second);
      OutputRule output;
      if (rule && !rule->is_input)
        output = OutputRule{rule->data_type, rule->unit, rule->allows_static, rule->allows_timeseries};
      found = rules.emplace(key, std::move(output)).first;
    }
    if (value.static_value ? !found->second.allows_static : !found->second.allows_timeseries)
      return fail(DbError::validation(fmt::format("'{}' is not an output attribute of {}", key.second, key.first)));
  }
  return rules;
}

// While held, the engine asks `while_locked` (every 50 ms) rather than
// waiting out the connection's busy time; the busy time returns after.
class LockWait {
 public:
  LockWait(sqlite::Connection& db, const std::function<bool()>& while_locked)
      : db_(db), while_locked_(while_locked) {
    if (while_locked_) sqlite3_busy_handler(db_.handle(), &LockWait::on_busy, this);
  }
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;
  ~LockWait() {
    if (while_locked_) sqlite3_busy_timeout(db_.handle(), sqlite::kBusyTimeoutMs);
  }

 private:
  static int on_busy(void* self, int) {
    if (!static_cast<LockWait*>(self)->while_locked_()) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 1;
  }
  sqlite::Connection& db_;
  const std::function<bool()>& while_locked_;
};

// The insert triggers of the attribute rows, whose work the write does once
// for the whole set. Row by row they cost most of the write: besides their
// own checks, a table with insert triggers makes every insert statement keep
// a journal of its own inside the transaction (so that a refused row takes
// back only its statement), a copy of each page the statement changes (the
// table's and its ten indexes', 32 KiB each in an imported file) made again
// for every row. Their checks are made once above (output_rules: the
// component, its type's rule for the attribute, the storage the rule
// allows); their update of the components' time of change is made once per
// component.
constexpr std::string_view kInsertTriggers[] = {"validate_component_attribute_insert", "validate_storage_type_insert",
                                                "update_component_timestamp_on_attribute_change"};

// The statement that makes a trigger in a new file, as the file stores it
// (without its closing semicolon).
std::string_view trigger_sql_of_new_files(std::string_view name) {
  const std::string_view schema = schema::kCoreSchemaSql;
  const std::size_t start = schema.find(fmt::format("CREATE TRIGGER {}\n", name));
  if (start == std::string_view::npos) return {};
  const std::size_t end = schema.find("\nEND;", start);
  if (end == std::string_view::npos) return {};
  return schema.substr(start, end + 4 - start);
}

// Drops those of the insert triggers that the file holds as a new file has
// them, and answers the statements that make them again; a trigger of that
// name that reads otherwise (a file changed by another program) stays and
// checks each row itself. Runs inside the write's transaction, so that the
// file never shows them missing.
Result<std::vector<std::string>, DbError> set_insert_triggers_aside(sqlite::Connection& db) {
  std::vector<std::string> dropped;
  auto stored = TRY(db.prepare(
      "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'component_attributes' AND name = ?1"));
  for (std::string_view name : kInsertTriggers) {
    stored.reset();
    TRY(stored.bind(1, name));
    auto sql = TRY(stored.query_optional(sqlite::column<std::optional<std::string>>("sql")));
    if (!sql || !*sql || **sql != trigger_sql_of_new_files(name)) continue;
    stored.reset();
    TRY(db.execute_script(fmt::format("DROP TRIGGER main.\"{}\"", name)));
    dropped.push_back(std::move(**sql));
  }
  return dropped;
}

// While held, the connection's page cache may hold every page the write
// changes (up to 64 MiB): the earlier outputs' rows and their ten indexes'
// entries are spread over most pages of the table, and in the default 2 MiB
// (64 pages of an imported file) the engine would write changed pages out,
// and read them back, before the commit. The cache's size returns after.
class LargerPageCache {
 public:
  explicit LargerPageCache(sqlite::Connection& db) : db_(db) {
    auto stmt = db_.prepare("PRAGMA cache_size");
    if (!stmt) return;
    auto size = stmt->query_optional(sqlite::column<std::int64_t>("cache_size"));
    if (!size || !*size) return;
    if (db_.execute_script(fmt::format("PRAGMA cache_size = {}", -kKibibytes))) previous_ = **size;
  }
  LargerPageCache(const LargerPageCache&) = delete;
  LargerPageCache& operator=(const LargerPageCache&) = delete;
  ~LargerPageCache() {
    if (previous_) (void)db_.execute_script(fmt::format("PRAGMA cache_size = {}", *previous_));
  }

 private:
  static constexpr std::int64_t kKibibytes = 64 * 1024;
  sqlite::Connection& db_;
  std::optional<std::int64_t> previous_;
};

}  // namespace

Result<void, DbError> write_solve_outputs(sqlite::Connection& db, const SolveOutputs& outputs,
                                          const std::function<Result<void, DbError>()>& before_commit,
                                          const std::function<bool()>& while_locked) {
  std::vector<std::optional<sqlite::Blob>> blobs;
  blobs.reserve(outputs.values.size());
  for (const OutputValue& value : outputs.values) {
    if (value.static_value) blobs.emplace_back();
    else blobs.emplace_back(TRY(encode_timeseries(value.points)));
  }

  auto replace_result = TRY(db.prepare(
      "INSERT OR REPLACE INTO network_solve_results (network_id, scenario_id, solved_at, solver_name, solve_type, "
      "solve_status, objective_value, solve_time_seconds, results_json, metadata_json) "
      "VALUES (?1, ?2, datetime('now'), ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
  auto remove_years = TRY(db.prepare("DELETE FROM network_solve_results_by_year WHERE network_id = ?1 AND scenario_id = ?2"));
  auto insert_year = TRY(db.prepare(
      "INSERT INTO network_solve_results_by_year (network_id, scenario_id, year, results_json, metadata_json, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, datetime('now'))"));
  auto remove_outputs = TRY(db.prepare(
      "DELETE FROM component_attributes WHERE id IN (SELECT ca.id FROM component_attributes ca "
      "JOIN components c ON c.id = ca.component_id JOIN attribute_validation_rules r "
      "ON r.component_type = c.component_type AND r.attribute_name = ca.attribute_name "
      "WHERE c.network_id = ?1 AND ca.scenario_id = ?2 AND r.is_input = 0)"));
  auto insert_output = TRY(db.prepare(
      "INSERT INTO component_attributes (component_id, attribute_name, scenario_id, storage_type, static_value, "
      "timeseries_data, data_type, unit, is_input) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0)"));

  const LockWait wait(db, while_locked);
  const LargerPageCache cache(db);
  auto tx = TRY(sqlite::Transaction::begin(db));
  std::map<std::int64_t, std::string> type_of;
  const auto rules = TRY(output_rules(db, outputs, type_of));
  const SolveResultRow& r = outputs.result;
  TRY(replace_result.execute(outputs.network_id, outputs.scenario_id, r.solver_name, r.solve_type, r.solve_status,
                             r.objective_value, r.solve_time_seconds, r.results_json, r.metadata_json));
  TRY(remove_years.execute(outputs.network_id, outputs.scenario_id));
  for (const SolveYearRow& year : outputs.years)
    TRY(insert_year.execute(outputs.network_id, outputs.scenario_id, year.year, year.results_json, year.metadata_json));
  TRY(remove_outputs.execute(outputs.network_id, outputs.scenario_id));
  const std::vector<std::string> set_aside = TRY(set_insert_triggers_aside(db));
  for (std::size_t i = 0; i < outputs.values.size(); ++i) {
    const OutputValue& value = outputs.values[i];
    const OutputRule& rule = rules.at({type_of.at(value.component_id), value.attribute_name});
    insert_output.reset();
    TRY(insert_output.bind_all(value.component_id, value.attribute_name, outputs.scenario_id,
                               value.static_value ? "static" : "timeseries"));
    if (value.static_value) {
      TRY(insert_output.bind(5, static_value_text(StaticValue::Float(*value.static_value))));
      TRY(insert_output.bind(6, sqlite::null));
    } else {
      TRY(insert_output.bind(5, sqlite::null));
      TRY(insert_output.bind(6, *blobs[i]));
    }
    TRY(insert_output.bind(7, rule.data_type));
    TRY(insert_output.bind(8, rule.unit));
    while (TRY(insert_output.step())) {
    }
  }
  if (!set_aside.empty()) {
    const bool stamps_components = std::any_of(set_aside.begin(), set_aside.end(), [](const std::string& sql) {
      return sql == trigger_sql_of_new_files("update_component_timestamp_on_attribute_change");
    });
    if (stamps_components) {
      auto stamp = TRY(db.prepare("UPDATE components SET updated_at = CURRENT_TIMESTAMP WHERE id = ?1"));
      for (const auto& [component_id, type] : type_of) TRY(stamp.execute(component_id));
    }
    for (const std::string& sql : set_aside) TRY(db.execute_script(sql));
  }
  if (before_commit) TRY(before_commit());
  TRY(tx.commit());
  return {};
}

}  // namespace vt::db
