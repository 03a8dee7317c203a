// Writing what a solve computed into the network database: the overall
// result row of the network and scenario (`network_solve_results`), one row
// per calendar year (`network_solve_results_by_year`), and the output
// attributes of the components for that scenario.
//
// Everything goes in one short transaction: the timeseries are encoded and
// the statements prepared before it begins, so the write lock is held only
// for the statements themselves, and the file holds either the earlier
// results or these, never a mix. The scenario's earlier outputs of the
// network's components are all replaced (an output of a component that was
// not solved this time would be stale); inputs are never touched: every value
// written must be an output by its validation rule. The rules are checked
// once for the whole set, and the rows go in without the attribute table's
// insert triggers, which are set aside inside the transaction and made again
// before it ends (their work, done once: see solve_outputs.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/sqlite.h"
#include "foundation/records/network_records.h"

namespace vt::db {

struct SolveResultRow {
  std::string solver_name;
  std::string solve_type;
  std::string solve_status;
  std::optional<double> objective_value;
  std::optional<double> solve_time_seconds;
  std::string results_json;
  std::optional<std::string> metadata_json;
};

struct SolveYearRow {
  std::int64_t year = 0;  // 1900 to 2100, as the table allows
  std::string results_json;
  std::optional<std::string> metadata_json;
};

// One output value of one component: a static number, or a timeseries.
struct OutputValue {
  std::int64_t component_id = 0;
  std::string attribute_name;
  std::optional<double> static_value;
  std::vector<TimeseriesPoint> points;  // when static_value is none
};

struct SolveOutputs {
  std::int64_t network_id = 0;
  std::int64_t scenario_id = 0;
  SolveResultRow result;
  std::vector<SolveYearRow> years;
  std::vector<OutputValue> values;
};

// Writes the outputs. `before_commit`, when given, runs last inside the
// transaction; an error from it rolls everything back (a cancelled job).
//
// While another connection (another program) holds the file's write lock,
// `while_locked` is asked about every 50 ms whether to go on waiting; the
// write fails with the engine's busy error once it says no. Without it, the
// connection's own busy wait applies.
//
// The components are checked inside the transaction, so nothing can change
// between the check and the write: a component that is no longer in the
// network (deleted while it was solved) fails with ComponentNotFound, and a
// value whose attribute is an input, or has no rule for the component's type,
// with Validation "'{}' is not an output attribute of {type}"; nothing is
// written then.
Result<void, DbError> write_solve_outputs(sqlite::Connection& db, const SolveOutputs& outputs,
                                          const std::function<Result<void, DbError>()>& before_commit = {},
                                          const std::function<bool()>& while_locked = {});

}  // namespace vt::db
