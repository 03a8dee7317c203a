// The solve job on the generated 1,000-component network (support/
// solvable_network.h) over one week and over one year of hourly periods,
// and on PyPSA's "scigrid-de" example (the German transmission grid: 585
// buses, 852 lines and 96 transformers, 1,423 generators, 38 storage units
// over 24 hours; tests/fixtures/pypsa/scigrid-de, imported as the import job
// does): the time to read the network and build the model, Clp's own time,
// and the time to write the results, as the job spends them.
//
// BM_SolveAgainstClp sets the whole job, run by the backend program as the
// application queues it and timed from submission to completion, beside the
// `clp` program (Debian's coinor-clp) on the very same model: a first job
// writes its model out (write_model) and `clp` solves that file with
// -barrier, -dualsimplex and -primalsimplex, each as a process of its own,
// timed from start to end (reading the file included, as the job's time
// includes reading the database and writing the results), alternated with
// the job five times. A mode still running after twice the fastest time of
// its round (the job's included) is stopped: it cannot be the best. The
// goal: the job within 1.3 times the best mode at the median, scigrid-de at
// its known optimum (6,684,817.3).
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
#include <fmt/ranges.h>

#include "backend/solve/solve_job.h"
#include "backend/transfer/csv_folder.h"
#include "backend/transfer/pypsa_layout.h"
#include "db_utils/network_import.h"
#include "db_utils/time_text.h"
#include "platform/child_process.h"
#include "support/backend_jobs.h"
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

// The job's timings from its closing message ("...; read 0.10 s, built
// 0.03 s, solved 1.62 s, written 0.19 s...") and its objective.
struct JobTimes {
  double objective = 0, read = 0, build = 0, solve = 0, write = 0;
};
JobTimes times_of(const std::string& message) {
  JobTimes t;
  std::sscanf(message.c_str(), "Solved with clp (asked for highs): objective %lf; read %lf s, built %lf s, solved %lf s, written %lf s",
              &t.objective, &t.read, &t.build, &t.solve, &t.write);
  return t;
}

// Model 0: scigrid-de; model 1: the week of the generated network. The job
// runs in the backend program as the application queues it, timed from
// submission to completion; a first job writes the model for `clp` (that
// job is not timed), then the timed jobs and the three modes alternate.
void BM_SolveAgainstClp(benchmark::State& state) {
  const bool is_week = state.range(0) == 1;
  const std::string db_path = is_week ? week().path : scigrid_de();
  const std::int64_t network_id = is_week ? week().network_id : 1;
  const auto model = std::filesystem::path(db_path).parent_path() / (is_week ? "week.mps" : "scigrid-de.mps");
  bench::Backend backend;
  json::Json metadata = {{"db_path", db_path}, {"network_id", network_id}, {"network_name", "bench"},
                         {"solver_name", "highs"}};
  json::Json writing = metadata;
  writing["write_model"] = model.string();
  backend.run("solve", "Solve Network: bench", writing);
  const int rounds = is_week ? 1 : 5;
  std::vector<double> jobs;
  std::map<std::string, std::vector<double>> modes;  // seconds of the runs that finished
  std::map<std::string, int> stopped;
  JobTimes times;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      const bench::FinishedJob job = backend.run("solve", "Solve Network: bench", metadata);
      times = times_of(job.message);
      jobs.push_back(job.seconds);
      double fastest = job.seconds;
      for (const char* mode : {"-barrier", "-dualsimplex", "-primalsimplex"}) {
        const auto limit = std::chrono::milliseconds(static_cast<long>(2'000 * fastest) + 1'000);
        const ClpRun run = run_clp(model.string(), mode, limit);
        if (!run.finished) {
          ++stopped[mode];
          continue;
        }
        if (run.objective &&
            std::fabs(*run.objective - times.objective) > 1e-6 * std::max(1.0, std::fabs(times.objective))) {
          state.SkipWithError(fmt::format("clp {} reached {} where the job reached {}", mode, *run.objective,
                                          times.objective).c_str());
          return;
        }
        modes[mode].push_back(run.seconds);
        fastest = std::min(fastest, run.seconds);
      }
    }
  }
  if (!is_week && std::fabs(times.objective - kScigridObjective) > 1e-6 * kScigridObjective) {
    state.SkipWithError(fmt::format("scigrid-de solved to {}, not {}", times.objective, kScigridObjective).c_str());
    return;
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  const double job = median(jobs);
  double best = INFINITY, best_min = INFINITY;
  std::string line = fmt::format("{}: job {} s (median {:.2f}; the last: read {:.2f}, built {:.2f}, Clp {:.2f}, "
                                 "written {:.2f})",
                                 is_week ? "week" : "scigrid-de", fmt::format("{:.2f}", fmt::join(jobs, " ")), job,
                                 times.read, times.build, times.solve, times.write);
  for (const auto& [mode, runs] : modes) {
    // A mode stopped in some rounds counts only where it finished.
    const double m = median(runs);
    state.counters["clp" + mode.substr(0, mode.find("simplex")) + "_s"] = m;
    best = std::min(best, m);
    best_min = std::min(best_min, *std::min_element(runs.begin(), runs.end()));
    line += fmt::format("; clp {} {} s (median {:.2f})", mode, fmt::format("{:.2f}", fmt::join(runs, " ")), m);
  }
  for (const auto& [mode, count] : stopped) line += fmt::format("; clp {} stopped {} times", mode, count);
  state.counters["job_s"] = job;
  state.counters["job_min_s"] = *std::min_element(jobs.begin(), jobs.end());
  state.counters["read_s"] = times.read;
  state.counters["build_s"] = times.build;
  state.counters["clp_s"] = times.solve;
  state.counters["write_s"] = times.write;
  state.counters["objective"] = times.objective;
  state.counters["best_clp_s"] = best;
  state.counters["job_over_best_clp"] = job / best;
  std::fprintf(stderr, "%s; job / best clp at the median %.2f, at the minimum %.2f\n", line.c_str(), job / best,
               *std::min_element(jobs.begin(), jobs.end()) / best_min);
}
BENCHMARK(BM_SolveAgainstClp)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace vt
