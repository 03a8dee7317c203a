// Calling a command as the page does, for benchmarks: through the command
// table and dispatcher, arguments parsed from JSON text, answer awaited.
//
//   void BM_Something(benchmark::State& state) {
//     bench::run_command(state, "list_carriers", R"({"dbPath":...,"networkId":1})");
//   }
//
// Header-only, so that any benchmark can include it.
#pragma once

#include <benchmark/benchmark.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "lib/application.h"

namespace vt::bench {

class CommandCaller {
 public:
  CommandCaller()
      : tasks_(2), app_(make_app_context(std::make_shared<NoEvents>(), tasks_)), table_(build_command_table()) {}

  // Parses the arguments and invokes the command, as `voltaryne invoke`
  // does, and waits for the answer; answers its JSON length. An error answer
  // throws.
  std::size_t call(const std::string& command, const std::string& args_json) {
    Payload payload;
    payload = Payload::of(json::parse_json(args_json, json::DeferOptions{.array_depth = 2}).value());
    std::promise<Answer> answered;
    auto answer = answered.get_future();
    route_invocation(table_, Invocation{command, std::move(payload), app_,
                                        [&answered](Answer a) { answered.set_value(std::move(a)); }});
    Answer a = answer.get();
    if (!a.ok) throw std::runtime_error(command + ": " + a.json);
    return a.json.size();
  }

 private:
  class NoEvents : public EventSink {
   public:
    Result<void> emit(std::string_view, std::string) override { return {}; }
  };

  TaskPool tasks_;
  AppHandle app_;
  CommandTable table_;
};

// Times the command over the state's iterations; the answer's size is kept
// as the counter "answer_bytes".
inline void run_command(benchmark::State& state, const std::string& command, const std::string& args) {
  CommandCaller caller;
  std::size_t bytes = 0;
  try {
    for (auto _ : state) bytes = caller.call(command, args);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

}  // namespace vt::bench
