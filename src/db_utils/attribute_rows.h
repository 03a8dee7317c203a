// Writing many attribute rows at once, as an import does.
//
// Most of a small row's cost is its statement's own (starting it, finding the
// table's and the unique index's last pages, the sequence's update), so static
// values are gathered and written many to a statement. Every row is an upsert
// on (component, attribute, scenario), and rows reach the table in the order
// they were added: a later row for the same attribute replaces an earlier
// one. A series row is written at once, after the rows gathered before it
// (its blob, not its statement, is what it costs). Nothing here checks a row
// against the validation rules: the caller does, or the table's triggers do.
//
//   AttributeRows rows = TRY(AttributeRows::prepare(db));
//   for (...) TRY(rows.add_static(component, "p_nom", scenario, "100.0", rule));
//   TRY(rows.write_series(component, "p_max_pu", scenario, blob, rule));
//   TRY(rows.flush());   // before anything reads the table
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db_utils/sqlite.h"

namespace vt::db {

// What a row copies from its validation rule.
struct AttributeRowRule {
  std::string data_type;
  std::optional<std::string> unit;
  bool is_input = true;
};

class AttributeRows {
 public:
  static Result<AttributeRows, sqlite::Error> prepare(sqlite::Connection& db);

  // Gathers a static value (its JSON text); written once enough are gathered.
  // The row refers to `rule` until it is written: the rule must outlive it.
  Result<void, sqlite::Error> add_static(std::int64_t component_id, std::string_view attribute,
                                         std::int64_t scenario_id, std::string value_text,
                                         const AttributeRowRule& rule);
  // Writes what was gathered, then the series.
  Result<void, sqlite::Error> write_series(std::int64_t component_id, std::string_view attribute,
                                           std::int64_t scenario_id, sqlite::BlobView blob,
                                           const AttributeRowRule& rule);
  // Writes what was gathered.
  Result<void, sqlite::Error> flush();

 private:
  struct Row {
    std::int64_t component_id = 0;
    std::string attribute;
    std::int64_t scenario_id = 0;
    std::string value_text;
    const AttributeRowRule* rule = nullptr;
  };
  AttributeRows(sqlite::Statement one, sqlite::Statement many) : one_(std::move(one)), many_(std::move(many)) {}

  sqlite::Statement one_, many_;
  std::vector<Row> pending_;
};

}  // namespace vt::db
