// The managed state of the analysis backend, `voltaryne-backend`: a separate
// executable that the application starts as its child on a free port of
// 127.0.0.1 (8000 to 8199) and then drives over HTTP. The shell registers one
// instance at start-up; commands and tasks reach it through the application
// handle.
//
// What the service keeps:
// - its status (running or not, port, base URL, time of the last answered
//   health check) behind the state lock;
// - its own child: the process handle (pid and process group) and the
//   threads that forward the child's output and exit to the page;
// - a pid record in the application's data folder, so that a backend left
//   behind by an instance that ended without stopping it is ended by the
//   next clean-up (platform/process_records.h). Nothing is ever ended by name.
//
// "Running" means: the last start saw the child answer its health check,
// and since then the child has neither ended nor failed a health check (an
// answer other than 2xx, or none within 5 seconds). A start that finds the
// service running checks its health once more and, when that fails, ends
// the child and launches a new one. Each start is tagged with a generation,
// so that the exit or the failed health check of an older child never marks
// a newer one not running.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/app_handle.h"
#include "foundation/records/network_records.h"
#include "foundation/result.h"

namespace vt::backend_service {

inline constexpr std::string_view kBackendName = "voltaryne-backend";
// Each start gives the backend a fresh token in its environment; every
// request of ours carries it, so that other programs of this machine cannot
// drive the backend. The page carries it too: it asks for it with the
// command get_backend_token.
inline constexpr std::string_view kTokenVariable = "VOLTARYNE_BACKEND_TOKEN";
inline constexpr std::string_view kTokenHeader = "X-Voltaryne-Token";

struct BackendConfig {
  // The backend executable; none: "voltaryne-backend" in the folder of the
  // application's own executable.
  std::optional<std::filesystem::path> executable;
  // Where the pid record is kept (the application's data folder); none: no record.
  std::optional<std::filesystem::path> records_folder;
  std::uint16_t first_port = 8000;
  std::uint16_t last_port = 8199;
  // How long a start waits for the child's first healthy answer.
  std::chrono::seconds ready_timeout{60};
  // How long an ended backend gets between SIGTERM and SIGKILL.
  std::chrono::milliseconds stop_grace{3000};
};

class BackendProcess;

class BackendService {
 public:
  static constexpr bool kManagedState = true;

  explicit BackendService(BackendConfig config = {});
  ~BackendService();

  const BackendConfig& config() const { return config_; }

  // The status behind the state lock: read as a copy, changed in place.
  BackendStatus status_copy() const;
  template <class F>
  void update_status(F&& change) {
    std::lock_guard lock(shared_->mutex);
    change(shared_->status);
  }

  // What the service's threads share with it: the status, the generation
  // of the last start (or stop) and the backend's token, behind one lock.
  struct Shared {
    mutable std::mutex mutex;
    BackendStatus status;
    std::uint64_t generation = 0;
    std::string token;
  };
  const std::shared_ptr<Shared>& shared() const { return shared_; }

  // Held for the whole length of a start.
  std::mutex& start_lock() { return start_mutex_; }

  // Another origin whose page may call the backend itself (browser mode's
  // "http://127.0.0.1:PORT"); the window's page always may. Takes effect at
  // the next start.
  void allow_page_origin(std::string origin);
  std::vector<std::string> page_origins() const;

  // The current child, if any (it may have ended).
  std::shared_ptr<BackendProcess> process() const;
  void set_process(std::shared_ptr<BackendProcess> process);
  std::shared_ptr<BackendProcess> take_process();

 private:
  BackendConfig config_;
  std::shared_ptr<Shared> shared_;
  std::mutex start_mutex_;
  mutable std::mutex process_mutex_;
  std::shared_ptr<BackendProcess> process_;
  std::vector<std::string> page_origins_;  // under process_mutex_
};

// A service not running: port 8000, base URL "http://127.0.0.1:8000", no health check yet.
std::shared_ptr<BackendService> backend_service_new(BackendConfig config = {});

// Starts the backend unless it is running and healthy; runs one start at a
// time. Writes its progress lines to standard output. The error is one of the
// texts the service promises ("No available ports found in range
// 8000-8199", "Failed to spawn backend sidecar: ...", the readiness
// time-out, ...), passed on unchanged by callers.
Result<void> backend_service_start(BackendService& service, const AppHandle& app);

// Ends the service's own child, if it has one, without a "backend-terminated"
// event, and any orphaned backend; marks the service not running. Always succeeds.
Result<void> backend_service_stop(BackendService& service);

// A copy of the status, taken under its lock.
BackendStatus backend_service_status(const BackendService& service);

// The base URL ("http://127.0.0.1:{port}", no trailing slash), whether or not
// the backend runs.
std::string backend_service_base_url(const BackendService& service);

// Ends the service's own child (whose forwarding then reports its exit) and
// the backends of instances that are gone, by their pid records. Never fails.
void cleanup_orphaned_backend_processes(BackendService& service);

}  // namespace vt::backend_service
