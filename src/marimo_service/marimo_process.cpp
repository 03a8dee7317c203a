#include "marimo_service/marimo_process.h"

#include <thread>

#include "foundation/log.h"

namespace vt::marimo_service {

namespace {

// The line as it may be logged: without its line ending, the secret masked.
std::string loggable(std::string line, const std::string& secret) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!secret.empty())
    for (auto at = line.find(secret); at != std::string::npos; at = line.find(secret, at)) line.replace(at, secret.size(), "…");
  return line;
}

}  // namespace

Result<std::unique_ptr<MarimoProcess>> MarimoProcess::start(const std::vector<std::string>& argv,
                                                            const std::filesystem::path& working_directory,
                                                            const std::string& secret) {
  platform::ChildOptions options;
  options.argv = argv;
  options.working_directory = working_directory;
  options.stdin_pipe = true;
  options.stdout_pipe = true;
  options.stderr_pipe = true;
  auto child = std::make_shared<platform::ChildProcess>(TRY(platform::ChildProcess::spawn(options)));
  // Far shorter than a pipe holds: the write never waits for the reader.
  // A server that ended at once leaves it unread, and its end is reported.
  (void)child->write_stdin(secret);
  child->close_stdin();
  std::thread([child, secret] {
    platform::read_output_lines(*child, [&](platform::ChildOutput output) {
      std::string line = loggable(std::move(output.text), secret);
      if (output.kind == platform::ChildOutput::Kind::Stdout)
        log::info(kMarimoLogTarget, "{}", line);
      else
        log::warn(kMarimoLogTarget, "{}", line);
    });
  }).detach();
  return std::unique_ptr<MarimoProcess>(new MarimoProcess(std::move(child)));
}

MarimoProcess::~MarimoProcess() { stop(); }

std::optional<platform::ExitStatus> MarimoProcess::exit_status() {
  std::lock_guard lock(mutex_);
  return child_->try_wait();
}

platform::ExitStatus MarimoProcess::stop() {
  std::lock_guard lock(mutex_);
  return child_->terminate();
}

std::string describe(const platform::ExitStatus& status) {
  if (status.code) return "exit code " + std::to_string(*status.code);
  if (status.signal) return "signal " + std::to_string(*status.signal);
  return "an unknown status";
}

}  // namespace vt::marimo_service
