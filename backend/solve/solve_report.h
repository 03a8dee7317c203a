// What a solve stores: the figures of the whole horizon and of each calendar
// year (results_json), how it was solved (metadata_json), and the output
// attributes of every component that took part. Every number comes from the
// solved model.
//
// results_json:
//   network_statistics.core_summary     total_cost (operating cost plus capital cost of extendable
//                                        capacity; a year carries the capital cost in proportion to
//                                        its hours), operating_cost, capital_cost,
//                                        total_generation_mwh, total_load_mwh, total_unmet_load_mwh
//   network_statistics.custom_statistics unmet_load_percentage, total_emissions_tons_co2,
//                                        capacity_by_carrier (MW), energy_capacity_by_carrier (MWh),
//                                        generation_by_carrier (MWh), emissions_by_carrier (t CO2)
//   solver_info, runtime_info            the solver, its status and iterations; periods and hours
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/solve/clp_solver.h"
#include "backend/solve/network_lp.h"
#include "backend/solve/power_network.h"
#include "db_utils/network_model.h"
#include "db_utils/solve_outputs.h"

namespace vt::backend {

inline constexpr const char* kSolveType = "linear_optimal_power_flow";

struct SolveFacts {
  std::string requested_solver;
  double read_seconds = 0.0;
  double build_seconds = 0.0;
};

// The rows and values to write; years outside 1900 to 2100 (which the table
// cannot hold) get no year row and a warning in the metadata.
db::SolveOutputs make_solve_outputs(const db::NetworkModel& model, const PowerNetwork& network, const NetworkLp& lp,
                                    const LpSolution& solution, const Dispatch& dispatch, const SolveFacts& facts);

}  // namespace vt::backend
