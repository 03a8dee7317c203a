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
// solver that ran; any other name fails the job), network_name (unused),
// write_model (a file the model is written to before it is solved, through
// Clp's own writer: model_file.h).
//
// A network with active constraint components fails: they hold code for
// another solver stack, which is never run here. An infeasible or unbounded
// model fails with Clp's status and writes nothing; when a fixed dispatch
// (p_set) is what the model cannot meet, the text names the components whose
// fixing it misses. Progress goes through reading, building, solving and
// writing; a cancel stops the job at its next check, Clp at its next
// iteration, and a cancel during the write rolls it back.
//
// A finished solve whose write meets another program's lock on the file
// keeps its solution and waits for the file, saying so in its message, for
// up to a minute; then it fails naming the lock. A cancel ends the wait. A
// component deleted while the network was solved fails the write with a
// text saying that the network changed.
#pragma once

#include <chrono>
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
  double model_file_seconds = 0.0;  // writing the model out, when asked
  int columns = 0, rows = 0;
  std::size_t nonzeros = 0;
  int iterations = 0;  // Clp's
  std::vector<std::string> warnings;  // every one, as the result's metadata lists them
};

struct SolveLimits {
  // How long a finished solve waits for another program's lock on the file.
  std::chrono::milliseconds lock_wait = std::chrono::minutes(1);
};

Result<SolveReport> solve_network(const SolveMetadata& metadata, JobContext& context, const SolveLimits& limits = {});

void register_solve_job(JobKinds& kinds);

}  // namespace vt::backend
