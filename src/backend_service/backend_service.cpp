#include "backend_service/backend_service.h"

#include "foundation/log.h"

namespace vt::backend_service {

BackendStatus BackendService::status_copy() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

void BackendService::set_output_task(std::function<void()> abort) {
  std::lock_guard lock(output_mutex_);
  abort_output_ = std::move(abort);
}

void BackendService::abort_output_task() {
  std::function<void()> abort;
  {
    std::lock_guard lock(output_mutex_);
    abort = std::move(abort_output_);
    abort_output_ = nullptr;
  }
  if (abort) abort();
}

std::shared_ptr<BackendService> backend_service_new() { return std::make_shared<BackendService>(); }

Result<void> backend_service_start(BackendService& service, const AppHandle&) {
  std::lock_guard start(service.start_lock());
  if (service.status_copy().is_running) return {};
  log::warn(log::kBackendService, "No analysis backend is available");
  return fail("No analysis backend is available");
}

Result<void> backend_service_stop(BackendService& service) {
  if (!service.status_copy().is_running) return {};
  service.abort_output_task();
  service.update_status([](BackendStatus& s) {
    s.is_running = false;
    s.last_health_check.reset();
  });
  return {};
}

BackendStatus backend_service_status(const BackendService& service) { return service.status_copy(); }

}  // namespace vt::backend_service
