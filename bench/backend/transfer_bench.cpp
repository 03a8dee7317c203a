// The data-transfer jobs on the generated network of 1,000 components over a
// year of hourly periods (bench/support/large_network.h), with input
// timeseries on half of the generators (p_max_pu) and half of the loads
// (p_set): export to and import from each format, as the backend runs them.
//
//   build/bin/voltaryne_bench --benchmark_filter=Transfer
#include <benchmark/benchmark.h>

#include <cmath>

#include "backend/jobs/job_kinds.h"
#include "backend/transfer/transfer_jobs.h"
#include "foundation/json/json.h"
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

// The large network with input timeseries added, built once.
const TransferNetwork& transfer_network() {
  static TransferNetwork* t = [] {
    auto* out = new TransferNetwork;
    bench::build_large_network(out->net);
    auto db = db::open_network_database(out->net.path);
    if (!db) throw std::runtime_error("open");
    auto tx = sqlite::Transaction::begin(*db);
    auto add = [&](const std::vector<std::int64_t>& ids, const char* attribute) {
      for (std::size_t i = 0; i < ids.size(); i += 2) {
        std::vector<TimeseriesPoint> points(out->net.periods);
        for (std::size_t p = 0; p < points.size(); ++p)
          points[p] = {0, 0.5 + 0.4 * std::sin(static_cast<double>(p * (i + 3)) / 97.0), static_cast<std::int32_t>(p)};
        if (!db::store_timeseries_attribute(*db, ids[i], attribute, points, std::nullopt))
          throw std::runtime_error("store_timeseries_attribute");
        ++out->input_series;
      }
    };
    add(out->net.generator_ids, "p_max_pu");
    add(out->net.load_ids, "p_set");
    if (!tx || !tx->commit()) throw std::runtime_error("commit");
    return out;
  }();
  return *t;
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

void BM_TransferImport(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  export_once(f);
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

BENCHMARK(BM_TransferExport)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TransferImport)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vt::backend
