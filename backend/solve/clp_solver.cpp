// Clp behind the LinearProgram: the matrix in Clp's column-major form, the
// event handler that stops it on a cancel, and its status in words.
#include "backend/solve/clp_solver.h"

#include <ClpConfig.h>
#include <ClpEventHandler.hpp>
#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>
#include <CoinError.hpp>
#include <CoinFinite.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vt::backend {

namespace {

// Asks `cancelled` at each event; a cancel stops Clp with status 5.
class CancelHandler final : public ClpEventHandler {
 public:
  explicit CancelHandler(const std::function<bool()>& cancelled) : cancelled_(cancelled) {}
  // Clp carries on when it gets -1 and stops on any other value. An empty `cancelled` never stops
  // it.
  int event(Event) override { return cancelled_ && cancelled_() ? 0 : -1; }
  // Clp keeps a clone of the handler it is given, and the clone carries its own copy of
  // `cancelled_`.
  ClpEventHandler* clone() const override { return new CancelHandler(*this); }

 private:
  std::function<bool()> cancelled_;
};

// Clp takes COIN_DBL_MAX, not the floating-point infinity, as the mark of a missing bound.
double bound(double value) {
  if (value == kInfinity) return COIN_DBL_MAX;
  if (value == -kInfinity) return -COIN_DBL_MAX;
  return value;
}

std::vector<double> bounds(const std::vector<double>& values) {
  std::vector<double> out(values.size());
  std::transform(values.begin(), values.end(), out.begin(), bound);
  return out;
}

// The entries by column, each column's rows in ascending order, entries of
// the same row and column added together.
struct ColumnMajor {
  // One entry more than there are columns: column c occupies start[c] up to, but not including,
  // start[c + 1].
  std::vector<CoinBigIndex> start;
  std::vector<int> row;
  std::vector<double> value;
};

// A counting sort by column, then a sort by row within each column. With two columns and entry
// columns 1, 0, 1, the counts become 0, 1, 3: column 0 has the slot 0, column 1 the slots 1 and 2.
// Each entry's row and column must lie within the program, as they are used as indices unchecked.
ColumnMajor column_major(const LinearProgram& lp) {
  const std::size_t n = lp.entries();
  std::vector<CoinBigIndex> count(static_cast<std::size_t>(lp.columns()) + 1, 0);
  for (int c : lp.entry_column) ++count[static_cast<std::size_t>(c) + 1];
  for (std::size_t c = 1; c < count.size(); ++c) count[c] += count[c - 1];
  ColumnMajor m;
  m.row.resize(n);
  m.value.resize(n);
  // The next free slot of each column. It is a copy because `count` must keep the column
  // boundaries for the merge below.
  std::vector<CoinBigIndex> next(count.begin(), count.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const CoinBigIndex at = next[static_cast<std::size_t>(lp.entry_column[i])]++;
    m.row[static_cast<std::size_t>(at)] = lp.entry_row[i];
    m.value[static_cast<std::size_t>(at)] = lp.entry_value[i];
  }
  // Sort and merge within each column (columns are short), compacting.
  m.start.assign(count.size(), 0);
  // Where the next merged entry goes. It never runs ahead of the entry being read, so the arrays
  // can be compacted in place.
  CoinBigIndex out = 0;
  for (std::size_t c = 0; c + 1 < count.size(); ++c) {
    const CoinBigIndex begin = count[c], end = count[c + 1];
    for (CoinBigIndex i = begin + 1; i < end; ++i)
      for (CoinBigIndex j = i; j > begin && m.row[j - 1] > m.row[j]; --j) {
        std::swap(m.row[j - 1], m.row[j]);
        std::swap(m.value[j - 1], m.value[j]);
      }
    m.start[c] = out;
    for (CoinBigIndex i = begin; i < end; ++i) {
      // The first test keeps a column from merging into the last entry of the column before it.
      // Within a column, row 2 with 1.5 and row 2 with 0.5 become one entry of 2.0; a sum of zero
      // stays as an entry.
      if (out > m.start[c] && m.row[out - 1] == m.row[i]) {
        m.value[out - 1] += m.value[i];
      } else {
        m.row[out] = m.row[i];
        m.value[out] = m.value[i];
        ++out;
      }
    }
  }
  // Closes the last column; with no entries at all, every start is 0.
  m.start.back() = out;
  m.row.resize(static_cast<std::size_t>(out));
  m.value.resize(static_cast<std::size_t>(out));
  return m;
}

// Clp copies the arrays it is handed, so the converted matrix and bounds may go when this returns.
void load(ClpSimplex& model, const LinearProgram& lp) {
  const ColumnMajor matrix = column_major(lp);
  const auto column_lower = bounds(lp.column_lower), column_upper = bounds(lp.column_upper);
  const auto row_lower = bounds(lp.row_lower), row_upper = bounds(lp.row_upper);
  model.loadProblem(lp.columns(), lp.rows(), matrix.start.data(), matrix.row.data(), matrix.value.data(),
                    column_lower.data(), column_upper.data(), lp.objective.data(), row_lower.data(), row_upper.data());
}

const char* method_name(ClpSettings::Algorithm algorithm) {
  switch (algorithm) {
    case ClpSettings::Algorithm::Dual: return "dual simplex";
    case ClpSettings::Algorithm::Primal: return "primal simplex";
    case ClpSettings::Algorithm::Barrier: return "barrier and crossover";
  }
  return "";
}

}  // namespace

std::string clp_version() { return CLP_VERSION; }

// Builds a fresh model just for the writing, without solving it. The names must match the
// program's rows and columns in number and order.
Result<void> write_with_clp(const LinearProgram& lp, const std::vector<std::string>& row_names,
                            const std::vector<std::string>& column_names, ModelFormat format, const std::string& path) {
  try {
    ClpSimplex model;
    model.setLogLevel(0);
    load(model, lp);
    // The names belong to the rows and columns of the loaded problem, so this follows the load.
    model.copyNames(row_names, column_names);
    if (format == ModelFormat::Mps) {
      // Free format (names longer than eight characters), numbers written
      // to full precision.
      if (model.writeMps(path.c_str(), 1, 2, 1.0) != 0) return fail(std::string("Clp could not write the file"));
    } else {
      // No extension added, no coefficient dropped as small, 15 digits.
      model.writeLp(path.c_str(), "", 0.0, 10, 15, 1.0, true);
    }
  } catch (const CoinError& e) {
    return fail("Clp failed: " + e.message());
  }
  return {};
}

// Loads the program, runs the chosen algorithm, perhaps the dual after it, and turns Clp's status
// into the solution's. A CoinError ends as a Failed solution and does not reach the caller.
LpSolution solve_with_clp(const LinearProgram& lp, const std::function<bool()>& cancelled,
                          const ClpSettings& settings) {
  LpSolution solution;
  const auto started = std::chrono::steady_clock::now();
  try {
    ClpSimplex model;
    model.setLogLevel(0);
    load(model, lp);
    solution.load_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    CancelHandler handler(cancelled);
    model.passInEventHandler(&handler);
    model.setPerturbation(settings.perturbation);
    // Both runs work on the same model, so the program is loaded once and the dual run can follow
    // the barrier without another load.
    auto solve = [&](ClpSettings::Algorithm algorithm) {
      ClpSolve options;
      switch (algorithm) {
        case ClpSettings::Algorithm::Dual: options.setSolveType(ClpSolve::useDual); break;
        case ClpSettings::Algorithm::Primal: options.setSolveType(ClpSolve::usePrimal); break;
        case ClpSettings::Algorithm::Barrier: options.setSolveType(ClpSolve::useBarrier); break;
      }
      options.setPresolveType(settings.presolve ? ClpSolve::presolveOn : ClpSolve::presolveOff);
      // The special option's number depends on the simplex: 0 for the dual, 1 for the primal. The
      // barrier has no such start, and a negative setting leaves Clp's default.
      if (settings.start >= 0 && algorithm != ClpSettings::Algorithm::Barrier)
        options.setSpecialOption(algorithm == ClpSettings::Algorithm::Dual ? 0 : 1, settings.start);
      model.initialSolve(options);
    };
    solve(settings.algorithm);
    solution.iterations = model.numberIterations();
    solution.method = method_name(settings.algorithm);
    // A cancel also leaves a status other than 0, so it is asked about here; without that, a
    // cancelled barrier would set off a whole dual run.
    if (settings.algorithm == ClpSettings::Algorithm::Barrier && model.status() != 0 && !(cancelled && cancelled())) {
      solve(ClpSettings::Algorithm::Dual);
      // Added to the barrier's count, so the total covers both runs.
      solution.iterations += model.numberIterations();
      solution.method += ", then dual simplex";
    }

    const int status = model.status();
    // Asked before the status is read, so a cancel that arrives as Clp finishes is reported as
    // Cancelled even if an optimum was found.
    if (cancelled && cancelled()) {
      solution.status = LpSolution::Status::Cancelled;
      solution.status_text = "stopped by a cancel";
    } else if (status == 0) {
      // A secondary status here is a note (presolve emptied the problem, or
      // unscaling left infeasibilities within tolerance), not a failure.
      solution.status = LpSolution::Status::Optimal;
      solution.status_text = "optimal";
    } else if (status == 1) {
      solution.status = LpSolution::Status::Infeasible;
      solution.status_text = "primal infeasible";
    } else if (status == 2) {
      solution.status = LpSolution::Status::Unbounded;
      solution.status_text = "dual infeasible (unbounded)";
    } else {
      solution.status = LpSolution::Status::Failed;
      solution.status_text = status == 3 ? "stopped on iterations or time" : "stopped on numerical difficulties";
    }
    // Only an optimum fills in the values; otherwise the vectors stay empty and the objective 0.
    // They are copied because Clp's arrays go with the model at the end of this block.
    if (solution.status == LpSolution::Status::Optimal) {
      solution.objective = model.objectiveValue();
      solution.columns.assign(model.getColSolution(), model.getColSolution() + lp.columns());
      solution.row_duals.assign(model.getRowPrice(), model.getRowPrice() + lp.rows());
    }
  } catch (const CoinError& e) {
    // Overrides whatever status was set before the throw; the iterations and method recorded by
    // then are kept.
    solution.status = LpSolution::Status::Failed;
    solution.status_text = "Clp failed: " + e.message();
  }
  // The time since the start less the load. If the load itself throws, load_seconds is still 0 and
  // the whole time is counted here.
  solution.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() - solution.load_seconds;
  return solution;
}

}  // namespace vt::backend
