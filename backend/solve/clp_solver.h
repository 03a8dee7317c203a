// Solving a linear program with COIN-OR Clp, the LP solver this backend
// ships with. Clp's own log stays quiet; a cancel request stops it at its
// next iteration.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backend/solve/linear_program.h"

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
  double load_seconds = 0.0;  // handing the program to Clp
  double seconds = 0.0;       // Clp's own time, presolve and postsolve included
};

// The version of the Clp library linked.
std::string clp_version();

// Solves the program (minimising). `cancelled` is asked at every iteration.
LpSolution solve_with_clp(const LinearProgram& lp, const std::function<bool()>& cancelled);

}  // namespace vt::backend
