// Which stage of a statement failed: preparing it, binding its parameters, or
// stepping through its rows and reading them. Commands that run their own
// statements report each stage under a fixed prefix of their own ("Failed to
// prepare carriers query: ", "Failed to collect carriers: "), so the data-layer
// functions behind them answer the stage together with the access layer's error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/sqlite.h"

namespace vt::db {

enum class QueryStage { Prepare, Execute, Collect };

struct StagedError {
  QueryStage stage = QueryStage::Collect;
  sqlite::Error error;

  // A data-layer caller that does not care about the stage sees the Sql kind.
  operator DbError() const { return DbError(error); }
};

// The prefixes a command puts before the access layer's text, one per stage.
struct StagePrefixes {
  std::string_view prepare;
  std::string_view execute;
  std::string_view collect;

  std::string operator()(const StagedError& e) const {
    std::string_view prefix = e.stage == QueryStage::Prepare   ? prepare
                              : e.stage == QueryStage::Execute ? execute
                                                               : collect;
    return std::string(prefix) + e.error.message;
  }
};

// Puts a fixed prefix before an error's own text (the access layer's, whatever
// the stage, or any other error text): .map_error(prefixed("Failed to create carrier: ")).
inline auto prefixed(std::string_view prefix) {
  return [prefix](const auto& e) {
    using E = std::decay_t<decltype(e)>;
    if constexpr (std::is_same_v<E, StagedError>) {
      return std::string(prefix) + e.error.message;
    } else if constexpr (requires { e.message; }) {
      return std::string(prefix) + e.message;
    } else {
      return std::string(prefix) + std::string(e);
    }
  };
}

// Marks the errors of one stage: TRY(db.prepare(sql).map_error(at_stage(QueryStage::Prepare))).
inline auto at_stage(QueryStage stage) {
  return [stage](sqlite::Error e) { return StagedError{stage, std::move(e)}; };
}

// The value a row mapper gives for one row.
template <class Mapper>
using staged_row_t = typename sqlite::mapped_row_t<Mapper>::value_type;

// Prepares `sql`, binds `values` from ?1 and maps every row, each failure
// marked with its stage.
template <class Mapper, class... V>
Result<std::vector<staged_row_t<Mapper>>, StagedError> staged_query_all(sqlite::Connection& db, std::string_view sql,
                                                                        Mapper mapper, const V&... values) {
  auto stmt = TRY(db.prepare(sql).map_error(at_stage(QueryStage::Prepare)));
  TRY(stmt.bind_all(values...).map_error(at_stage(QueryStage::Execute)));
  return TRY(stmt.query_all(mapper).map_error(at_stage(QueryStage::Collect)));
}

// The same for the first row only; none when there is no row.
template <class Mapper, class... V>
Result<std::optional<staged_row_t<Mapper>>, StagedError> staged_query_optional(sqlite::Connection& db,
                                                                               std::string_view sql, Mapper mapper,
                                                                               const V&... values) {
  auto stmt = TRY(db.prepare(sql).map_error(at_stage(QueryStage::Prepare)));
  TRY(stmt.bind_all(values...).map_error(at_stage(QueryStage::Execute)));
  return TRY(stmt.query_optional(mapper).map_error(at_stage(QueryStage::Collect)));
}

// The same for a row that must be there (NoRows, at the Collect stage, when not).
template <class Mapper, class... V>
Result<staged_row_t<Mapper>, StagedError> staged_query_one(sqlite::Connection& db, std::string_view sql, Mapper mapper,
                                                           const V&... values) {
  auto stmt = TRY(db.prepare(sql).map_error(at_stage(QueryStage::Prepare)));
  TRY(stmt.bind_all(values...).map_error(at_stage(QueryStage::Execute)));
  return TRY(stmt.query_one(mapper).map_error(at_stage(QueryStage::Collect)));
}

}  // namespace vt::db
