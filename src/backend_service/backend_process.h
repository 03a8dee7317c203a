// One launched backend child and the forwarding of its output and exit.
//
// Two threads watch the child for as long as it lives: one reads its
// standard output and standard error line by line, the other waits for its
// exit. Each line is copied to the application's own standard output
// ("Backend stdout: ...") or standard error ("Backend stderr: ...") and sent
// to the page as "backend-log" or "backend-error"; the exit is written as
// "Backend terminated with code: ..." and sent as "backend-terminated", and
// marks the service not running when this child belongs to the latest
// start. Nothing of the child reaches the page after its exit, or after a
// stop has aborted the forwarding.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "backend_service/backend_service.h"
#include "foundation/json/record.h"
#include "foundation/json/writer.h"
#include "platform/child_process.h"

namespace vt::backend_service {

// The payload of "backend-terminated".
struct BackendExit {
  std::optional<std::int32_t> code;
  std::optional<std::int32_t> signal;
};
VT_RECORD(BackendExit, code, signal)

class BackendProcess : public std::enable_shared_from_this<BackendProcess> {
 public:
  // Takes the child and starts its two watching threads. `on_exit` runs once
  // the exit has been forwarded (not after an abort).
  // The events go to the application's event sink (not through its handle,
  // which owns the service that owns this process).
  static std::shared_ptr<BackendProcess> watch(platform::ChildProcess child, std::uint64_t generation,
                                               std::shared_ptr<BackendService::Shared> shared,
                                               std::shared_ptr<EventSink> events, std::function<void()> on_exit);

  pid_t pid() const { return pid_; }
  std::uint64_t generation() const { return generation_; }
  bool ended() const;
  std::optional<platform::ExitStatus> exit_status() const;
  // Waits at most `timeout` for the child to end; true when it has.
  bool wait_ended(std::chrono::milliseconds timeout) const;

  // From now on nothing of this child reaches the page or the status.
  void abort_forwarding();
  // SIGTERM to the child's process group, SIGKILL after `grace`; reaps it.
  void terminate(std::chrono::milliseconds grace);

  BackendProcess(platform::ChildProcess child, std::uint64_t generation,
                 std::shared_ptr<BackendService::Shared> shared, std::shared_ptr<EventSink> events,
                 std::function<void()> on_exit);

 private:
  void read_output();
  void wait_for_exit();
  void forward(const platform::ChildOutput& output);
  void forward_exit(const platform::ExitStatus& status);
  template <class T>
  void emit(std::string_view name, const T& payload) {
    (void)events_->emit(name, json::to_json(payload));  // a failed send changes nothing here
  }

  const pid_t pid_;
  const std::uint64_t generation_;
  const std::shared_ptr<BackendService::Shared> shared_;
  const std::shared_ptr<EventSink> events_;
  const std::function<void()> on_exit_;

  std::mutex child_mutex_;  // signalling and reaping
  platform::ChildProcess child_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::optional<platform::ExitStatus> exit_;
  bool output_done_ = false;

  std::mutex forward_mutex_;  // one line or exit at a time, in order
  bool aborted_ = false;
  bool exit_forwarded_ = false;
};

// "exit code 3", "signal 9": how a child ended, for messages.
std::string describe_exit(const platform::ExitStatus& status);

}  // namespace vt::backend_service
