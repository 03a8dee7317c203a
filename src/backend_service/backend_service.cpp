/*
 * Starts, watches over and stops the backend child. A start runs under the start lock: it keeps a
 * healthy backend, otherwise clears away old ones, picks a free port, launches the child and polls
 * its health until it answers, exits or runs out of time. A stop does not take that lock, so it
 * can break off a start that is still waiting. The two meet in the generation number, which each
 * launch and each stop raises under the shared mutex; work begun under an older number must not
 * change the state of a newer one.
 */
#include "backend_service/backend_service.h"

#include <unistd.h>

#include <cstdlib>

#include "backend_service/backend_http.h"
#include "backend_service/backend_process.h"
#include "backend_service/progress_lines.h"
#include "foundation/log.h"
#include "foundation/text/os_error_text.h"
#include "platform/child_process.h"
#include "platform/file_queries.h"
#include "platform/loopback_guard.h"
#include "platform/loopback_port.h"
#include "platform/process_records.h"

namespace vt::backend_service {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kStoppedWhileStarting = "Backend service was stopped while it was starting";

std::string base_url_for(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }


// Rust-style debug notation of the diagnostic lines: text quoted and escaped.
std::string debug_text(std::string_view text) {
  // Only quotes and backslashes are escaped, so C:\a comes out as "C:\\a" with its quotes.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A line that is written and also logged.
void print_logged(const std::string& line) {
  print_line(stdout, line);
  log::info(log::kBackendService, "{}", line);
}

void print_env(std::string_view label, const char* name) {
  const char* value = std::getenv(name);
  print_line(stdout, std::string("  ") + std::string(label) + ": " + (value ? "Ok(" + debug_text(value) + ")" : "Err(NotPresent)"));
}

void print_diagnostics(std::uint16_t port) {
  print_line(stdout, "Starting backend sidecar on port " + std::to_string(port));
  print_logged("🔍 SIDECAR DEBUG INFO:");
  auto cwd = platform::current_directory();
  print_logged("  Current working directory: " + (cwd ? "Ok(" + debug_text(cwd->string()) + ")" : "Err(" + debug_text(cwd.error()) + ")"));
  auto exe = platform::current_executable();
  print_logged("  Executable path: " + (exe ? "Ok(" + debug_text(exe->string()) + ")" : "Err(" + debug_text(exe.error()) + ")"));
  if (exe) {
    const bool has_dir = exe->has_parent_path();
    print_line(stdout, "  Executable directory: " +
                           (has_dir ? "Some(" + debug_text(exe->parent_path().string()) + ")" : std::string("None")));
    print_line(stdout, "  Is app bundle: false");
    print_line(stdout, "  🖥️ RUNNING FROM TERMINAL");
    if (has_dir) {
      const auto dir = exe->parent_path();
      const auto plain = dir / std::string(kBackendName);
      const auto with_exe = dir / (std::string(kBackendName) + ".exe");
      print_line(stdout, "  Expected sidecar path: " + debug_text(plain.string()));
      print_line(stdout, std::string("  Sidecar exists: ") + (platform::entry_exists(plain) ? "true" : "false"));
      print_line(stdout, "  Expected sidecar path (exe): " + debug_text(with_exe.string()));
      print_line(stdout, std::string("  Sidecar exists (exe): ") + (platform::entry_exists(with_exe) ? "true" : "false"));
      print_line(stdout, "  Contents of exe directory:");
      // A folder that cannot be listed just adds no lines; nothing in these diagnostics can fail
      // the start.
      if (auto entries = platform::list_folder(dir, platform::Links::Followed)) {
        for (const auto& entry : *entries)
          if (entry.name.find("voltaryne") != std::string::npos || entry.name.find("backend") != std::string::npos)
            print_line(stdout, "    - " + entry.name + " (" + (entry.kind == platform::FolderEntry::Kind::RegularFile ? "file" : "dir") + ")");
      }
    }
  }
  print_env("PATH", "PATH");
  print_env("HOME", "HOME");
}

// Without a configured records folder no pid is recorded, and backends left by other instances are
// not looked for.
std::optional<platform::ProcessRecords> records_of(const BackendService& service) {
  if (!service.config().records_folder) return std::nullopt;
  return platform::ProcessRecords{*service.config().records_folder, std::string(kBackendName)};
}

Result<std::filesystem::path> backend_executable(const BackendService& service) {
  // A configured path wins over the application's own folder. Whether the file exists is not
  // checked here; a missing one shows up when the child is spawned.
  if (service.config().executable) return *service.config().executable;
  auto exe = TRY(platform::current_executable());
  if (!exe.has_parent_path()) return fail("the application's executable has no folder");
  return exe.parent_path() / std::string(kBackendName);
}

// Ends the backends of instances that are gone, by their pid records, and
// names how many backends the clean-up ended: these and `own_ended`, our
// own child when it still ran.
void end_orphans(const BackendService& service, int own_ended) {
  int ended = own_ended;
  auto records = records_of(service);
  auto executable = backend_executable(service);
  // Both the records and the executable's path are needed for this; when either is missing, only
  // own_ended is counted.
  if (records && executable) ended += records->end_orphans(*executable, service.config().stop_grace);
  if (ended > 0)
    print_line(stdout, "Found " + std::to_string(ended) + " orphaned voltaryne-backend processes, cleaning up...");
}

// Waits for the new child's first healthy answer. Ends early when the child
// exits: its exit status is the reason then.
Result<void> wait_until_ready(BackendService& service, const BackendProcess& child) {
  // A stop raises the generation before it ends the child, so a changed number tells a stopped
  // child from one that failed by itself.
  auto stopped = [&] {
    std::lock_guard lock(service.shared()->mutex);
    return service.shared()->generation != child.generation();
  };
  const auto started = std::chrono::steady_clock::now();
  const auto timeout = service.config().ready_timeout;
  std::string last_error;
  print_line(stdout, "Waiting for backend service to be ready...");
  while (true) {
    // Looked at before the time-out and the health check, so a child that died is reported with
    // its exit status at once rather than after the whole time-out.
    if (auto exit = child.exit_status()) {
      if (stopped()) return fail(std::string(kStoppedWhileStarting));
      return fail("Backend service exited before it was ready (" + describe_exit(*exit) +
                  "). Last error: " + last_error);
    }
    // Tested only between checks, so a health check begun just in time can run past the limit.
    if (std::chrono::steady_clock::now() - started >= timeout) break;
    // A healthy answer does not set is_running; launch_backend does that after it has looked at
    // the generation again.
    auto healthy = backend_service_health_check(service);
    if (healthy && *healthy) {
      print_line(stdout, "Backend service is ready!");
      return {};
    }
    // Kept for the failure message: an answer other than 2xx gives the fixed text, no answer gives
    // the client's error.
    last_error = healthy ? "Health check returned false" : healthy.error();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    // Whole seconds are counted: 5.4 s gives 5 and prints the line, 6.1 s gives 6 and does not.
    // Zero is left out because it also divides by 5.
    if (seconds != 0 && seconds % 5 == 0)
      print_line(stdout, "Still waiting for backend service... (" + std::to_string(seconds) + "/" +
                             std::to_string(timeout.count()) + " seconds)");
    // The pause between checks, cut short when the child ends so that the next round reports it.
    child.wait_ended(500ms);
  }
  return fail("Backend service failed to start within " + std::to_string(timeout.count()) +
              " seconds. Last error: " + last_error);
}

Result<void> launch_backend(BackendService& service, const AppHandle& app, std::uint16_t port, bool& lost_port);

}  // namespace

// The shared state is held by shared_ptr because the child's detached threads keep using it and
// may outlive the service.
BackendService::BackendService(BackendConfig config)
    : config_(std::move(config)), shared_(std::make_shared<Shared>()) {}

BackendService::~BackendService() = default;

BackendStatus BackendService::status_copy() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->status;
}

std::shared_ptr<BackendProcess> BackendService::process() const {
  // The returned copy keeps the process object alive even when a stop takes it out of the service
  // meanwhile.
  std::lock_guard lock(process_mutex_);
  return process_;
}

void BackendService::set_process(std::shared_ptr<BackendProcess> process) {
  std::lock_guard lock(process_mutex_);
  process_ = std::move(process);
}

std::shared_ptr<BackendProcess> BackendService::take_process() {
  std::lock_guard lock(process_mutex_);
  // Taking the pointer out hands the process to one caller: a second stop at the same time gets
  // null and does not end it again.
  return std::exchange(process_, nullptr);
}

void BackendService::allow_page_origin(std::string origin) {
  std::lock_guard lock(process_mutex_);
  // Takes effect at the next launch, as the origins are passed on the child's command line.
  page_origins_.push_back(std::move(origin));
}

std::vector<std::string> BackendService::page_origins() const {
  std::lock_guard lock(process_mutex_);
  return page_origins_;
}

std::shared_ptr<BackendService> backend_service_new(BackendConfig config) {
  return std::make_shared<BackendService>(std::move(config));
}

std::string backend_service_base_url(const BackendService& service) { return service.status_copy().base_url; }

BackendStatus backend_service_status(const BackendService& service) { return service.status_copy(); }

void cleanup_orphaned_backend_processes(BackendService& service) {
  // Our own child first: its forwarding stays on, so its exit is reported.
  int own_ended = 0;
  // The process is looked at but not taken out of the service. A child that has already ended is
  // neither signalled nor counted.
  if (auto own = service.process(); own && !own->ended()) {
    own->terminate(service.config().stop_grace);
    own_ended = 1;
  }
  end_orphans(service, own_ended);
}

Result<void> backend_service_start(BackendService& service, const AppHandle& app) {
  // Held until the backend is ready or has failed. A second start waits here, then finds the first
  // one's backend running and healthy and returns.
  std::lock_guard start(service.start_lock());

  if (service.status_copy().is_running) {
    auto healthy = backend_service_health_check(service);
    if (healthy && *healthy) {
      print_line(stdout, "Backend service is already running and healthy");
      return {};
    }
    // The backend answers /health at once whatever its jobs do: one that
    // does not is hung or failing, and is replaced.
    print_line(stdout, "Backend service health check failed, restarting...");
  }

  // Ends our own child, if it still runs, by its process group.
  cleanup_orphaned_backend_processes(service);

  // A port found free can be taken by another program before our child
  // binds it; the child then exits, and the next free port is tried.
  std::uint16_t from = service.config().first_port;
  // At most three launches are tried. With a range of 9000 to 9010, losing 9000 makes the second
  // attempt search from 9001.
  for (int attempt = 1;; ++attempt) {
    const auto port = platform::first_free_loopback_port(from, service.config().last_port);
    if (!port)
      return fail("No available ports found in range " + std::to_string(service.config().first_port) + "-" +
                  std::to_string(service.config().last_port));
    bool lost_port = false;
    auto started = launch_backend(service, app, *port, lost_port);
    // Only a lost port leads to another attempt; a missing executable, a time-out or a stop would
    // not be cured by a new port. The last port ends the loop because the next search would begin
    // outside the range.
    if (started || !lost_port || attempt == 3 || *port == service.config().last_port) return started;
    print_line(stdout, "Port " + std::to_string(*port) + " was taken by another program; trying the next one");
    from = static_cast<std::uint16_t>(*port + 1);
  }
}

namespace {

// Starts the backend on `port` and waits until it answers. `lost_port` tells
// a child that exited while another program holds the port.
Result<void> launch_backend(BackendService& service, const AppHandle& app, std::uint16_t port, bool& lost_port) {
  std::uint64_t generation = 0;
  // Made anew for each launch, so a retry on another port does not reuse the token of the child
  // that failed.
  const std::string token = platform::random_hex(32);
  {
    // Address, token and generation change under one lock, so a reader never pairs the new URL
    // with the old token. With is_running false, backend_service_request refuses until the child
    // is ready.
    std::lock_guard lock(service.shared()->mutex);
    auto& status = service.shared()->status;
    status.port = port;
    status.base_url = base_url_for(port);
    status.is_running = false;
    generation = ++service.shared()->generation;
    service.shared()->token = token;
  }

  print_diagnostics(port);

  auto executable = backend_executable(service);
  if (!executable) {
    std::string message =
        "Failed to create sidecar command: " + executable.error() + ". Make sure the backend binary is built.";
    print_line(stdout, "❌ SIDECAR CREATION FAILED: " + message);
    return fail(std::move(message));
  }

  platform::ChildOptions options;
  options.argv = {executable->string(), "--host", "127.0.0.1", "--port", std::to_string(port)};
  // page_origins() returns a copy, so moving its strings away leaves the service's own list whole
  // for later launches.
  for (auto& origin : service.page_origins()) {
    options.argv.push_back("--allow-origin");
    options.argv.push_back(std::move(origin));
  }
  // Through the environment: other users can read a command line.
  options.environment = {{std::string(kTokenVariable), token}};
  options.stdin_pipe = options.stdout_pipe = options.stderr_pipe = true;
  auto child = platform::ChildProcess::spawn(options);
  if (!child) {
    std::string message = "Failed to spawn backend sidecar: " + text::with_os_error_number(child.error());
    print_line(stdout, "❌ SIDECAR SPAWN FAILED: " + message);
    return fail(std::move(message));
  }

  auto records = records_of(service);
  // Recorded before the watching threads start; otherwise a child that exits at once could have
  // its record forgotten before it is written. A failed record is only logged, and the start goes
  // on.
  if (records) {
    if (auto recorded = records->record(child->pid()); !recorded)
      log::warn(log::kBackendService, "Could not record the backend's pid: {}", recorded.error());
  }
  // The record goes with the child when it exits on its own, unless a newer
  // start has recorded its own child meanwhile.
  auto shared = service.shared();
  // Captures the records and the shared state by value, not the service, since it runs on a
  // detached thread that may outlive the service.
  auto forget = [records, shared, generation] {
    if (!records) return;
    std::lock_guard lock(shared->mutex);
    if (shared->generation == generation) records->forget();
  };
  auto process = BackendProcess::watch(std::move(*child), generation, shared, app.context().events, forget);
  // Made known before the wait for readiness, so that a stop during the wait can find this child
  // and end it.
  service.set_process(process);

  // After a time-out the child may still run. It stays in the service, where a stop or the
  // clean-up of the next start ends it.
  if (auto ready = wait_until_ready(service, *process); !ready) {
    // Our child has ended, so a port that is still not free is held by someone else.
    lost_port = process->ended() && !platform::loopback_port_free(port);
    return ready;
  }

  bool stopped_meanwhile = false;
  {
    std::lock_guard lock(shared->mutex);
    // A stop or an exit can come between the healthy answer and this lock. A child that ends just
    // after this test is still dealt with: forward_exit waits for the same mutex and then clears
    // is_running.
    if (shared->generation == generation && !process->ended())
      shared->status.is_running = true;
    else
      stopped_meanwhile = true;
  }
  if (stopped_meanwhile) return fail(std::string(kStoppedWhileStarting));
  print_line(stdout, "Backend service started successfully on port " + std::to_string(port));
  return {};
}

}  // namespace

Result<void> backend_service_stop(BackendService& service) {
  // The start lock is left alone on purpose: a start holds it while it waits for readiness, and
  // the stop would have to wait that out.
  auto own = service.take_process();
  bool was_running = false;
  {
    // A start still waiting for this child finds the generation changed.
    std::lock_guard lock(service.shared()->mutex);
    was_running = service.shared()->status.is_running;
    // Raised even when nothing runs, which also makes late results of earlier health checks lose
    // their effect on the status.
    ++service.shared()->generation;
  }
  // Checked besides is_running because a child that is still starting, or that failed its health
  // check, is alive while the flag is false.
  const bool child_alive = own && !own->ended();
  if (!was_running && !child_alive) return {};
  if (own) {
    // Must come before terminate, or the exit caused by this stop would be sent to the page as
    // "backend-terminated".
    own->abort_forwarding();
    own->terminate(service.config().stop_grace);
  }
  // After the abort the exit callback no longer runs, so the pid record is removed here.
  if (auto records = records_of(service)) records->forget();
  // Our own child is already ended and is passed on only to be counted in the printed number.
  end_orphans(service, child_alive ? 1 : 0);
  // The port and base URL keep their last values; only the running flag and the time of the last
  // check are reset.
  service.update_status([](BackendStatus& s) {
    s.is_running = false;
    s.last_health_check.reset();
  });
  return {};
}

}  // namespace vt::backend_service
