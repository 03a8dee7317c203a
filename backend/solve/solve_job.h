// The solve job ("solve"): reads the network for the scenario (the master
// scenario's values where the scenario has none), builds its linear optimal
// power flow over all periods (network_lp.h), solves it with Clp and writes
// the results, the year results and the output attributes in one
// transaction (db_utils/solve_outputs.h).
//
// Metadata: db_path (an existing network database: never created, and a
// file without the network tables is refused before anything is written),
// network_id, scenario_id (none: the master), solver_name ("highs", the
// application's default, and "clp" both run Clp; every result names the
// solver that ran; any other name fails the job), network_name (unused).
//
// A network with active constraint components fails: they hold code for
// another solver stack, which is never run here. An infeasible or unbounded
// model fails with Clp's status and writes nothing. Progress goes through
// reading, building, solving and writing; a cancel stops the job at its next
// check, Clp at its next iteration, and a cancel during the write rolls it
// back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/jobs/job_kinds.h"
#include "foundation/records/job_records.h"

namespace vt::backend {

using ::vt::SolveMetadata;

// How a solve went, for the job's message and the benchmarks.
struct SolveReport {
  std::string solver;  // the solver that ran
  double objective = 0.0;
  double read_seconds = 0.0, build_seconds = 0.0, solve_seconds = 0.0, write_seconds = 0.0;
  int columns = 0, rows = 0;
  std::size_t nonzeros = 0;
  std::vector<std::string> warnings;  // every one, as the result's metadata lists them
  std::vector<std::string> model_warnings;  // those about the model as built, said in the job's message too
};

Result<SolveReport> solve_network(const SolveMetadata& metadata, JobContext& context);

void register_solve_job(JobKinds& kinds);

}  // namespace vt::backend
