// Clp behind the linear program: entries of one row and column add up,
// infinite bounds pass as Clp's own, statuses are told apart, and a cancel
// stops it at its next iteration.
#include "backend/solve/clp_solver.h"

#include <gtest/gtest.h>

namespace vt::backend {
namespace {

constexpr ClpSettings::Algorithm kAlgorithms[] = {ClpSettings::Algorithm::Dual, ClpSettings::Algorithm::Primal,
                                                  ClpSettings::Algorithm::Barrier};

// Each algorithm: a barrier that finds no optimum hands over to the dual
// simplex, so the statuses are the same.
TEST(ClpSolver, SolvesAndTellsInfeasibleFromUnbounded) {
  struct Case {
    const char* name;
    double row_lower, row_upper, column_upper, cost;
    LpSolution::Status status;
    double objective;
  } cases[] = {
      // min cost·x with x + x ≥ 2 written as two entries of the same place
      {"optimal", 2, kInfinity, kInfinity, 3, LpSolution::Status::Optimal, 3},
      {"infeasible", 2, kInfinity, 0.5, 3, LpSolution::Status::Infeasible, 0},
      {"unbounded", -kInfinity, kInfinity, kInfinity, -1, LpSolution::Status::Unbounded, 0},
  };
  for (const auto algorithm : kAlgorithms)
  for (const auto& c : cases) {
    LinearProgram lp;
    const int x = lp.add_column(c.cost < 0 ? -kInfinity : 0.0, c.column_upper, c.cost);
    const int row = lp.add_row(c.row_lower, c.row_upper);
    lp.add(row, x, 1.0);
    lp.add(row, x, 1.0);
    ClpSettings settings;
    settings.algorithm = algorithm;
    LpSolution s = solve_with_clp(lp, {}, settings);
    EXPECT_EQ(s.status, c.status) << c.name << " (" << s.method << "): " << s.status_text;
    if (c.status != LpSolution::Status::Optimal) continue;
    EXPECT_DOUBLE_EQ(s.objective, c.objective);
    EXPECT_DOUBLE_EQ(s.columns[0], 1.0);
    EXPECT_DOUBLE_EQ(s.row_duals[0], 1.5) << "the objective grows by 1.5 per unit of the row's bound";
  }
}

TEST(ClpSolver, ACancelStopsItAtItsNextIteration) {
  // A transport problem large enough to take many iterations.
  LinearProgram lp;
  constexpr int kSources = 60, kSinks = 60;
  std::vector<int> supply(kSources), demand(kSinks);
  for (int i = 0; i < kSources; ++i) supply[i] = lp.add_row(-kInfinity, 10.0 + i % 7);
  for (int j = 0; j < kSinks; ++j) demand[j] = lp.add_row(8.0 + j % 5, kInfinity);
  for (int i = 0; i < kSources; ++i)
    for (int j = 0; j < kSinks; ++j) {
      const int x = lp.add_column(0.0, kInfinity, 1.0 + (i * 31 + j * 17) % 23);
      lp.add(supply[i], x, 1.0);
      lp.add(demand[j], x, 1.0);
    }
  for (const auto algorithm : kAlgorithms) {
    ClpSettings settings;
    settings.algorithm = algorithm;
    LpSolution full = solve_with_clp(lp, {}, settings);
    ASSERT_EQ(full.status, LpSolution::Status::Optimal) << full.method;
    int asked = 0;
    LpSolution stopped = solve_with_clp(lp, [&] { return ++asked > 5; }, settings);
    EXPECT_EQ(stopped.status, LpSolution::Status::Cancelled) << full.method;
    EXPECT_LT(stopped.iterations, full.iterations) << full.method;
    EXPECT_TRUE(stopped.columns.empty()) << "a stopped solve hands back no solution";
  }
}

}  // namespace
}  // namespace vt::backend
