// The managed state of the analysis backend: its status, the slot of the task
// that forwards its output, and the start lock that makes starts run one
// after another. The shell registers one instance at start-up; commands and
// tasks reach it through the application handle.
//
// Until the backend executable is part of the build, a start finds no
// analysis backend and fails like any failed start; the application goes on
// without one.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "foundation/app_handle.h"
#include "foundation/records/network_records.h"
#include "foundation/result.h"

namespace vt::backend_service {

class BackendService {
 public:
  static constexpr bool kManagedState = true;

  // The status behind its own lock.
  BackendStatus status_copy() const;
  template <class F>
  void update_status(F&& change) {
    std::lock_guard lock(status_mutex_);
    change(status_);
  }

  // Held for the whole length of a start.
  std::mutex& start_lock() { return start_mutex_; }

  // The running output-forwarding task, if any: a way to end it.
  void set_output_task(std::function<void()> abort);
  void abort_output_task();

 private:
  mutable std::mutex status_mutex_;
  BackendStatus status_;
  std::mutex output_mutex_;
  std::function<void()> abort_output_;
  std::mutex start_mutex_;
};

// A service not running: port 8000, base URL "http://127.0.0.1:8000", no health check yet.
std::shared_ptr<BackendService> backend_service_new();

// Starts the backend unless it is running and healthy; runs one start at a time.
Result<void> backend_service_start(BackendService& service, const AppHandle& app);

// Stops a running backend and marks the service not running; nothing to do
// when it is not running. Always succeeds.
Result<void> backend_service_stop(BackendService& service);

// A copy of the status, taken under its lock.
BackendStatus backend_service_status(const BackendService& service);

}  // namespace vt::backend_service
