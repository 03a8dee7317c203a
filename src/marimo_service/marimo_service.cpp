#include "marimo_service/marimo_service.h"

#include <cstdio>

namespace vt::marimo_service {

std::shared_ptr<MarimoService> marimo_service_new() { return std::make_shared<MarimoService>(); }

Result<void> marimo_service_stop(MarimoService& service) {
  std::unique_ptr<MarimoProcess> process;
  {
    std::lock_guard lock(service.process_mutex);
    process = std::move(service.process);
  }
  if (process) {
    if (auto killed = process->kill_and_wait(); !killed)
      return fail("Failed to kill Marimo server: " + killed.error());
    std::fputs("🛑 Marimo server stopped\n", stdout);
    std::fflush(stdout);
  }
  std::lock_guard lock(service.info_mutex);
  service.info.reset();
  return {};
}

}  // namespace vt::marimo_service
