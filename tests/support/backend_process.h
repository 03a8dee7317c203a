// The real `voltaryne-backend`, started by a test on a free loopback port:
// the port is read from its first line, and the process is ended with
// SIGTERM (or killed) when the object goes.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vt::test {

class BackendProcess {
 public:
  // Starts the backend with `--host 127.0.0.1 --port 0` and the extra
  // arguments; fails the test when no listening line comes within 10 s.
  explicit BackendProcess(std::vector<std::string> extra_args = {}, std::map<std::string, std::string> env = {});
  ~BackendProcess();
  BackendProcess(const BackendProcess&) = delete;
  BackendProcess& operator=(const BackendProcess&) = delete;

  std::uint16_t port() const { return port_; }
  int pid() const { return pid_; }
  std::string base_url() const;
  httplib::Client client() const;

  // Sends SIGTERM and waits; answers the exit status (128 + signal when killed).
  int terminate();
  // What it wrote on standard output (read after terminate: all of it).
  const std::string& output() const { return output_; }

 private:
  void read_available(int timeout_ms);
  void stop_draining();

  int pid_ = -1;
  int out_fd_ = -1;
  std::uint16_t port_ = 0;
  std::string output_;
  std::atomic<bool> draining_{false};
  std::thread drain_;  // reads standard output from the listening line until terminate
};

}  // namespace vt::test
