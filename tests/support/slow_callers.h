// Callers that send slowly or not at all, for the tests of the backend's
// connection bounds: one raw connection, and a crowd of connections that each
// trickle one byte of a request's header at a time and come back when the
// server closes them.
//
//   test::Tricklers crowd(port, 300);
//   while (probing) crowd.step();   // one byte on each; reconnects the closed ones
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/held_port.h"

namespace vt::test {

class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr = loopback_address(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  bool send(std::string_view text) { return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size()); }
  // Reads what came within `wait`; false once the server has closed the connection.
  bool read_for(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
    char buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) received.append(buf, static_cast<std::size_t>(n));
    return n > 0;
  }
  // Keeps sending `line` between reads until the server closes the
  // connection; false when it is still open after `limit`.
  bool trickle_until_closed(std::string_view line, std::chrono::seconds limit) {
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      if (!read_for(std::chrono::milliseconds(100)) || !send(line)) return true;
    }
    return false;
  }
  // Waits until the server closes the connection; false when it is still
  // open after `limit`.
  bool closed_within(std::chrono::seconds limit) {
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;)
      if (!read_for(std::chrono::milliseconds(100))) return true;
    return false;
  }
  std::string received;

 private:
  int fd_;
  bool connected_ = false;
};

// `count` connections sending a request's header one byte per step, never
// finishing it.
class Tricklers {
 public:
  Tricklers(std::uint16_t port, int count) : port_(port) {
    for (int i = 0; i < count; ++i) crowd_.push_back(std::make_unique<Caller>(port_));
  }

  // One byte on each connection; one that the server closed is opened again.
  void step() {
    for (auto& caller : crowd_) {
      if (!caller->connection.read_for(std::chrono::milliseconds(0)) ||
          !caller->connection.send(kHeader.substr(caller->sent % kHeader.size(), 1))) {
        caller = std::make_unique<Caller>(port_);
        ++reconnected_;
        continue;
      }
      ++caller->sent;
    }
  }
  // How many times the server closed one of them.
  int reconnected() const { return reconnected_; }

 private:
  static constexpr std::string_view kHeader = "GET /api/jobs/active HTTP/1.1\r\nX-Slow: 1\r\n";
  struct Caller {
    explicit Caller(std::uint16_t port) : connection(port) {}
    RawConnection connection;
    std::size_t sent = 0;
  };
  std::uint16_t port_;
  std::vector<std::unique_ptr<Caller>> crowd_;
  int reconnected_ = 0;
};

}  // namespace vt::test
