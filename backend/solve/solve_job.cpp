// The solve job: read, build, solve, write.
#include "backend/solve/solve_job.h"

#include <algorithm>
#include <chrono>
#include <cctype>

#include <fmt/format.h>

#include "backend/solve/clp_solver.h"
#include "backend/solve/network_lp.h"
#include "backend/solve/power_network.h"
#include "backend/solve/solve_report.h"
#include "db_utils/network_database.h"
#include "db_utils/network_model.h"
#include "db_utils/solve_checks.h"
#include "db_utils/solve_outputs.h"
#include "platform/regular_file.h"

namespace vt::backend {

namespace {

class Stopwatch {
 public:
  double lap() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return seconds;
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

Result<void> check_solver(const std::optional<std::string>& requested) {
  std::string name = requested.value_or("highs");
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name == "highs" || name == "clp") return {};
  return fail(fmt::format("Unknown solver: {}. This backend solves with Clp (COIN-OR): ask for \"clp\", or "
                          "\"highs\", which runs Clp as well",
                          requested.value_or("")));
}

std::string db_text(const db::DbError& e) { return std::string(e); }

}  // namespace

Result<SolveReport> solve_network(const SolveMetadata& metadata, JobContext& context) {
  SolveReport report;
  report.solver = kSolverName;
  TRY(check_solver(metadata.solver_name));
  Stopwatch clock;

  context.progress(5, "Reading the network");
  if (auto file = platform::check_regular_file(metadata.db_path); !file)
    return fail(fmt::format("Cannot open the network database {}: {}", metadata.db_path, file.error()));
  auto db = TRY(db::open_network_database(metadata.db_path).map_error(db_text));
  if (auto tables = db::check_required_tables(db); !tables)
    return fail(fmt::format("{} is not a network database: {}", metadata.db_path, db_text(tables.error())));
  const db::NetworkModel model = TRY(db::load_network_model(db, metadata.network_id, metadata.scenario_id).map_error(db_text));
  if (auto refusals = db::solve_refusals(model); !refusals.empty()) return fail(refusals.front());
  const PowerNetwork network = TRY(prepare_power_network(model));
  report.read_seconds = clock.lap();
  TRY(context.check_cancelled());

  context.progress(20, "Building the model");
  const NetworkLp lp = build_network_lp(network);
  report.columns = lp.lp.columns();
  report.rows = lp.lp.rows();
  report.nonzeros = lp.lp.entries();
  report.build_seconds = clock.lap();
  TRY(context.check_cancelled());

  context.progress(30, fmt::format("Solving with Clp: {} variables, {} constraints", report.columns, report.rows));
  const LpSolution solution = solve_with_clp(lp.lp, [&] { return context.cancel_requested(); });
  report.build_seconds += solution.load_seconds;
  report.solve_seconds = solution.seconds;
  clock.lap();
  switch (solution.status) {
    case LpSolution::Status::Optimal: break;
    case LpSolution::Status::Cancelled: return fail(std::string(kJobCancelledText));
    case LpSolution::Status::Infeasible:
      return fail(fmt::format("The model is infeasible (Clp: {}): no dispatch meets every limit and demand. "
                              "Nothing was written.",
                              solution.status_text));
    case LpSolution::Status::Unbounded:
      return fail(fmt::format("The model is unbounded (Clp: {}): some cost can fall without limit, such as an "
                              "extendable capacity without an upper bound that pays. Nothing was written.",
                              solution.status_text));
    case LpSolution::Status::Failed:
      return fail(fmt::format("Clp found no optimal solution ({}). Nothing was written.", solution.status_text));
  }
  report.objective = solution.objective;

  context.progress(85, "Writing the results");
  const Dispatch dispatch = read_dispatch(lp, network, solution.columns, solution.row_duals);
  SolveFacts facts;
  facts.requested_solver = metadata.solver_name.value_or("highs");
  facts.read_seconds = report.read_seconds;
  facts.build_seconds = report.build_seconds;
  const db::SolveOutputs outputs = make_solve_outputs(model, network, lp, solution, dispatch, facts);
  const WriteTurn turn = context.write_turn(metadata.db_path);  // after this backend's other writes to the file
  TRY(db::write_solve_outputs(db, outputs, [&]() -> Result<void, db::DbError> {
        if (context.cancel_requested()) return fail(db::DbError::validation(std::string(kJobCancelledText)));
        return {};
      }).map_error([&](const db::DbError& e) {
        return context.cancel_requested() ? std::string(kJobCancelledText) : "Writing the results failed: " + db_text(e);
      }));
  report.write_seconds = clock.lap();
  report.warnings = network.warnings;
  report.warnings.insert(report.warnings.end(), lp.warnings.begin(), lp.warnings.end());
  report.model_warnings = lp.warnings;
  return report;
}

void register_solve_job(JobKinds& kinds) {
  kinds.add<SolveMetadata>({"solve", ""}, [](const SolveMetadata& metadata, JobContext& context) -> Result<std::string> {
    const SolveReport report = TRY(solve_network(metadata, context));
    std::string message = fmt::format(
        "Solved with {} (asked for {}): objective {}; read {:.2f} s, built {:.2f} s, solved {:.2f} s, written {:.2f} s",
        report.solver, metadata.solver_name.value_or("highs"), report.objective, report.read_seconds,
        report.build_seconds, report.solve_seconds, report.write_seconds);
    const std::size_t unmodelled = report.warnings.size() - report.model_warnings.size();
    if (unmodelled > 0)
      message += fmt::format("; {} input{} not modelled (see the result's metadata)", unmodelled,
                             unmodelled == 1 ? "" : "s");
    for (const std::string& warning : report.model_warnings) message += "; " + warning;
    return message;
  });
}

}  // namespace vt::backend
