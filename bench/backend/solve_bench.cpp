// The solve job on the generated 1,000-component network (support/
// solvable_network.h) over one week and over one year of hourly periods,
// and on PyPSA's "scigrid-de" example (the German transmission grid: 585
// buses, 852 lines and 96 transformers, 1,423 generators, 38 storage units
// over 24 hours; tests/fixtures/pypsa/scigrid-de, imported as the import job
// does): the time to read the network and build the model, Clp's own time,
// and the time to write the results, as the job spends them.
//
// BM_SolveAgainstClp sets the whole job beside the `clp` program (Debian's
// coinor-clp) on the very same model: the job writes its model out
// (write_model) and `clp` solves that file with -dualsimplex, -primalsimplex
// and -barrier in the same run, each as a process of its own, timed from
// start to end (reading the file included, as the job's time includes
// reading the database and writing the results). A mode still running after
// twice the fastest time so far (the job's included) is stopped: it cannot be
// the best. The goal: the job within 1.5 times the best mode, and scigrid-de
// well under 30 s at its known optimum (6,684,817.3). Three runs each; the
// "min" and "median" rows summarise them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include <unistd.h>

#include <fmt/format.h>

#include "backend/solve/solve_job.h"
#include "backend/transfer/csv_folder.h"
#include "backend/transfer/pypsa_layout.h"
#include "db_utils/network_import.h"
#include "db_utils/time_text.h"
#include "platform/child_process.h"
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

const bench::LargeNetwork& week() {
  return network(db::format_db_time(*db::parse_db_time("2024-01-01 00:00:00") + std::chrono::days(7)), "7-day");
}

// scigrid-de imported from the project's copy of PyPSA's CSV folder, once;
// the folder goes when the benchmarks end.
struct ImportedScigrid {
  ImportedScigrid() {
    folder = std::filesystem::temp_directory_path() / fmt::format("voltaryne-bench-scigrid-{}", ::getpid());
    std::filesystem::create_directories(folder);
    path = (folder / "scigrid-de.db").string();
    auto tables = backend::read_csv_folder(std::filesystem::path(VOLTARYNE_SOURCE_DIR) / "tests/fixtures/pypsa/scigrid-de");
    if (!tables) throw std::runtime_error(tables.error());
    backend::prepare_for_database(*tables);  // as the import job: line types, transformers
    db::ImportOptions options;
    options.network_name = "SciGrid-DE";
    options.pypsa_file = true;
    if (auto imported = db::import_network_tables_into_file(path, *tables, options); !imported)
      throw std::runtime_error(imported.error());
  }
  ~ImportedScigrid() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
  std::string path;
};

const std::string& scigrid_de() {
  static const ImportedScigrid imported;
  return imported.path;
}

backend::SolveMetadata metadata_of(const std::string& path, std::int64_t network_id) {
  backend::SolveMetadata metadata;
  metadata.db_path = path;
  metadata.network_id = network_id;
  metadata.solver_name = "highs";
  return metadata;
}

// The whole job: reading, building, solving and writing the results (the
// model file apart).
double job_seconds(const backend::SolveReport& report) {
  return report.read_seconds + report.build_seconds + report.solve_seconds + report.write_seconds;
}

// One solve; none after marking the benchmark failed.
std::optional<backend::SolveReport> solve_once(benchmark::State& state, const backend::SolveMetadata& metadata) {
  QuietContext context;
  auto solved = backend::solve_network(metadata, context);
  if (!solved) {
    state.SkipWithError(solved.error().c_str());
    return std::nullopt;
  }
  return *solved;
}

void report_counters(benchmark::State& state, const backend::SolveReport& report) {
  const double total = job_seconds(report);
  state.counters["job_s"] = total;
  state.counters["read_s"] = report.read_seconds;
  state.counters["build_s"] = report.build_seconds;
  state.counters["clp_s"] = report.solve_seconds;
  state.counters["write_s"] = report.write_seconds;
  state.counters["overhead_share"] = (total - report.solve_seconds) / total;
  state.counters["columns"] = report.columns;
  state.counters["rows"] = report.rows;
  state.counters["nonzeros"] = static_cast<double>(report.nonzeros);
  state.counters["objective"] = report.objective;
  state.counters["iterations"] = report.iterations;
}

void solve(benchmark::State& state, const backend::SolveMetadata& metadata) {
  backend::SolveReport report;
  for (auto _ : state) {
    auto solved = solve_once(state, metadata);
    if (!solved) return;
    report = *solved;
  }
  report_counters(state, report);
}

// The horizon in days from 2024-01-01: 7 is the week, 365 the year (8,760
// hourly periods, as in large_network.h); 14 and 28 show how the time grows.
void BM_Solve(benchmark::State& state) {
  const auto days = static_cast<int>(state.range(0));
  const auto end = db::format_db_time(*db::parse_db_time("2024-01-01 00:00:00") + std::chrono::days(days));
  const bench::LargeNetwork& net = network(end, fmt::format("{}-day", days).c_str());
  solve(state, metadata_of(net.path, net.network_id));
}
BENCHMARK(BM_Solve)->Arg(7)->Arg(14)->Arg(28)->Arg(365)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// ---- against the clp program ----

struct ClpRun {
  double seconds = 0.0;
  bool finished = false;
  std::optional<double> objective;
};

// `clp MODEL MODE`, stopped after `limit`; its objective from the line
// "Optimal objective X - N iterations time T".
ClpRun run_clp(const std::string& model, const char* mode, std::chrono::milliseconds limit) {
  platform::ChildOptions options;
  options.argv = {"clp", model, mode};
  options.search_path = true;
  options.stdout_pipe = options.stderr_pipe = true;
  ClpRun run;
  const auto started = std::chrono::steady_clock::now();
  auto child = platform::ChildProcess::spawn(options);
  if (!child) throw std::runtime_error("clp: " + child.error() + " (install Debian's coinor-clp)");
  std::string last_optimal;
  std::thread reader([&] {
    platform::read_output_lines(*child, [&](platform::ChildOutput line) {
      if (line.text.starts_with("Optimal objective ")) last_optimal = line.text;
    });
  });
  auto status = child->wait(limit);
  if (!status) child->terminate(std::chrono::seconds(1));
  reader.join();
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.finished = status.has_value() && status->code == 0;
  if (!last_optimal.empty()) run.objective = std::strtod(last_optimal.c_str() + 18, nullptr);
  return run;
}

// PyPSA's own optimum of scigrid-de with an unmet-load companion at each bus.
constexpr double kScigridObjective = 6'684'817.3;

// Model 0: scigrid-de; model 1: the week of the generated network.
void BM_SolveAgainstClp(benchmark::State& state) {
  const bool is_week = state.range(0) == 1;
  const std::string db_path = is_week ? week().path : scigrid_de();
  backend::SolveMetadata metadata = metadata_of(db_path, is_week ? week().network_id : 1);
  const auto model = std::filesystem::path(db_path).parent_path() / (is_week ? "week.mps" : "scigrid-de.mps");
  metadata.write_model = model.string();
  backend::SolveReport report;
  std::map<std::string, ClpRun> modes;
  for (auto _ : state) {
    auto solved = solve_once(state, metadata);
    if (!solved) return;
    report = *solved;
    double fastest = job_seconds(report);
    for (const char* mode : {"-dualsimplex", "-primalsimplex", "-barrier"}) {
      const auto limit = std::chrono::milliseconds(static_cast<long>(2'000 * fastest) + 1'000);
      const ClpRun& run = modes[mode] = run_clp(model.string(), mode, limit);
      if (run.finished) fastest = std::min(fastest, run.seconds);
    }
  }
  if (!is_week && std::fabs(report.objective - kScigridObjective) > 1e-6 * kScigridObjective) {
    state.SkipWithError(fmt::format("scigrid-de solved to {}, not {}", report.objective, kScigridObjective).c_str());
    return;
  }
  report_counters(state, report);
  const double job = state.counters["job_s"];
  double best = INFINITY;
  std::string line = fmt::format("{}: job {:.2f} s (Clp {:.2f} s)", is_week ? "week" : "scigrid-de", job,
                                 report.solve_seconds);
  for (const auto& [mode, run] : modes) {
    state.counters["clp" + mode.substr(0, mode.find("simplex")) + "_s"] = run.seconds;
    if (run.finished) best = std::min(best, run.seconds);
    line += fmt::format("; clp {} {:.2f} s{} ({:.2f}x)", mode, run.seconds, run.finished ? "" : " (stopped)",
                        job / run.seconds);
    if (run.finished && run.objective &&
        std::fabs(*run.objective - report.objective) > 1e-6 * std::max(1.0, std::fabs(report.objective))) {
      state.SkipWithError(fmt::format("clp {} reached {} where the job reached {}", mode, *run.objective,
                                      report.objective)
                              .c_str());
      return;
    }
  }
  state.counters["best_clp_s"] = best;
  state.counters["job_over_best_clp"] = job / best;
  std::fprintf(stderr, "%s; job / best clp %.2f\n", line.c_str(), job / best);
}
BENCHMARK(BM_SolveAgainstClp)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
}  // namespace vt
