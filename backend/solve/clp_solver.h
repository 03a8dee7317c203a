// Solving a linear program with COIN-OR Clp, the LP solver this backend
// ships with. Clp's own log stays quiet; a cancel request stops it at its
// next iteration.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backend/solve/linear_program.h"
#include "foundation/result.h"

namespace vt::backend {

inline constexpr const char* kSolverName = "clp";

struct LpSolution {
  enum class Status { Optimal, Infeasible, Unbounded, Cancelled, Failed };
  Status status = Status::Failed;
  std::string status_text;  // Clp's status in words, for messages and the stored result
  double objective = 0.0;
  std::vector<double> columns;    // the primal values
  std::vector<double> row_duals;  // the marginal change of the objective per unit of each row's bound
  int iterations = 0;
  std::string method;  // what ran: "dual simplex", "barrier and crossover", ...
  double load_seconds = 0.0;  // handing the program to Clp
  double seconds = 0.0;       // Clp's own time, presolve and postsolve included
};

// The version of the Clp library linked.
std::string clp_version();

enum class ModelFormat { Mps, Lp };

// Writes the program to `path` through Clp's own writer (free MPS, or the
// CPLEX LP format), its rows and columns named as given: the names must be
// valid in that format (model_file.h makes them so). Fails with Clp's reason.
Result<void> write_with_clp(const LinearProgram& lp, const std::vector<std::string>& row_names,
                            const std::vector<std::string>& column_names, ModelFormat format, const std::string& path);

// How Clp goes about a program (solve_choices.h picks them per problem).
struct ClpSettings {
  enum class Algorithm { Dual, Primal, Barrier };  // the barrier ends with a crossover to a basis
  Algorithm algorithm = Algorithm::Dual;
  bool presolve = true;
  int perturbation = 50;  // Clp's setPerturbation: 50 full, 100 automatic
  // How the simplex starts (ClpSolve's special option 0 for the dual, 1 for
  // the primal): dual 0 all slack, 1 crash; primal 0 Clp's choice, 1 crash,
  // 4 all slack. -1: Clp's default.
  int start = 0;
};

// Solves the program (minimising). `cancelled` is asked at every iteration,
// of the barrier too. A barrier that ends without an optimum (numerical
// trouble, or a model without a feasible point) hands over to the dual
// simplex, whose status is the one reported.
LpSolution solve_with_clp(const LinearProgram& lp, const std::function<bool()>& cancelled,
                          const ClpSettings& settings = {});

}  // namespace vt::backend
