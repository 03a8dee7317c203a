// The solve job on the generated 1,000-component network (support/
// solvable_network.h) over one week and over one year of hourly periods:
// the time to read the network and build the model, Clp's own time, and the
// time to write the results, as the job spends them. The goal: reading,
// building and writing together under a fifth of the whole job, and the week
// solved end to end in under 10 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "backend/solve/solve_job.h"
#include "db_utils/time_text.h"
#include "support/solvable_network.h"

namespace vt {
namespace {

struct QuietContext final : backend::JobContext {
  void progress(int, std::string_view) override {}
  bool cancel_requested() const override { return false; }
};

const bench::LargeNetwork& network(const std::string& end_time, const char* what) {
  static std::map<std::string, bench::LargeNetwork> networks;
  auto [it, added] = networks.try_emplace(end_time);
  if (added) {
    bench::build_solvable_network(it->second, end_time);
    std::fprintf(stderr, "%s network: %zu periods, built in %.1f s\n", what, it->second.periods,
                 it->second.build_seconds);
  }
  return it->second;
}

void solve(benchmark::State& state, const bench::LargeNetwork& net) {
  backend::SolveMetadata metadata;
  metadata.db_path = net.path;
  metadata.network_id = net.network_id;
  metadata.solver_name = "highs";
  backend::SolveReport report;
  for (auto _ : state) {
    QuietContext context;
    auto solved = backend::solve_network(metadata, context);
    if (!solved) {
      state.SkipWithError(solved.error().c_str());
      return;
    }
    report = *solved;
  }
  const double total = report.read_seconds + report.build_seconds + report.solve_seconds + report.write_seconds;
  state.counters["read_s"] = report.read_seconds;
  state.counters["build_s"] = report.build_seconds;
  state.counters["clp_s"] = report.solve_seconds;
  state.counters["write_s"] = report.write_seconds;
  state.counters["overhead_share"] = (total - report.solve_seconds) / total;
  state.counters["columns"] = report.columns;
  state.counters["rows"] = report.rows;
  state.counters["nonzeros"] = static_cast<double>(report.nonzeros);
  state.counters["objective"] = report.objective;
}

// The horizon in days from 2024-01-01: 7 is the week, 365 the year (8,760
// hourly periods, as in large_network.h); 14 and 28 show how the time grows.
void BM_Solve(benchmark::State& state) {
  const auto days = static_cast<int>(state.range(0));
  const auto end = db::format_db_time(*db::parse_db_time("2024-01-01 00:00:00") + std::chrono::days(days));
  solve(state, network(end, fmt::format("{}-day", days).c_str()));
}
BENCHMARK(BM_Solve)->Arg(7)->Arg(14)->Arg(28)->Arg(365)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace vt
