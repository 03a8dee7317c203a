// The dispatch chart data as the page asks for it, through the dispatcher, on
// a solved large network: 1,000 components over 8,760 hourly periods with "p"
// stored on every generator, load and storage unit (650 series, 5.7 million
// points), as a solve leaves them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "db_utils/carrier_dispatch.h"
#include "support/command_call.h"
#include "support/large_network.h"

namespace vt {
using namespace vt::db;
namespace {

const bench::LargeNetwork& solved_network() {
  static bench::LargeNetwork net;
  static const bool built = [] {
    bench::LargeNetworkSpec spec;
    spec.timeseries_share = 1.0;
    spec.storage_timeseries_share = 1.0;
    bench::build_large_network(net, spec);
    std::fprintf(stderr, "solved network: %zu periods, %zu series of p, built in %.1f s\n", net.periods,
                 net.timeseries, net.build_seconds);
    return true;
  }();
  (void)built;
  return net;
}

void BM_CarrierDispatchAllPeriods(benchmark::State& state) {
  const auto& net = solved_network();
  bench::run_command(state, "get_carrier_dispatch_data_all_periods",
                     fmt::format(R"({{"dbPath":{},"networkId":{}}})", json::to_json(net.path), net.network_id));
  state.counters["points"] = static_cast<double>(net.periods * net.timeseries);
}
BENCHMARK(BM_CarrierDispatchAllPeriods)->Unit(benchmark::kMillisecond)->UseRealTime();

// The data layer's share: reading and summing, no answer written.
void BM_CarrierDispatchAllPeriodsDataLayer(benchmark::State& state) {
  const auto& net = solved_network();
  for (auto _ : state) {
    auto db = db::open_network_database(net.path);
    if (!db || !db::carrier_dispatch_all_periods(*db, net.network_id, std::nullopt)) {
      state.SkipWithError("dispatch read failed");
      break;
    }
  }
}
BENCHMARK(BM_CarrierDispatchAllPeriodsDataLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vt

