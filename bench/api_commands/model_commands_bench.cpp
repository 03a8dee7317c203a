// The network model commands as the page calls them: through the command
// table and dispatcher, arguments as JSON, answer awaited, on the large
// network of support/large_network.h (1,000 components over 8,760 hourly
// periods, 20 static values each, a timeseries on a quarter of them).
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "support/command_call.h"
#include "support/large_network.h"

namespace vt {
using namespace vt::db;
namespace {

void BM_ListComponentsWithAttributes(benchmark::State& state) {
  const auto& net = bench::large_network();
  // This command takes its arguments wrapped in a "request" object with snake_case keys, unlike
  // the other three here, which take camelCase keys at the top level. The path goes in without
  // quotes of its own because to_json supplies them, escapes included.
  bench::run_command(state, "list_components_with_attributes",
      fmt::format(R"({{"request":{{"db_path":{},"network_id":1}}}})", json::to_json(net.path)));
}
// Wall-clock time decides the iteration count and the reported figure; by default the library
// would go by the CPU time of the benchmark's thread, which leaves out time spent waiting for an
// answer.
BENCHMARK(BM_ListComponentsWithAttributes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GeneratorsWithAttributesInAScenario(benchmark::State& state) {
  const auto& net = bench::large_network();
  bench::run_command(state, "get_components_with_attributes_scenario_aware",
      fmt::format(R"({{"dbPath":{},"networkId":1,"componentType":"GENERATOR",)"
                          R"("attributes":["p_nom","marginal_cost","capital_cost","p_max_pu","efficiency"],"scenarioId":{}}})",
                          json::to_json(net.path), net.high_scenario_id));
}
BENCHMARK(BM_GeneratorsWithAttributesInAScenario)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StoreTimeseries(benchmark::State& state) {
  const auto& net = bench::large_network();
  json::Json points = json::Json::array();
  // Each point is placed by its period_index alone; the timestamp is 0 throughout.
  for (const auto& p : bench::detail::sample_series(net.periods, 7))
    points.push_back({{"timestamp", 0}, {"value", p.value}, {"period_index", p.period_index}});
  // The arguments are built and dumped to text once, before run_command is entered, so every call
  // stores the same values on the same generator.
  const json::Json args = {{"dbPath", net.path},
                           {"componentId", net.generator_ids.back()},
                           {"attributeName", "p_max_pu"},
                           {"timeseries", points}};
  bench::run_command(state, "set_timeseries_attribute", args.dump());
  state.counters["points"] = static_cast<double>(net.periods);
}
BENCHMARK(BM_StoreTimeseries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadTimeseries(benchmark::State& state) {
  const auto& net = bench::large_network();
  // Reads "p" of the first generator, while the store benchmarks write "p_max_pu" of the last, so
  // their writes do not touch the series loaded here.
  bench::run_command(state, "get_timeseries_attribute",
      fmt::format(R"({{"dbPath":{},"componentId":{},"attributeName":"p"}})", json::to_json(net.path),
                          net.generator_ids.front()));
  state.counters["points"] = static_cast<double>(net.periods);
}
BENCHMARK(BM_LoadTimeseries)->Unit(benchmark::kMillisecond)->UseRealTime();

// The data layer's share of the two timeseries commands: no argument parsing,
// no answer writing.
void BM_StoreTimeseriesDataLayer(benchmark::State& state) {
  const auto& net = bench::large_network();
  // The same series as in BM_StoreTimeseries, so the difference between the two timings is not due
  // to the data.
  const auto points = bench::detail::sample_series(net.periods, 7);
  for (auto _ : state) {
    // Opened inside the loop, so each iteration's time includes opening the database and releasing
    // it again.
    auto db = db::open_network_database(net.path);
    if (!db || !db::store_timeseries_attribute(*db, net.generator_ids.back(), "p_max_pu", points, std::nullopt)) {
      // SkipWithError only marks the run as failed; without the break the loop would go on through
      // its remaining iterations.
      state.SkipWithError("store failed");
      break;
    }
  }
}
BENCHMARK(BM_StoreTimeseriesDataLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadTimeseriesDataLayer(benchmark::State& state) {
  const auto& net = bench::large_network();
  for (auto _ : state) {
    auto db = db::open_network_database(net.path);
    // A failed open short-circuits before *db is dereferenced. The loaded series is a temporary,
    // so freeing it is timed too.
    if (!db || !db::load_timeseries_attribute(*db, net.generator_ids.front(), "p", std::nullopt)) {
      state.SkipWithError("load failed");
      break;
    }
  }
}
BENCHMARK(BM_LoadTimeseriesDataLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vt
