// Stored results of solving a network, as the analysis backend writes them:
// one overall row per network and scenario (`network_solve_results`), one row
// per year of a multi-year solve (`network_solve_results_by_year`), and the
// rows of the older `optimization_results` table that some files still carry.
//
// The stored JSON texts are handed on as text, never parsed. The records'
// fields stand in the byte order of their keys: that is how the page has
// always received them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db_utils/query_stage.h"
#include "db_utils/sqlite.h"
#include "foundation/json/record.h"

namespace vt::db {

struct SolveResult {
  std::string created_at;  // the column solved_at
  std::optional<std::string> metadata_json;
  std::int64_t network_id = 0;
  std::optional<double> objective_value;
  std::string results_json;
  std::int64_t scenario_id = 0;
  std::optional<double> solve_time_seconds;
  std::string solve_type;
  std::string solver_name;
  std::string status;  // the column solve_status
};
VT_RECORD(SolveResult, created_at, metadata_json, network_id, objective_value, results_json, scenario_id,
          solve_time_seconds, solve_type, solver_name, status)

struct SolveResultByYear {
  std::string created_at;
  std::optional<std::string> metadata_json;
  std::int64_t network_id = 0;
  std::string results_json;
  std::int64_t scenario_id = 0;
  std::int64_t year = 0;
};
VT_RECORD(SolveResultByYear, created_at, metadata_json, network_id, results_json, scenario_id, year)

struct OptimizationResult {
  std::string created_at;
  std::optional<std::string> error_message;
  std::int64_t id = 0;
  std::int64_t network_id = 0;
  std::optional<double> objective_value;
  std::string run_id;
  std::optional<std::string> run_notes;
  std::optional<double> solve_time_seconds;
  std::string solver_name;
  std::string status;
};
VT_RECORD(OptimizationResult, created_at, error_message, id, network_id, objective_value, run_id, run_notes,
          solve_time_seconds, solver_name, status)

// The overall result of the network in the scenario; none when not stored.
Result<std::optional<SolveResult>, StagedError> load_solve_result(sqlite::Connection& db, std::int64_t network_id,
                                                                  std::int64_t scenario_id);

// The result of one year; none when not stored.
Result<std::optional<SolveResultByYear>, StagedError> load_solve_result_for_year(sqlite::Connection& db,
                                                                                 std::int64_t network_id,
                                                                                 std::int64_t scenario_id,
                                                                                 std::int64_t year);

// Every year's result of the network in the scenario, by ascending year.
Result<std::vector<SolveResultByYear>, StagedError> load_solve_results_by_year(sqlite::Connection& db,
                                                                               std::int64_t network_id,
                                                                               std::int64_t scenario_id);

// The network's rows of `optimization_results`, newest first. Files made by
// this application have no such table, which fails at the Prepare stage.
Result<std::vector<OptimizationResult>, StagedError> load_optimization_results(sqlite::Connection& db,
                                                                               std::int64_t network_id);

}  // namespace vt::db
