// Reading back what a solve stored in the network database: the overall
// result of a network and scenario, the result of one year or of every year,
// and the rows of the older optimisation results table. Without a scenario
// the network's master scenario is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db_utils/solve_results.h"
#include "foundation/command/dispatcher.h"

namespace vt::results {

// Null when nothing is stored.
Result<std::optional<db::SolveResult>> get_solve_results(std::string db_path, std::int64_t network_id,
                                                         std::optional<std::int64_t> scenario_id);
// Prints its progress lines to standard output.
Result<std::vector<db::SolveResultByYear>> get_solve_results_by_year(std::string db_path, std::int64_t network_id,
                                                                     std::optional<std::int64_t> scenario_id);
// Null when nothing is stored for that year.
Result<std::optional<db::SolveResultByYear>> get_solve_results_for_year(std::string db_path, std::int64_t network_id,
                                                                        std::int32_t year,
                                                                        std::optional<std::int64_t> scenario_id);
Result<std::vector<db::OptimizationResult>> get_optimization_results(std::string db_path, std::int64_t network_id);

void register_results_commands(CommandTable& table);

}  // namespace vt::results
