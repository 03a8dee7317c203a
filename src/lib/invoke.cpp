#include "lib/invoke.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "foundation/json/writer.h"
#include "foundation/log.h"
#include "lib/application.h"
#include "lib/lifecycle.h"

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

constexpr const char* kUsage =
    "usage: voltaryne invoke NAME [ARGS_JSON]\n       voltaryne invoke --session\n       voltaryne invoke --describe\n";

int usage(const char* message) {
  std::fprintf(stderr, "voltaryne invoke: %s\n%s", message, kUsage);
  return 2;
}

// The application as `invoke` runs it: events and log records on standard
// error, and standard output kept for the answers alone.
class InvokeApp {
 public:
  // Commands print progress lines to standard output; here those belong on
  // standard error. The answers go to the original standard output, through
  // a descriptor that no child process inherits.
  bool open() {
    std::fflush(stdout);
    answer_fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (answer_fd_ < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return false;
    log::add_stderr_sink();
    app_ = AppHandle(make_app_context(std::make_shared<StderrEventSink>(), tasks_));
    table_ = build_command_table();
    return true;
  }

  Answer call(std::string name, Payload payload) {
    std::promise<Answer> answered;
    auto answer = answered.get_future();
    route_invocation(table_, Invocation{std::move(name), std::move(payload), app_,
                                        [&answered](Answer a) { answered.set_value(std::move(a)); }});
    return answer.get();
  }

  // The answer is written from where it lies, not copied: it may be
  // hundreds of MiB (a map layer).
  void write_answer_line(std::string_view line) {
    std::fflush(stdout);
    std::fflush(stderr);
    for (std::string_view part : {line, std::string_view("\n")}) {
      while (!part.empty()) {
        const ssize_t n = write(answer_fd_, part.data(), part.size());
        if (n <= 0) return;
        part.remove_prefix(static_cast<std::size_t>(n));
      }
    }
  }

  const AppHandle& app() const { return app_; }

 private:
  int answer_fd_ = -1;
  TaskPool tasks_;
  AppHandle app_;
  CommandTable table_;
};

// Long arrays among the arguments are read straight from their text.
Result<Payload> parse_arguments(std::string_view text) {
  auto parsed = json::parse_json(text, json::DeferOptions{.array_depth = 2});
  if (!parsed) return fail("ARGS_JSON is not valid JSON: " + parsed.error().to_string());
  return Payload::of(std::move(*parsed));
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Wrapped where it lies (the JSON writer leaves room after a long text).
std::string session_answer(Answer answer) {
  std::string line = std::move(answer.json);
  line.insert(0, answer.ok ? R"({"ok":true,"answer":)" : R"({"ok":false,"error":)");
  line.push_back('}');
  return line;
}

int run_session() {
  InvokeApp invoke;
  if (!invoke.open()) return usage("cannot redirect standard output");
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string_view text = trim(line);
    if (text.empty()) continue;
    const auto blank = text.find_first_of(" \t");
    std::string name(text.substr(0, blank));
    std::string_view args = blank == std::string_view::npos ? std::string_view{} : trim(text.substr(blank));
    Payload payload;
    if (!args.empty()) {
      auto parsed = parse_arguments(args);
      if (!parsed) {
        invoke.write_answer_line("{\"ok\":false,\"error\":" + json::to_json(parsed.error()) + ",\"usage\":true}");
        continue;
      }
      payload = std::move(*parsed);
    }
    invoke.write_answer_line(session_answer(invoke.call(std::move(name), std::move(payload))));
  }
  // End of input closes the session as a window close does.
  stop_services_on_close(invoke.app());
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace

// Every registered command, its argument keys and types, its answer's type
// and the records they name, as one JSON document. Nothing is started.
int run_describe() {
  std::string text = build_command_table().describe();
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return 0;
}

int run_invoke(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[2]) == "--session") return run_session();
  if (argc == 3 && std::string_view(argv[2]) == "--describe") return run_describe();
  if (argc < 3 || argc > 4) return usage("expected a command name and at most one JSON argument");
  Payload payload;
  if (argc == 4) {
    auto parsed = parse_arguments(argv[3]);
    if (!parsed) return usage(parsed.error().c_str());
    payload = std::move(*parsed);
  }
  InvokeApp invoke;
  if (!invoke.open()) return usage("cannot redirect standard output");
  Answer answer = invoke.call(argv[2], std::move(payload));
  invoke.write_answer_line(answer.json);
  // Background work a command started (a child's output reader, say) must not
  // hold the answer up: the call is over once it is printed.
  std::_Exit(answer.ok ? 0 : 1);
}

}  // namespace vt
