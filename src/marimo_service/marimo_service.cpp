#include "marimo_service/marimo_service.h"

#include <thread>

#include "foundation/console.h"
#include "foundation/log.h"
#include "foundation/text/os_error_text.h"
#include "foundation/text/utf8.h"
#include "marimo_service/marimo_executable.h"
#include "marimo_service/marimo_process.h"
#include "platform/app_folders.h"
#include "platform/file_queries.h"
#include "platform/loopback_guard.h"
#include "platform/loopback_port.h"

namespace vt::marimo_service {

namespace fs = std::filesystem;
using console::print_out;

namespace {

void print_folder_contents(const fs::path& folder) {
  auto entries = platform::list_folder(folder, platform::Links::Kept);
  if (!entries) return;
  print_out("📁 Files in notebooks directory:");
  for (const auto& entry : *entries) print_out("  - " + utf8::to_valid(entry.name));
}

// Whether the recorded process still runs. One that has ended is reaped and
// dropped, and the information forgotten with it.
bool recorded_server_runs(MarimoService& service) {
  std::optional<platform::ExitStatus> ended;
  {
    std::lock_guard lock(service.process_mutex);
    if (!service.process) return false;
    ended = service.process->exit_status();
    if (!ended) return true;
    service.process.reset();
  }
  log::warn(kMarimoLogTarget, "The Marimo server ended by itself ({})", describe(*ended));
  std::lock_guard lock(service.info_mutex);
  service.info.reset();
  return false;
}

enum class Readiness { Listening, Ended, Replaced, StillStarting };

// Starts on ports another program took first before giving up.
constexpr int kStartAttempts = 3;

// Waits until the server started as `pid` listens on its port, ends, or is
// stopped (and so no longer recorded), for at most `timeout`.
Readiness wait_until_ready(MarimoService& service, std::uint32_t pid, std::uint16_t port,
                           std::chrono::milliseconds timeout, std::optional<platform::ExitStatus>& ended) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    {
      std::lock_guard lock(service.process_mutex);
      if (!service.process || service.process->pid() != pid) return Readiness::Replaced;
      ended = service.process->exit_status();
      if (ended) {
        service.process.reset();
        return Readiness::Ended;
      }
    }
    // Our server, not another program that took the port in the meantime.
    if (platform::process_listens_on(pid, port)) return Readiness::Listening;
    if (std::chrono::steady_clock::now() >= deadline) return Readiness::StillStarting;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

MarimoService::MarimoService() = default;
MarimoService::~MarimoService() = default;

std::shared_ptr<MarimoService> marimo_service_new() { return std::make_shared<MarimoService>(); }

Result<fs::path> notebooks_folder() {
  auto data = platform::app_data_folder();
  if (!data) return fail("Failed to get app data directory: " + text::with_os_error_number(data.error()));
  fs::path folder = *data / "notebooks";
  if (auto made = platform::create_folders(folder); !made)
    return fail("Failed to create notebooks directory: " + text::with_os_error_number(made.error()));
  return folder;
}

Result<std::string> marimo_service_start(MarimoService& service, std::chrono::milliseconds ready_timeout) {
  // One start at a time: a second one waits, then finds the first's server.
  std::lock_guard start(service.start_mutex);
  if (recorded_server_runs(service)) {
    std::lock_guard lock(service.info_mutex);
    if (service.info) return service.info->url;
  }

  // Another program may take the free port before the server binds it: the
  // server then ends, and is started again on the next free port.
  for (int attempt = 1;; ++attempt) {
    auto port = platform::first_free_loopback_port(service.first_port, service.last_port);
    if (!port) return fail("No available ports found");
    const fs::path folder = TRY(notebooks_folder());
    print_out("📁 Using notebooks directory: " + utf8::to_valid(folder.string()));
    const fs::path program = TRY(find_marimo_executable());

    // The token keeps out every other program and page on this machine; it
    // travels only in the answer, never in a printed or logged line, and
    // reaches the server on its standard input ("-"), not on its command
    // line, which every local user can read.
    const std::string token = platform::random_hex(24);
    const std::vector<std::string> argv = {program.string(),        "edit",   "--headless", "--port",
                                           std::to_string(*port),   "--host", "127.0.0.1",  "--token",
                                           "--token-password-file", "-"};
    print_out("📋 Starting Marimo. It will serve notebooks from the working directory.");
    print_out("🗂️ Setting Marimo server working directory to: " + utf8::to_valid(folder.string()));
    print_folder_contents(folder);
    auto started = MarimoProcess::start(argv, folder, token);
    if (!started)
      return fail("Failed to start Marimo server: " + text::with_os_error_number(started.error()) +
                  ". Make sure Marimo is installed (pip install marimo)");

    const std::uint32_t pid = (*started)->pid();
    const std::string address = "http://127.0.0.1:" + std::to_string(*port);
    const std::string url = address + "?access_token=" + token;
    {
      std::lock_guard lock(service.process_mutex);
      service.process = std::move(*started);
    }
    {
      std::lock_guard lock(service.info_mutex);
      service.info = MarimoServerStatus{url, *port, pid, "starting"};
    }

    std::optional<platform::ExitStatus> ended;
    switch (wait_until_ready(service, pid, *port, ready_timeout, ended)) {
      case Readiness::Ended:
      case Readiness::Replaced: {
        std::lock_guard lock(service.info_mutex);
        if (service.info && service.info->pid == pid) service.info.reset();
        if (!ended) return fail("Failed to start Marimo server: it was stopped while starting");
        if (attempt < kStartAttempts && !platform::loopback_port_free(*port)) {
          log::warn(kMarimoLogTarget, "Port {} was taken by another program as the Marimo server started; trying the "
                    "next free port", *port);
          continue;
        }
        return fail("Failed to start Marimo server: it ended with " + describe(*ended) +
                    ". Make sure Marimo is installed (pip install marimo)");
      }
      case Readiness::Listening: {
        std::lock_guard lock(service.info_mutex);
        if (service.info && service.info->pid == pid) service.info->status = "running";
        break;
      }
      case Readiness::StillStarting:
        log::warn(kMarimoLogTarget, "The Marimo server does not listen on port {} yet; it is left starting", *port);
        break;
    }
    print_out("✅ Marimo server started at " + address);
    return url;
  }
}

Result<std::optional<MarimoServerStatus>> marimo_service_server_info(MarimoService& service) {
  recorded_server_runs(service);
  std::lock_guard lock(service.info_mutex);
  if (service.info && service.info->status == "starting" && service.info->pid &&
      platform::process_listens_on(*service.info->pid, service.info->port))
    service.info->status = "running";
  return service.info;
}

Result<void> marimo_service_stop(MarimoService& service) {
  {
    std::lock_guard lock(service.process_mutex);
    if (auto process = std::move(service.process)) {
      process->stop();
      print_out("🛑 Marimo server stopped");
    }
  }
  std::lock_guard lock(service.info_mutex);
  service.info.reset();
  return {};
}

}  // namespace vt::marimo_service
