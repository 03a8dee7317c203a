// create_network_database as the page calls it: through the command table and
// dispatcher, arguments as JSON, answer awaited. One day versus one year of
// hourly periods, default carriers included.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "lib/application.h"
#include "foundation/json/json.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "voltaryne-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The command prints a progress line to standard output; keep it out of the
// benchmark's table while the loop runs.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

void BM_CreateNetworkDatabase(benchmark::State& state) {
  const int days = static_cast<int>(state.range(0));
  ScratchFolder folder;
  TaskPool tasks(1);
  AppHandle app(make_app_context(nullptr, tasks));
  const CommandTable table = build_command_table();
  const std::string end = days == 1 ? "2024-01-02 00:00:00" : "2024-12-31 00:00:00";  // 24 or 8760 hours
  const std::string args = fmt::format(
      R"({{"filePath": "{}", "networkConfig": {{"name": "Bench", "description": "", "timeResolutionMinutes": 60,
      "startDateTime": "2024-01-01 00:00:00", "endDateTime": "{}", "initializeWithDefaultCarriers": true}}}})",
      (folder.path() / "bench.db").string(), end);
  Payload payload;
  payload = Payload::of(json::Json::parse(args));

  QuietStdout quiet;
  for (auto _ : state) {
    std::promise<Answer> answered;
    auto answer = answered.get_future();
    route_invocation(table, Invocation{"create_network_database", payload, app,
                                       [&answered](Answer a) { answered.set_value(std::move(a)); }});
    Answer a = answer.get();
    if (!a.ok) {
      state.SkipWithError(a.json.c_str());
      break;
    }
  }
  state.counters["periods"] = days == 1 ? 24 : 8760;
}
BENCHMARK(BM_CreateNetworkDatabase)->Arg(1)->Arg(365)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vt
