// The network model commands as the page calls them: through the command
// table and dispatcher, arguments as JSON, answer awaited, on the large
// network of support/large_network.h (1,000 components over 8,760 hourly
// periods, 20 static values each, a timeseries on a quarter of them).
#include <benchmark/benchmark.h>

#include <future>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "lib/application.h"
#include "lib/json/text_reader.h"
#include "support/large_network.h"

namespace vt {
namespace {

class NoEvents : public EventSink {
 public:
  Result<void> emit(std::string_view, std::string) override { return {}; }
};

class Dispatch {
 public:
  Dispatch() : tasks_(2), app_(make_app_context(std::make_shared<NoEvents>(), tasks_)), table_(build_command_table()) {}

  // Parses the arguments and invokes the command, as `voltaryne invoke`
  // does, and waits for the answer; answers its JSON length.
  std::size_t call(const std::string& command, const std::string& args_json) {
    Payload payload;
    payload.value = json::parse_json(args_json).value();
    std::promise<Answer> answered;
    auto answer = answered.get_future();
    route_invocation(table_, Invocation{command, std::move(payload), app_,
                                        [&answered](Answer a) { answered.set_value(std::move(a)); }});
    Answer a = answer.get();
    if (!a.ok) throw std::runtime_error(command + ": " + a.json);
    return a.json.size();
  }

 private:
  TaskPool tasks_;
  AppHandle app_;
  CommandTable table_;
};

void run(benchmark::State& state, const std::string& command, const std::string& args) {
  Dispatch dispatch;
  std::size_t bytes = 0;
  try {
    for (auto _ : state) bytes = dispatch.call(command, args);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_ListComponentsWithAttributes(benchmark::State& state) {
  const auto& net = bench::large_network();
  run(state, "list_components_with_attributes",
      fmt::format(R"({{"request":{{"db_path":{},"network_id":1}}}})", json::to_json(net.path)));
}
BENCHMARK(BM_ListComponentsWithAttributes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GeneratorsWithAttributesInAScenario(benchmark::State& state) {
  const auto& net = bench::large_network();
  run(state, "get_components_with_attributes_scenario_aware",
      fmt::format(R"({{"dbPath":{},"networkId":1,"componentType":"GENERATOR",)"
                          R"("attributes":["p_nom","marginal_cost","capital_cost","p_max_pu","efficiency"],"scenarioId":{}}})",
                          json::to_json(net.path), net.high_scenario_id));
}
BENCHMARK(BM_GeneratorsWithAttributesInAScenario)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StoreTimeseries(benchmark::State& state) {
  const auto& net = bench::large_network();
  json::Json points = json::Json::array();
  for (const auto& p : bench::detail::sample_series(net.periods, 7))
    points.push_back({{"timestamp", 0}, {"value", p.value}, {"period_index", p.period_index}});
  const json::Json args = {{"dbPath", net.path},
                           {"componentId", net.generator_ids.back()},
                           {"attributeName", "p_max_pu"},
                           {"timeseries", points}};
  run(state, "set_timeseries_attribute", args.dump());
  state.counters["points"] = static_cast<double>(net.periods);
}
BENCHMARK(BM_StoreTimeseries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadTimeseries(benchmark::State& state) {
  const auto& net = bench::large_network();
  run(state, "get_timeseries_attribute",
      fmt::format(R"({{"dbPath":{},"componentId":{},"attributeName":"p"}})", json::to_json(net.path),
                          net.generator_ids.front()));
  state.counters["points"] = static_cast<double>(net.periods);
}
BENCHMARK(BM_LoadTimeseries)->Unit(benchmark::kMillisecond)->UseRealTime();

// The data layer's share of the two timeseries commands: no argument parsing,
// no answer writing.
void BM_StoreTimeseriesDataLayer(benchmark::State& state) {
  const auto& net = bench::large_network();
  const auto points = bench::detail::sample_series(net.periods, 7);
  for (auto _ : state) {
    auto db = open_network_database(net.path);
    if (!db || !store_timeseries_attribute(*db, net.generator_ids.back(), "p_max_pu", points, std::nullopt)) {
      state.SkipWithError("store failed");
      break;
    }
  }
}
BENCHMARK(BM_StoreTimeseriesDataLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadTimeseriesDataLayer(benchmark::State& state) {
  const auto& net = bench::large_network();
  for (auto _ : state) {
    auto db = open_network_database(net.path);
    if (!db || !load_timeseries_attribute(*db, net.generator_ids.front(), "p", std::nullopt)) {
      state.SkipWithError("load failed");
      break;
    }
  }
}
BENCHMARK(BM_LoadTimeseriesDataLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vt
