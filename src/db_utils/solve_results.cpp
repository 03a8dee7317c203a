// Solve and optimisation result rows.
#include "db_utils/solve_results.h"

#include "db_utils/column_reader.h"

namespace vt::db {

// Reads stored solve results, each function passing one SELECT and the record type for its rows to
// a staged query helper. The functions share no state and can be called in any order. The
// single-row loaders answer an empty optional when nothing is stored, so a StagedError means that
// the query itself failed.
Result<std::optional<SolveResult>, StagedError> load_solve_result(sqlite::Connection& db, std::int64_t network_id,
                                                                  std::int64_t scenario_id) {
  // Two record fields are named differently from their columns, so each is paired with its column
  // here: status with solve_status, created_at with solved_at.
  return staged_query_optional(db,
                     "SELECT network_id, scenario_id, solver_name, solve_type, solve_status, solve_time_seconds, "
                     "objective_value, results_json, metadata_json, solved_at FROM network_solve_results "
                     "WHERE network_id = ?1 AND scenario_id = ?2",
                     sqlite::record<SolveResult>().renamed("status", "solve_status").renamed("created_at", "solved_at"), network_id, scenario_id);
}

Result<std::optional<SolveResultByYear>, StagedError> load_solve_result_for_year(sqlite::Connection& db,
                                                                                 std::int64_t network_id,
                                                                                 std::int64_t scenario_id,
                                                                                 std::int64_t year) {
  // The year must match exactly; a year without its own row gives none, not a neighbouring year's
  // result.
  return staged_query_optional(db,
                     "SELECT network_id, scenario_id, year, results_json, metadata_json, created_at "
                     "FROM network_solve_results_by_year WHERE network_id = ?1 AND scenario_id = ?2 AND year = ?3",
                     sqlite::record<SolveResultByYear>(), network_id, scenario_id, year);
}

Result<std::vector<SolveResultByYear>, StagedError> load_solve_results_by_year(sqlite::Connection& db,
                                                                               std::int64_t network_id,
                                                                               std::int64_t scenario_id) {
  // Selects the same columns as the single-year query, since both fill SolveResultByYear; a field
  // added to that record has to be selected in both.
  return staged_query_all(db,
                    "SELECT network_id, scenario_id, year, results_json, metadata_json, created_at "
                    "FROM network_solve_results_by_year WHERE network_id = ?1 AND scenario_id = ?2 ORDER BY year",
                    sqlite::record<SolveResultByYear>(), network_id, scenario_id);
}

Result<std::vector<OptimizationResult>, StagedError> load_optimization_results(sqlite::Connection& db,
                                                                               std::int64_t network_id) {
  // Filters by network alone and takes no scenario, unlike the queries above.
  return staged_query_all(db,
                    "SELECT id, network_id, run_id, solver_name, status, error_message, solve_time_seconds, "
                    "objective_value, created_at, run_notes FROM optimization_results WHERE network_id = ?1 "
                    "ORDER BY created_at DESC",
                    sqlite::record<OptimizationResult>(), network_id);
}

}  // namespace vt::db
