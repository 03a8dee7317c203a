#include "lib/invoke.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>

#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "foundation/log.h"
#include "lib/application.h"

namespace vt {

namespace {

class StderrEventSink : public EventSink {
 public:
  Result<void> emit(std::string_view name, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    std::string line = "event ";
    line.append(name);
    line += ' ';
    line += payload_json;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return {};
  }

 private:
  std::mutex mutex_;
};

int usage(const char* message) {
  std::fprintf(stderr, "voltaryne invoke: %s\nusage: voltaryne invoke NAME [ARGS_JSON]\n", message);
  return 2;
}

}  // namespace

int run_invoke(int argc, char** argv) {
  if (argc < 3 || argc > 4) return usage("expected a command name and at most one JSON argument");
  std::string name = argv[2];
  Payload payload;
  if (argc == 4) {
    // Long arrays among the arguments are read straight from their text.
    auto parsed = json::parse_json(argv[3], json::DeferOptions{.array_depth = 2});
    if (!parsed) return usage(("ARGS_JSON is not valid JSON: " + parsed.error().to_string()).c_str());
    payload = Payload::of(std::move(*parsed));
  }

  // Commands print progress lines to standard output; here those belong on
  // standard error, so that standard output carries the answer alone.
  std::fflush(stdout);
  int answer_fd = dup(STDOUT_FILENO);
  if (answer_fd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return usage("cannot redirect standard output");

  log::add_stderr_sink();
  TaskPool tasks;
  AppHandle app(make_app_context(std::make_shared<StderrEventSink>(), tasks));
  const CommandTable table = build_command_table();

  std::promise<Answer> answered;
  auto answer_future = answered.get_future();
  route_invocation(
      table, Invocation{name, std::move(payload), app, [&answered](Answer a) { answered.set_value(std::move(a)); }});
  Answer answer = answer_future.get();
  std::fflush(stdout);
  std::fflush(stderr);
  std::string line = answer.json + "\n";
  for (std::size_t done = 0; done < line.size();) {
    ssize_t n = write(answer_fd, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Background work a command started (a child's output reader, say) must not
  // hold the answer up: the call is over once it is printed.
  std::_Exit(answer.ok ? 0 : 1);
}

}  // namespace vt
