// Attribute rows written many to a statement.
#include "db_utils/attribute_rows.h"

#include <fmt/format.h>

namespace vt::db {

namespace {

// Rows per statement: past a few dozen the statement's own cost is shared
// out and longer ones gain nothing.
constexpr std::size_t kRowsPerStatement = 64;

// The columns follow the order in which bind_row fills positions, so a column added here needs its
// placeholder in kRow and its bind in bind_row at the same place.
constexpr std::string_view kColumns =
    "INSERT INTO component_attributes (component_id, attribute_name, scenario_id, storage_type, static_value, "
    "timeseries_data, data_type, unit, is_input, created_at, updated_at) VALUES ";
constexpr std::string_view kRow = "(?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now'), datetime('now'))";
// The conflict target names three columns, and SQLite accepts it when a unique index covers
// exactly those three. created_at is not in the update list, so a replaced row keeps its first
// value.
constexpr std::string_view kUpsert =
    " ON CONFLICT (component_id, attribute_name, scenario_id) DO UPDATE SET storage_type = excluded.storage_type, "
    "static_value = excluded.static_value, timeseries_data = excluded.timeseries_data, data_type = "
    "excluded.data_type, unit = excluded.unit, is_input = excluded.is_input";
// Must equal the number of question marks in kRow; the two datetime calls take no bind. flush uses
// it to find where each row's positions start.
constexpr int kBindsPerRow = 9;

// Joins `rows` copies of kRow with commas between the column list and the conflict clause. With
// rows = 2 the statement has 18 positions, 1 to 9 for the first row and 10 to 18 for the second.
std::string upsert_of_rows(std::size_t rows) {
  std::string sql(kColumns);
  for (std::size_t i = 0; i < rows; ++i) {
    if (i > 0) sql += ", ";
    sql += kRow;
  }
  sql += kUpsert;
  return sql;
}

// Binds one row's values from position `first` on: a static value or a
// series, never both.
template <class Value>
Result<void, sqlite::Error> bind_row(sqlite::Statement& stmt, int first, std::int64_t component_id,
                                     std::string_view attribute, std::int64_t scenario_id, const Value& value,
                                     const AttributeRowRule& rule) {
  constexpr bool is_static = std::is_same_v<Value, std::string>;
  TRY(stmt.bind(first, component_id));
  TRY(stmt.bind(first + 1, attribute));
  TRY(stmt.bind(first + 2, scenario_id));
  TRY(stmt.bind(first + 3, is_static ? "static" : "timeseries"));
  if constexpr (is_static) {
    TRY(stmt.bind(first + 4, value));
    TRY(stmt.bind(first + 5, sqlite::null));
  } else {
    TRY(stmt.bind(first + 4, sqlite::null));
    TRY(stmt.bind(first + 5, value));
  }
  TRY(stmt.bind(first + 6, rule.data_type));
  TRY(stmt.bind(first + 7, rule.unit));
  TRY(stmt.bind(first + 8, rule.is_input));
  return {};
}

// An INSERT without RETURNING yields no rows, so the loop body stays empty; stepping to the end is
// what carries out the write and brings up its error.
Result<void, sqlite::Error> run(sqlite::Statement& stmt) {
  while (TRY(stmt.step())) {
  }
  return {};
}

}  // namespace

Result<AttributeRows, sqlite::Error> AttributeRows::prepare(sqlite::Connection& db) {
  auto one = TRY(db.prepare(upsert_of_rows(1)));
  auto many = TRY(db.prepare(upsert_of_rows(kRowsPerStatement)));
  return AttributeRows(std::move(one), std::move(many));
}

Result<void, sqlite::Error> AttributeRows::add_static(std::int64_t component_id, std::string_view attribute,
                                                      std::int64_t scenario_id, std::string value_text,
                                                      const AttributeRowRule& rule) {
  pending_.push_back(Row{component_id, std::string(attribute), scenario_id, std::move(value_text), &rule});
  if (pending_.size() == kRowsPerStatement) TRY(flush());
  return {};
}

Result<void, sqlite::Error> AttributeRows::write_series(std::int64_t component_id, std::string_view attribute,
                                                        std::int64_t scenario_id, sqlite::BlobView blob,
                                                        const AttributeRowRule& rule) {
  // A static value gathered earlier for the same attribute would otherwise be written after the
  // series and replace it.
  TRY(flush());
  // SQLite refuses new binds on a statement that has been stepped and not reset, and one_ may have
  // run before.
  one_.reset();
  TRY(bind_row(one_, 1, component_id, attribute, scenario_id, blob, rule));
  return run(one_);
}

Result<void, sqlite::Error> AttributeRows::flush() {
  const auto bind = [](sqlite::Statement& stmt, int first, const Row& row) {
    return bind_row(stmt, first, row.component_id, row.attribute, row.scenario_id, row.value_text, *row.rule);
  };
  // The long statement fits exactly kRowsPerStatement rows, so a shorter remainder goes row by
  // row. Of 130 added values, 64 and 64 go through many_ and a closing flush writes the last 2
  // through one_.
  if (pending_.size() == kRowsPerStatement) {
    many_.reset();
    // Positions count from 1, so row 0 starts at 1, row 1 at 10 and row 63 at 568, ending at 576.
    for (std::size_t i = 0; i < pending_.size(); ++i)
      TRY(bind(many_, static_cast<int>(i) * kBindsPerRow + 1, pending_[i]));
    TRY(run(many_));
  } else {
    for (const Row& row : pending_) {
      one_.reset();
      TRY(bind(one_, 1, row));
      TRY(run(one_));
    }
  }
  // A failed bind or step returns before this, so the gathered rows stay pending.
  pending_.clear();
  return {};
}

}  // namespace vt::db
