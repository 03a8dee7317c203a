// An application context for tests of the backend service and the job
// commands: events recorded, a small worker pool, the one BackendService.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "backend_service/backend_service.h"
#include "foundation/app_handle.h"
#include "support/recording_events.h"

namespace vt::test {

// A port of 127.0.0.1 that was free a moment ago (the system's choice).
inline std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("no free port");
  ::close(fd);
  return ntohs(addr.sin_port);
}

class BackendApp {
 public:
  explicit BackendApp(backend_service::BackendConfig config = {})
      : events(std::make_shared<RecordingEvents>()), tasks(2) {
    auto context = std::make_shared<AppContext>();
    context->events = events;
    context->tasks = &tasks;
    service = backend_service::backend_service_new(std::move(config));
    (void)context->state.manage(service);
    app = AppHandle(context);
  }

  // Points the service at a server of the test's own, marked running or not.
  void point_at(std::uint16_t port, bool running) {
    service->update_status([&](BackendStatus& s) {
      s.port = port;
      s.base_url = "http://127.0.0.1:" + std::to_string(port);
      s.is_running = running;
    });
  }

  // Waits (at most 10 seconds) until an event satisfies `match`.
  bool wait_for_event(const std::function<bool(const std::string&, const std::string&)>& match) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& [name, payload] : events->events())
        if (match(name, payload)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool wait_for_event(const std::string& name, const std::string& payload) const {
    return wait_for_event([&](const std::string& n, const std::string& p) { return n == name && p == payload; });
  }

  std::shared_ptr<RecordingEvents> events;
  TaskPool tasks;
  AppHandle app;
  std::shared_ptr<backend_service::BackendService> service;
};

}  // namespace vt::test
