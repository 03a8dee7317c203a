/*
 * Watches one child with two detached threads and passes its output and exit on. The reader
 * forwards lines as they come; the waiter records the exit, gives the reader a moment to finish,
 * then forwards the exit and runs the callback. Three mutexes split the work: one for signalling
 * and reaping, one for the recorded exit and the end of output, one that puts lines and the exit
 * in order. Once the exit is forwarded or forwarding is aborted, later lines are dropped.
 */
#include "backend_service/backend_process.h"

#include <cstdio>
#include <thread>

#include "backend_service/progress_lines.h"
#include "foundation/text/utf8.h"

namespace vt::backend_service {

namespace {
// Output the child wrote before it ended is forwarded before its exit; a
// helper that keeps the pipes open must not hold the exit up for long.
constexpr auto kOutputAfterExit = std::chrono::seconds(1);
}  // namespace

BackendProcess::BackendProcess(platform::ChildProcess child, std::uint64_t generation,
                               std::shared_ptr<BackendService::Shared> shared, std::shared_ptr<EventSink> events,
                               std::function<void()> on_exit)
    : pid_(child.pid()),
      generation_(generation),
      shared_(std::move(shared)),
      events_(std::move(events)),
      on_exit_(std::move(on_exit)),
      child_(std::move(child)) {}

std::shared_ptr<BackendProcess> BackendProcess::watch(platform::ChildProcess child, std::uint64_t generation,
                                                      std::shared_ptr<BackendService::Shared> shared,
                                                      std::shared_ptr<EventSink> events,
                                                      std::function<void()> on_exit) {
  auto process = std::make_shared<BackendProcess>(std::move(child), generation, std::move(shared), std::move(events),
                                                  std::move(on_exit));
  // Each thread keeps the process (and so the child's pipes) alive until it ends.
  std::thread([process] { process->read_output(); }).detach();
  std::thread([process] { process->wait_for_exit(); }).detach();
  return process;
}

bool BackendProcess::ended() const {
  std::lock_guard lock(mutex_);
  return exit_.has_value();
}

std::optional<platform::ExitStatus> BackendProcess::exit_status() const {
  std::lock_guard lock(mutex_);
  return exit_;
}

bool BackendProcess::wait_ended(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Returns as soon as the exit is recorded, even when output is still being read.
  return changed_.wait_for(lock, timeout, [this] { return exit_.has_value(); });
}

void BackendProcess::abort_forwarding() {
  // Waits for a line that is just being forwarded, so nothing more is sent once this returns. It
  // also keeps on_exit_ from running later.
  std::lock_guard lock(forward_mutex_);
  aborted_ = true;
}

void BackendProcess::terminate(std::chrono::milliseconds grace) {
  platform::ExitStatus status;
  {
    std::lock_guard lock(child_mutex_);
    // May block for the grace time, so mutex_ is not held here and ended() stays quick to answer.
    // The exit is still forwarded by the waiting thread unless forwarding was aborted.
    status = child_.terminate(grace);
  }
  std::lock_guard lock(mutex_);
  // The waiting thread may have recorded the exit already; the first status recorded is kept.
  if (!exit_) exit_ = status;
  changed_.notify_all();
}

void BackendProcess::read_output() {
  platform::read_output_lines(child_, [this](platform::ChildOutput output) { forward(output); });
  {
    std::lock_guard lock(mutex_);
    // Lets wait_for_exit go on at once instead of using up its full second.
    output_done_ = true;
  }
  changed_.notify_all();
}

void BackendProcess::wait_for_exit() {
  // Waits without child_mutex_, since terminate needs that mutex to signal the child in the
  // meantime.
  child_.wait_until_ended();
  platform::ExitStatus status;
  {
    std::lock_guard lock(child_mutex_);
    // When no status can be had, a default one is used, so exit_ is set in any case and waiters
    // wake.
    status = child_.try_wait().value_or(platform::ExitStatus{});
  }
  {
    std::unique_lock lock(mutex_);
    if (!exit_) exit_ = status;
    changed_.notify_all();
    // The exit is already visible to ended() and wait_ended() here; only its forwarding waits for
    // the last lines.
    changed_.wait_for(lock, kOutputAfterExit, [this] { return output_done_; });
  }
  forward_exit(status);
}

void BackendProcess::forward(const platform::ChildOutput& output) {
  std::lock_guard lock(forward_mutex_);
  if (aborted_ || exit_forwarded_) return;
  // The child may write any bytes, while the text goes to the page as JSON, which needs valid
  // UTF-8.
  const std::string text = utf8::to_valid(output.text);
  switch (output.kind) {
    case platform::ChildOutput::Kind::Stdout:
      print_line(stdout, "Backend stdout: " + text);
      emit("backend-log", text);
      break;
    case platform::ChildOutput::Kind::Stderr:
      print_line(stderr, "Backend stderr: " + text);
      emit("backend-error", text);
      break;
    case platform::ChildOutput::Kind::Error:
      // A failed read of the pipes says nothing of whether the child lives:
      // only its exit marks the service not running.
      print_line(stderr, "Backend process error: " + text);
      emit("backend-error", "Process error: " + text);
      break;
  }
}

void BackendProcess::forward_exit(const platform::ExitStatus& status) {
  {
    std::lock_guard lock(forward_mutex_);
    if (aborted_ || exit_forwarded_) return;
    exit_forwarded_ = true;
    print_line(stdout, "Backend terminated with code: " +
                           (status.code ? "Some(" + std::to_string(*status.code) + ")" : std::string("None")));
    // Taken while forward_mutex_ is held; code that takes both must keep this order or risk a
    // deadlock.
    std::lock_guard state(shared_->mutex);
    // A newer start owns the status now; this child's exit is only reported.
    if (shared_->generation == generation_) shared_->status.is_running = false;
    emit("backend-terminated", BackendExit{status.code, status.signal});
  }
  // Runs after both locks are released: the callback given by the service takes the shared mutex
  // itself and would deadlock inside the block.
  if (on_exit_) on_exit_();
}

std::string describe_exit(const platform::ExitStatus& status) {
  if (status.code) return "exit code " + std::to_string(*status.code);
  if (status.signal) return "signal " + std::to_string(*status.signal);
  return "unknown exit status";
}

}  // namespace vt::backend_service
