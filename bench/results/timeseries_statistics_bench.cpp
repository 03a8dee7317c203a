// The map's usage symbology after a solve: the flow "p0" of 2,000 lines over
// 8,760 hourly periods (17.5 million points) reduced to one figure per line.
// Side by side, through the dispatcher as the page calls them:
//   - Batched: one get_timeseries_statistics call for all lines;
//   - PerComponent: one get_timeseries_attribute call per line, each answering
//     its 8,760 points as JSON for the page to reduce (the per-component road).
// With VOLTARYNE_MAP_BENCH_DIR set, the network file is also copied there as
// usage-2000-lines.db, for the browser measurement (bench/map_browser_bench.mjs).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "support/command_call.h"
#include "support/large_network.h"

namespace vt {
using namespace vt::db;
namespace {

const bench::LargeNetwork& flow_network() {
  static bench::LargeNetwork net;
  static const bool built = [] {
    bench::LargeNetworkSpec spec;
    spec.buses = 500;
    spec.generators = 0;
    spec.loads = 0;
    spec.storage_units = 0;
    spec.lines = 2000;
    spec.static_attributes = 0;
    spec.timeseries_share = 0.0;
    spec.spread = true;
    bench::build_large_network(net, spec);
    auto db = bench::detail::checked(open_network_database(net.path), "open");
    auto tx = sqlite::Transaction::begin(db);
    if (!tx) throw std::runtime_error(tx.error().message);
    for (std::size_t i = 0; i < net.line_ids.size(); ++i) {
      auto points = bench::detail::sample_series(net.periods, static_cast<std::int64_t>(i));
      // Flows in both directions, some lines running hot.
      for (auto& p : points) p.value = (p.value - 55.0) * static_cast<double>(1 + i % 4);
      bench::detail::checked(store_timeseries_attribute(db, net.line_ids[i], "p0", points, std::nullopt), "p0");
      bench::detail::checked(set_static_attribute(db, net.line_ids[i], "s_nom", StaticValue::Float(100.0), std::nullopt),
                             "s_nom");
    }
    if (auto r = tx->commit(); !r) throw std::runtime_error(r.error().message);
    if (const char* dir = std::getenv("VOLTARYNE_MAP_BENCH_DIR")) {
      std::filesystem::create_directories(dir);
      std::filesystem::copy_file(net.path, std::filesystem::path(dir) / "usage-2000-lines.db",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::fprintf(stderr, "flow network: %zu lines over %zu periods\n", net.line_ids.size(), net.periods);
    return true;
  }();
  (void)built;
  return net;
}

void BM_LineUsage_Batched(benchmark::State& state) {
  const auto& net = flow_network();
  bench::run_command(state, "get_timeseries_statistics",
                     fmt::format(R"({{"dbPath":{},"networkId":{},"componentType":"LINE","attributeName":"p0"}})",
                                 json::to_json(net.path), net.network_id));
  state.counters["lines"] = static_cast<double>(net.line_ids.size());
}
BENCHMARK(BM_LineUsage_Batched)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LineUsage_PerComponent(benchmark::State& state) {
  const auto& net = flow_network();
  bench::CommandCaller caller;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (auto id : net.line_ids)
      bytes += caller.call("get_timeseries_attribute",
                           fmt::format(R"({{"dbPath":{},"componentId":{},"attributeName":"p0","scenarioId":null}})",
                                       json::to_json(net.path), id));
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  state.counters["lines"] = static_cast<double>(net.line_ids.size());
}
BENCHMARK(BM_LineUsage_PerComponent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// 20,000 map features for the browser measurement: 4,000 buses, 8,000
// generators, 5,000 loads and 3,000 lines, placed as on a map (buses on a
// grid, the others beside their buses). Built only when
// VOLTARYNE_MAP_BENCH_DIR asks for it.
void BM_MapFeatures_Build(benchmark::State& state) {
  const char* dir = std::getenv("VOLTARYNE_MAP_BENCH_DIR");
  if (!dir) {
    state.SkipWithError("set VOLTARYNE_MAP_BENCH_DIR to build the 20,000-feature network");
    return;
  }
  for (auto _ : state) {
    bench::LargeNetwork net;
    bench::LargeNetworkSpec spec;
    spec.buses = 4000;
    spec.generators = 8000;
    spec.loads = 5000;
    spec.lines = 3000;
    spec.storage_units = 0;
    spec.static_attributes = 0;
    spec.timeseries_share = 0.0;
    spec.end_time = "2024-01-02 00:00:00";
    spec.spread = true;
    bench::build_large_network(net, spec);
    std::filesystem::copy_file(net.path, std::filesystem::path(dir) / "features-20000.db",
                               std::filesystem::copy_options::overwrite_existing);
  }
}
BENCHMARK(BM_MapFeatures_Build)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vt
