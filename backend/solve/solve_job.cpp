// The solve job: read, build, solve, write.
#include "backend/solve/solve_job.h"

#include <algorithm>
#include <chrono>
#include <cctype>

#include <fmt/format.h>

#include "backend/solve/clp_solver.h"
#include "backend/solve/model_file.h"
#include "backend/solve/network_lp.h"
#include "backend/solve/power_network.h"
#include "backend/solve/solve_choices.h"
#include "backend/solve/solve_report.h"
#include "db_utils/listed_names.h"
#include "db_utils/network_database.h"
#include "db_utils/network_import.h"
#include "db_utils/network_model.h"
#include "db_utils/solve_checks.h"
#include "db_utils/solve_outputs.h"
#include "platform/path_text.h"
#include "platform/regular_file.h"

namespace vt::backend {

namespace {

using Clock = std::chrono::steady_clock;

// Consecutive laps share their boundary: the end of one is the start of the next, and the first
// starts at construction. So a stage's time is whatever passed since the previous lap, and a stage
// that should not count needs a lap of its own whose result is dropped.
class Stopwatch {
 public:
  // Reads the clock once and uses that reading both as the end of this lap and as the start of the
  // next, so no time falls between two laps.
  double lap() {
    const auto now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return seconds;
  }

 private:
  Clock::time_point last_ = Clock::now();
};

// An absent name counts as "highs"; an empty one that is present does not, and fails. The
// comparison ignores case, so "CLP" passes as "clp", while the error quotes the name as it was
// asked for.
Result<void> check_solver(const std::optional<std::string>& requested) {
  std::string name = requested.value_or("highs");
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes outside ASCII.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name == "highs" || name == "clp") return {};
  return fail(fmt::format("Unknown solver: {}. This backend solves with Clp (COIN-OR): ask for \"clp\", or "
                          "\"highs\", which runs Clp as well",
                          requested.value_or("")));
}

std::string db_text(const db::DbError& e) { return std::string(e); }

// One label per period in the model's order, taken from period_index and not from the position:
// periods indexed 5, 6, 7 are labelled "5", "6", "7".
std::vector<std::string> period_labels(const db::NetworkModel& model) {
  std::vector<std::string> labels;
  labels.reserve(model.periods.size());
  for (const TimePeriod& period : model.periods) labels.push_back(std::to_string(period.period_index));
  return labels;
}

// Why an infeasible model is so: when the fixed dispatch is what it cannot
// meet, the components whose fixing the elastic model misses.
std::string infeasible_text(const PowerNetwork& network, const NetworkLp& lp, const LpSolution& solution,
                            const std::function<bool()>& cancelled) {
  // Stays empty when nothing is fixed, when the elastic model has no optimal solution either, or
  // when no missed fixing is named. All three end in the general text below.
  std::string missed;
  if (!lp.fixed.empty()) {
    LpOptions elastic;
    // The elastic model keeps the Kirchhoff form of the failed one, so that the two differ in how
    // they treat the fixings and not in how they state the flows.
    elastic.kirchhoff = lp.kirchhoff;
    elastic.elastic_fixings = true;
    const NetworkLp relaxed = build_network_lp(network, elastic);
    // This is a second full solve and can take as long as the first, hence the same cancel
    // callback. A cancel leaves a status other than Optimal and so the general text, which is why
    // the caller asks about a cancel again before it uses the answer.
    const LpSolution found = solve_with_clp(relaxed.lp, cancelled, clp_settings_for(network, relaxed));
    if (found.status == LpSolution::Status::Optimal) missed = db::listed_names(missed_fixings(relaxed, found.columns));
  }
  if (missed.empty())
    return fmt::format("The model is infeasible (Clp: {}): no dispatch meets every limit and demand. Nothing was "
                       "written.",
                       solution.status_text);
  return fmt::format("The model is infeasible (Clp: {}): the fixed dispatch (p_set) of {} cannot be met within "
                     "the limits and demands of the network. Nothing was written.",
                     solution.status_text, missed);
}

// A failed solve names the inputs it left aside, as a solved one does: they
// may be why no solution was found.
std::string with_inputs_left_aside(std::string text, const PowerNetwork& network) {
  // The first warning is introduced by the sentence, the later ones by "; ". Without warnings the
  // text comes back unchanged.
  const char* separator = " Inputs left aside, which may be the cause: ";
  for (const std::string& warning : network.warnings) {
    text += separator + warning;
    separator = "; ";
  }
  return text;
}

// The text of a failed write: the lock another program held past the wait,
// or a component deleted while the network was solved.
std::string write_failure(const db::DbError& e, const db::NetworkModel& model, const SolveMetadata& metadata,
                          const SolveLimits& limits) {
  // The error carries an id alone. The name comes from the model loaded before the solve, which
  // still lists the component after its row is gone; if it is not found there, the id stands in.
  if (const auto* gone = e.get_if<db::DbError::ComponentNotFound>()) {
    std::string what = fmt::format("component {}", gone->component_id);
    for (const auto& c : model.components)
      if (c.component.id == gone->component_id)
        what = fmt::format("{} '{}'", c.component.component_type, c.component.name);
    return fmt::format("The network changed while it was solved: {} was deleted. Solve it again; nothing was written.",
                       what);
  }
  if (const auto* sql = e.get_if<db::DbError::Sql>(); sql != nullptr && sql->error.is_busy())
    return fmt::format("Writing the results failed: {} is locked by another program, which held it for more than {} "
                       "s. Nothing was written; solve again once the file is free.",
                       metadata.db_path, std::chrono::duration_cast<std::chrono::seconds>(limits.lock_wait).count());
  return "Writing the results failed: " + db_text(e);
}

}  // namespace

// Runs its stages in a fixed order: check the request, read, build, optionally write the model
// out, solve, write. Checks on the metadata come first, so a bad request fails before the database
// is opened. Cancel checks stand between stages, and a failure at any stage returns its text in
// place of a report.
Result<SolveReport> solve_network(const SolveMetadata& metadata, JobContext& context, const SolveLimits& limits) {
  SolveReport report;
  report.solver = kSolverName;
  TRY(check_solver(metadata.solver_name));
  // The results are written into the file: a relative path would name one
  // in the backend's working folder, where no writing job goes.
  if (!metadata.db_path.empty()) TRY(platform::check_full_path(metadata.db_path));
  if (metadata.write_model) TRY(check_model_file(*metadata.write_model));
  Stopwatch clock;

  context.progress(5, "Reading the network");
  if (auto file = platform::check_regular_file(metadata.db_path); !file)
    return fail(fmt::format("Cannot open the network database {}: {}", metadata.db_path, file.error()));
  // A lock another program holds is named as such, not as damage.
  const auto read_failure = [&](const db::DbError& e) { return db::database_error_text(metadata.db_path, e); };
  auto db = TRY(db::open_network_database(metadata.db_path).map_error(read_failure));
  // A locked file can fail this check too, so the busy case is told apart first; otherwise a good
  // database in use elsewhere would be called no network database.
  if (auto tables = db::check_required_tables(db); !tables) {
    if (tables.error().is_busy()) return fail(db::locked_database_text(metadata.db_path));
    return fail(fmt::format("{} is not a network database: {}", metadata.db_path, db_text(tables.error())));
  }
  const db::NetworkModel model =
      TRY(db::load_network_model(db, metadata.network_id, metadata.scenario_id).map_error(read_failure));
  // Asked before the network is prepared, so a refused model costs no build. If there are several
  // refusals, the job reports the first.
  if (auto refusals = db::solve_refusals(model); !refusals.empty()) return fail(refusals.front());
  const PowerNetwork network = TRY(prepare_power_network(model));
  // Covers opening the file, loading the model and preparing the network, since no lap was taken
  // before.
  report.read_seconds = clock.lap();
  TRY(context.check_cancelled());

  context.progress(20, "Building the model");
  const NetworkLp lp = build_network_lp(network, lp_options_for(network));
  report.columns = lp.lp.columns();
  report.rows = lp.lp.rows();
  report.nonzeros = lp.lp.entries();
  report.build_seconds = clock.lap();
  TRY(context.check_cancelled());

  // Comes before the solve, so the file is there even when the model turns out infeasible or
  // unbounded. Its time goes to a field of its own and not into the build time.
  if (metadata.write_model) {
    context.progress(25, fmt::format("Writing the model to {}", *metadata.write_model));
    TRY(write_model_file(lp.lp, period_labels(model), *metadata.write_model));
    report.model_file_seconds = clock.lap();
    TRY(context.check_cancelled());
  }

  context.progress(30, fmt::format("Solving with Clp: {} variables, {} constraints", report.columns, report.rows));
  const auto cancelled = [&] { return context.cancel_requested(); };
  const LpSolution solution = solve_with_clp(lp.lp, cancelled, clp_settings_for(network, lp));
  // Loading the model into Clp counts as building. The solve time is the solver's own figure, so
  // the stopwatch is not used for either.
  report.build_seconds += solution.load_seconds;
  report.solve_seconds = solution.seconds;
  // The result is dropped on purpose: this restarts the stopwatch after the solve, and without it
  // write_seconds would include the solving time.
  clock.lap();
  // Each case but Optimal returns, so the code below can rely on an optimal solution; the stored
  // status "optimal" rests on this.
  switch (solution.status) {
    case LpSolution::Status::Optimal: break;
    case LpSolution::Status::Cancelled: return fail(std::string(kJobCancelledText));
    case LpSolution::Status::Infeasible: {
      // This may solve again, and a cancel can arrive meanwhile. The check after it makes such a
      // job end as cancelled and not as infeasible.
      std::string text = infeasible_text(network, lp, solution, cancelled);
      if (context.cancel_requested()) return fail(std::string(kJobCancelledText));
      return fail(with_inputs_left_aside(std::move(text), network));
    }
    case LpSolution::Status::Unbounded:
      return fail(with_inputs_left_aside(
          fmt::format("The model is unbounded (Clp: {}): some cost can fall without limit, such as an extendable "
                      "capacity without an upper bound that pays. Nothing was written.",
                      solution.status_text),
          network));
    case LpSolution::Status::Failed:
      return fail(with_inputs_left_aside(
          fmt::format("Clp found no optimal solution ({}). Nothing was written.", solution.status_text), network));
  }
  report.objective = solution.objective;
  report.iterations = solution.iterations;

  context.progress(85, "Writing the results");
  const Dispatch dispatch = read_dispatch(lp, network, solution.columns, solution.row_duals);
  SolveFacts facts;
  facts.requested_solver = metadata.solver_name.value_or("highs");
  facts.read_seconds = report.read_seconds;
  // Taken after load_seconds was added, so the stored build time matches the one in the job's
  // message.
  facts.build_seconds = report.build_seconds;
  const db::SolveOutputs outputs = make_solve_outputs(model, network, lp, solution, dispatch, facts);
  // Taken once the outputs are ready, so that computing them does not hold up other writers. The
  // named variable keeps the turn until the function returns, past the commit; a temporary would
  // give it up at the end of this line.
  const WriteTurn turn = context.write_turn(metadata.db_path);  // after this backend's other writes to the file
  // Another program's lock: the solution is kept while the job waits for
  // the file, up to the limit, and a cancel ends the wait.
  std::optional<Clock::time_point> locked_since;
  // True means keep waiting. The wait is counted from the first call, not from the start of the
  // write, and the message is sent on that call alone. With the default limit of 60 s, a call 59 s
  // after the first goes on and one at 60 s gives up.
  const auto while_locked = [&] {
    if (!locked_since) {
      locked_since = Clock::now();
      context.progress(85, fmt::format("Waiting for {}: another program holds it locked (the solution is kept; "
                                       "waiting up to {} s)",
                                       metadata.db_path,
                                       std::chrono::duration_cast<std::chrono::seconds>(limits.lock_wait).count()));
    }
    return !context.cancel_requested() && Clock::now() - *locked_since < limits.lock_wait;
  };
  // The last point at which a cancel can still stop the write: the error returned here keeps the
  // results from being committed.
  const auto before_commit = [&]() -> Result<void, db::DbError> {
    if (context.cancel_requested()) return fail(db::DbError::validation(std::string(kJobCancelledText)));
    return {};
  };
  // A cancel reaches this point as a database error, either from before_commit or from a lock wait
  // cut short. Asking the context first gives the job the cancelled text and not a write failure.
  TRY(db::write_solve_outputs(db, outputs, before_commit, while_locked).map_error([&](const db::DbError& e) {
    return context.cancel_requested() ? std::string(kJobCancelledText) : write_failure(e, model, metadata, limits);
  }));
  // Includes making the outputs and any waiting for the turn or for the lock, so a long time here
  // need not mean a slow write.
  report.write_seconds = clock.lap();
  report.warnings = network.warnings;
  report.warnings.insert(report.warnings.end(), lp.warnings.begin(), lp.warnings.end());
  return report;
}

// Runs the job with the default limits. The figures and warnings of the report are folded into one
// line of text, which is the job's result; a failure passes through TRY with its own text.
void register_solve_job(JobKinds& kinds) {
  kinds.add<SolveMetadata>({"solve", ""}, [](const SolveMetadata& metadata, JobContext& context) -> Result<std::string> {
    const SolveReport report = TRY(solve_network(metadata, context));
    std::string message = fmt::format(
        "Solved with {} (asked for {}): objective {}; read {:.2f} s, built {:.2f} s, solved {:.2f} s, written {:.2f} s",
        report.solver, metadata.solver_name.value_or("highs"), report.objective, report.read_seconds,
        report.build_seconds, report.solve_seconds, report.write_seconds);
    if (metadata.write_model) message += fmt::format("; model written to {}", *metadata.write_model);
    for (const std::string& warning : report.warnings) message += "; " + warning;
    return message;
  });
}

}  // namespace vt::backend
