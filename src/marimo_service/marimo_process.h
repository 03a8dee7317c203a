// The running notebook server process. Its standard output and error go to
// the log, line by line, with the launch token masked; its standard input
// carries the token alone and is then closed. Ending it ends its whole
// process group (the notebook kernels too).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"
#include "platform/child_process.h"

namespace vt::marimo_service {

// Where the notebook server's lines and the service's own go in the log.
inline constexpr std::string_view kMarimoLogTarget = "app_lib::marimo_service";

class MarimoProcess {
 public:
  // Starts `argv` in `working_directory` and writes `secret` to its standard
  // input; `secret` never reaches the log.
  static Result<std::unique_ptr<MarimoProcess>> start(const std::vector<std::string>& argv,
                                                      const std::filesystem::path& working_directory,
                                                      const std::string& secret);
  MarimoProcess(const MarimoProcess&) = delete;
  MarimoProcess& operator=(const MarimoProcess&) = delete;
  // Stops the process if it still runs.
  ~MarimoProcess();

  std::uint32_t pid() const { return pid_; }
  // The exit status once the process has ended (it is reaped then); none while it runs.
  std::optional<platform::ExitStatus> exit_status();
  // Terminates the process group and waits for the process to end.
  platform::ExitStatus stop();

 private:
  explicit MarimoProcess(std::shared_ptr<platform::ChildProcess> child)
      : child_(std::move(child)), pid_(static_cast<std::uint32_t>(child_->pid())) {}

  std::mutex mutex_;
  // Shared with the thread that forwards the output, which may outlive this
  // object when something the server started keeps its output open.
  std::shared_ptr<platform::ChildProcess> child_;
  std::uint32_t pid_;
};

// How an exit status reads in a message: "exit code 1" or "signal 9".
std::string describe(const platform::ExitStatus& status);

}  // namespace vt::marimo_service
