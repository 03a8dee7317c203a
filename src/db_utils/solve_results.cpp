// Solve and optimisation result rows.
#include "db_utils/solve_results.h"

namespace vt::db {

Result<SolveResult, sqlite::Error> solve_results_row_mapper(const sqlite::Row& row) {
  SolveResult r;
  r.network_id = TRY(row.get<std::int64_t>(0));
  r.scenario_id = TRY(row.get<std::int64_t>(1));
  r.solver_name = TRY(row.get<std::string>(2));
  r.solve_type = TRY(row.get<std::string>(3));
  r.status = TRY(row.get<std::string>(4));
  r.solve_time_seconds = TRY(row.get<std::optional<double>>(5));
  r.objective_value = TRY(row.get<std::optional<double>>(6));
  r.results_json = TRY(row.get<std::string>(7));
  r.metadata_json = TRY(row.get<std::optional<std::string>>(8));
  r.created_at = TRY(row.get<std::string>(9));
  return r;
}

Result<SolveResultByYear, sqlite::Error> solve_result_year_row_mapper(const sqlite::Row& row) {
  SolveResultByYear r;
  r.network_id = TRY(row.get<std::int64_t>(0));
  r.scenario_id = TRY(row.get<std::int64_t>(1));
  r.year = TRY(row.get<std::int64_t>(2));
  r.results_json = TRY(row.get<std::string>(3));
  r.metadata_json = TRY(row.get<std::optional<std::string>>(4));
  r.created_at = TRY(row.get<std::string>(5));
  return r;
}

Result<OptimizationResult, sqlite::Error> optimization_result_row_mapper(const sqlite::Row& row) {
  OptimizationResult r;
  r.id = TRY(row.get<std::int64_t>(0));
  r.network_id = TRY(row.get<std::int64_t>(1));
  r.run_id = TRY(row.get<std::string>(2));
  r.solver_name = TRY(row.get<std::string>(3));
  r.status = TRY(row.get<std::string>(4));
  r.error_message = TRY(row.get<std::optional<std::string>>(5));
  r.solve_time_seconds = TRY(row.get<std::optional<double>>(6));
  r.objective_value = TRY(row.get<std::optional<double>>(7));
  r.created_at = TRY(row.get<std::string>(8));
  r.run_notes = TRY(row.get<std::optional<std::string>>(9));
  return r;
}

Result<std::optional<SolveResult>, StagedError> load_solve_result(sqlite::Connection& db, std::int64_t network_id,
                                                                  std::int64_t scenario_id) {
  return staged_query_optional(db,
                     "SELECT network_id, scenario_id, solver_name, solve_type, solve_status, solve_time_seconds, "
                     "objective_value, results_json, metadata_json, solved_at FROM network_solve_results "
                     "WHERE network_id = ?1 AND scenario_id = ?2",
                     solve_results_row_mapper, network_id, scenario_id);
}

Result<std::optional<SolveResultByYear>, StagedError> load_solve_result_for_year(sqlite::Connection& db,
                                                                                 std::int64_t network_id,
                                                                                 std::int64_t scenario_id,
                                                                                 std::int64_t year) {
  return staged_query_optional(db,
                     "SELECT network_id, scenario_id, year, results_json, metadata_json, created_at "
                     "FROM network_solve_results_by_year WHERE network_id = ?1 AND scenario_id = ?2 AND year = ?3",
                     solve_result_year_row_mapper, network_id, scenario_id, year);
}

Result<std::vector<SolveResultByYear>, StagedError> load_solve_results_by_year(sqlite::Connection& db,
                                                                               std::int64_t network_id,
                                                                               std::int64_t scenario_id) {
  return staged_query_all(db,
                    "SELECT network_id, scenario_id, year, results_json, metadata_json, created_at "
                    "FROM network_solve_results_by_year WHERE network_id = ?1 AND scenario_id = ?2 ORDER BY year",
                    solve_result_year_row_mapper, network_id, scenario_id);
}

Result<std::vector<OptimizationResult>, StagedError> load_optimization_results(sqlite::Connection& db,
                                                                               std::int64_t network_id) {
  return staged_query_all(db,
                    "SELECT id, network_id, run_id, solver_name, status, error_message, solve_time_seconds, "
                    "objective_value, created_at, run_notes FROM optimization_results WHERE network_id = ?1 "
                    "ORDER BY created_at DESC",
                    optimization_result_row_mapper, network_id);
}

}  // namespace vt::db
