/*
 * Brings the analysis backend up after set-up and takes it and the notebook server down on a close
 * request. The two hooks only spawn a task, which holds its own copy of the handle and so does not
 * depend on the hook's reference. The tasks return nothing: their outcome shows only in the lines
 * they print and, for a failed start, in the log.
 */
#include "lib/lifecycle.h"

#include <cstdio>
#include <string>

#include "backend_service/backend_service.h"
#include "foundation/log.h"
#include "marimo_service/marimo_service.h"

namespace vt {

namespace {

// Flushed at once, since a piped standard output would otherwise hold the line back in its buffer.
void print_line(std::FILE* stream, const std::string& line) {
  std::fputs((line + "\n").c_str(), stream);
  std::fflush(stream);
}

}  // namespace

Result<void> setup_application(const AppHandle& app) {
  app.spawn([app] { start_backend_on_setup(app); });
  return {};
}

void handle_window_event(const AppHandle& app, WindowEvent event) {
  if (event != WindowEvent::CloseRequested) return;
  app.spawn([app] { stop_services_on_close(app); });
}

void start_backend_on_setup(AppHandle app) {
  auto started = backend_service::backend_service_start(app.state<backend_service::BackendService>(), app);
  if (started) {
    print_line(stdout, "Backend service started successfully");
    return;
  }
  print_line(stderr, "Failed to start backend service: " + started.error());
  // The application goes on without a backend; the log says why.
  log::warn(log::kBackendService, "Failed to start backend service: {}", started.error());
}

// run_session calls this directly instead of spawning it, so both stop calls have returned before
// it ends the process.
void stop_services_on_close(AppHandle app) {
  if (auto stopped = backend_service::backend_service_stop(app.state<backend_service::BackendService>()); stopped)
    print_line(stdout, "Backend service stopped successfully");
  else
    print_line(stderr, "Failed to stop backend service: " + stopped.error());
  if (auto stopped = marimo_service::marimo_service_stop(app.state<marimo_service::MarimoService>()); stopped)
    print_line(stdout, "Marimo service stopped successfully");
  else
    print_line(stderr, "Failed to stop Marimo service: " + stopped.error());
}

}  // namespace vt
