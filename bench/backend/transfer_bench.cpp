// The data-transfer jobs on the generated network of 1,000 components over a
// year of hourly periods (bench/support/large_network.h), with input
// timeseries on half of the generators (p_max_pu) and half of the loads
// (p_set): export to and import from each format, as the backend runs them.
//
//   build/bin/voltaryne_backend_bench --benchmark_filter=Transfer
//
// BM_TransferPeers measures, in one run, our import and export through the
// backend program as users run it (bench/support/backend_jobs.h) beside the
// peers a user would pick instead on the same file (xarray with netCDF4 for
// NetCDF, pandas for CSV; bench/backend/transfer_peer.py, Debian's
// python3-xarray, python3-netcdf4 and python3-pandas), alternated round by
// round: medians, the ratios ours / peer, and the export's peak memory
// beside the values it writes, as counters; `read_s` is our read alone (for
// NetCDF, the reader program's and the handover of its answer), the rest of
// the import being the database write.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include <fmt/ranges.h>

extern char** environ;

#include "backend/jobs/job_kinds.h"
#include "backend/transfer/csv_folder.h"
#include "backend/transfer/netcdf_file.h"
#include "backend/transfer/transfer_jobs.h"
#include "foundation/json/json.h"
#include "support/backend_jobs.h"
#include "support/large_network.h"

namespace vt::backend {
namespace {

namespace fs = std::filesystem;

class QuietContext : public JobContext {
 public:
  void progress(int, std::string_view) override {}
  bool cancel_requested() const override { return false; }
};

struct TransferNetwork {
  bench::LargeNetwork net;
  std::size_t input_series = 0;
};

// The large network with input timeseries added, built once and removed
// with its folder when the benchmark ends.
const TransferNetwork& transfer_network() {
  static TransferNetwork t;
  static const bool built = [] {
    bench::build_large_network(t.net);
    auto db = db::open_network_database(t.net.path);
    if (!db) throw std::runtime_error("open");
    auto tx = sqlite::Transaction::begin(*db);
    auto add = [&](const std::vector<std::int64_t>& ids, const char* attribute) {
      for (std::size_t i = 0; i < ids.size(); i += 2) {
        std::vector<TimeseriesPoint> points(t.net.periods);
        for (std::size_t p = 0; p < points.size(); ++p)
          points[p] = {0, 0.5 + 0.4 * std::sin(static_cast<double>(p * (i + 3)) / 97.0), static_cast<std::int32_t>(p)};
        if (!db::store_timeseries_attribute(*db, ids[i], attribute, points, std::nullopt))
          throw std::runtime_error("store_timeseries_attribute");
        ++t.input_series;
      }
    };
    add(t.net.generator_ids, "p_max_pu");
    add(t.net.load_ids, "p_set");
    if (!tx || !tx->commit()) throw std::runtime_error("commit");
    return true;
  }();
  (void)built;
  return t;
}

Result<std::string> run(const JobKind& kind, const json::Json& metadata) {
  static const JobKinds kinds = [] {
    JobKinds k;
    register_import_jobs(k);
    register_export_jobs(k);
    register_excel_jobs(k);
    return k;
  }();
  QuietContext context;
  return kinds.find(kind)->run(metadata, context);
}

struct Format {
  const char* name;
  const char* target_key;
  const char* source_key;
  const char* file;
};
const Format kFormats[] = {
    {"netcdf", "output_path", "netcdf_path", "network.nc"},
    {"csv", "output_directory", "csv_directory", "network_csv"},
    {"excel", "output_path", "excel_path", "network.xlsx"},
};

fs::path target_of(const Format& f) { return fs::path(transfer_network().net.folder) / f.file; }

void export_once(const Format& f) {
  auto done = run({"export", f.name}, {{"export_type", f.name}, {"db_path", transfer_network().net.path},
                                       {"network_id", 1}, {f.target_key, target_of(f).string()}});
  if (!done) throw std::runtime_error(done.error());
}

void BM_TransferExport(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  transfer_network();
  for (auto _ : state) export_once(f);
  state.SetLabel(fmt::format("{}: {} components, {} periods, {} input series", f.name, 1000,
                             transfer_network().net.periods, transfer_network().input_series));
}

// Everything written so far reaches the disk before an import is timed: an
// import syncs its own file, and would otherwise wait on the export's
// write-back too.
void settle_disk() { ::sync(); }

void BM_TransferImport(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  export_once(f);
  settle_disk();
  int n = 0;
  for (auto _ : state) {
    const fs::path db = fs::path(transfer_network().net.folder) / fmt::format("imported_{}_{}.db", f.name, n++);
    auto done = run({"import", f.name}, {{"import_type", f.name}, {f.source_key, target_of(f).string()},
                                         {"db_path", db.string()}, {"network_name", "imported"}});
    if (!done) throw std::runtime_error(done.error());
    state.PauseTiming();
    std::error_code ec;
    fs::remove(db, ec);
    state.ResumeTiming();
  }
  state.SetLabel(f.name);
}

// The read alone, into the tables an import writes: for NetCDF through the
// reader program and the handover of its answer.
Result<db::NetworkTables> read_only(const Format& f) {
  return f.name == std::string("csv") ? read_csv_folder(target_of(f)) : read_netcdf_file(target_of(f));
}

void BM_TransferRead(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  export_once(f);
  for (auto _ : state) {
    auto read = read_only(f);
    if (!read) throw std::runtime_error(read.error());
  }
  state.SetLabel(f.name);
}

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// The peer's read and write seconds on `path` (one run of each).
std::pair<double, double> peer_seconds(const char* kind, const fs::path& path) {
  const fs::path folder = transfer_network().net.folder;
  const std::string out = (folder / "peer_out").string(), log = (folder / "peer.json").string();
  const std::string script = std::string(VOLTARYNE_SOURCE_DIR) + "/bench/backend/transfer_peer.py";
  // Debian's Python, which the peers' packages install into.
  std::vector<std::string> args = {"/usr/bin/python3", script, kind, path.string(), out, "1"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(fmt::format("the peer failed on {} (python3-xarray, python3-netcdf4, python3-pandas)",
                                         path.string()));
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  const json::Json report = json::Json::parse(text.str());
  return {report.at("read").get<double>(), report.at("write").get<double>()};
}

// Bytes as megabytes.
std::vector<double> scaled(std::vector<double> bytes) {
  for (double& b : bytes) b /= 1e6;
  return bytes;
}

// The bytes of the timeseries values an export writes (8 per value).
double series_value_bytes() {
  return static_cast<double>(transfer_network().input_series * transfer_network().net.periods * sizeof(double));
}

// Our export and import through the backend program, as the application
// queues them (submission to completion), alternated with the peer's read
// and write of the same file, `kRounds` times; the medians and their ratios.
// The export's peak is the backend's peak resident memory during the job,
// beside the bytes of the values it writes.
constexpr int kRounds = 5;

void BM_TransferPeers(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  const fs::path folder = transfer_network().net.folder;
  bench::Backend backend;
  int n = 0;
  for (auto _ : state) {
    std::vector<double> exports, imports, reads, peer_reads, peer_writes, peaks, growths;
    for (int round = 0; round < kRounds; ++round) {
      std::error_code ec;
      fs::remove_all(target_of(f), ec);
      const bench::FinishedJob exported = backend.run(
          "export", fmt::format("Export: {}", f.name),
          {{"export_type", f.name}, {"db_path", transfer_network().net.path}, {"network_id", 1},
           {f.target_key, target_of(f).string()}});
      exports.push_back(exported.seconds);
      peaks.push_back(static_cast<double>(exported.peak_bytes));
      growths.push_back(static_cast<double>(exported.peak_bytes) - static_cast<double>(exported.start_bytes));
      settle_disk();
      const fs::path db = folder / fmt::format("peer_{}_{}.db", f.name, n++);
      imports.push_back(backend
                            .run("import", fmt::format("Import: {}", f.name),
                                 {{"import_type", f.name}, {f.source_key, target_of(f).string()},
                                  {"db_path", db.string()}, {"network_name", "imported"}})
                            .seconds);
      fs::remove(db, ec);
      // The read alone, in this process (for NetCDF through the reader
      // program and its answer's handover).
      const auto started = std::chrono::steady_clock::now();
      if (auto read = read_only(f); !read) throw std::runtime_error(read.error());
      reads.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
      const auto [peer_read, peer_write] = peer_seconds(f.name, target_of(f));
      peer_reads.push_back(peer_read);
      peer_writes.push_back(peer_write);
    }
    const double our_export = median(exports), our_import = median(imports), our_read = median(reads);
    const double peer_read = median(peer_reads), peer_write = median(peer_writes);
    state.counters["import_s"] = our_import;
    state.counters["read_s"] = our_read;
    state.counters["peer_read_s"] = peer_read;
    state.counters["import_ratio"] = our_import / peer_read;
    state.counters["read_ratio"] = our_read / peer_read;
    state.counters["export_s"] = our_export;
    state.counters["peer_write_s"] = peer_write;
    state.counters["export_ratio"] = our_export / peer_write;
    state.counters["export_peak_MB"] = median(peaks) / 1e6;
    state.counters["values_MB"] = series_value_bytes() / 1e6;
    state.counters["export_growth_MB"] = median(growths) / 1e6;
    state.counters["peak_over_values"] = median(peaks) / series_value_bytes();
    state.counters["growth_over_values"] = median(growths) / series_value_bytes();
    std::fprintf(stderr, "%s: export %s; import %s; peer read %s; peer write %s; export peak MB %s (above its start %s)\n", f.name,
                 fmt::format("{:.3f}", fmt::join(exports, " ")).c_str(), fmt::format("{:.3f}", fmt::join(imports, " ")).c_str(),
                 fmt::format("{:.3f}", fmt::join(peer_reads, " ")).c_str(),
                 fmt::format("{:.3f}", fmt::join(peer_writes, " ")).c_str(),
                 fmt::format("{:.1f}", fmt::join(scaled(peaks), " ")).c_str(), fmt::format("{:.1f}", fmt::join(scaled(growths), " ")).c_str());
  }
  state.SetLabel(fmt::format("{} vs {}, through the backend, medians of {} alternated rounds", f.name,
                             f.name == std::string("csv") ? "pandas" : "xarray + netCDF4", kRounds));
}

BENCHMARK(BM_TransferPeers)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TransferExport)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TransferImport)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TransferRead)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

}  // namespace
}  // namespace vt::backend
