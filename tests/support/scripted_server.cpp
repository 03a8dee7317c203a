/*
 * Builds raw HTTP answers and serves them on loopback from one background thread, a connection at
 * a time. That thread waits on the listening socket and a stop pipe together; for each connection
 * it reads one whole request, records it, takes the next queued answer or the default, and sends
 * it. The queue, the default and the records are shared with the test's thread under mutex_. The
 * destructor's byte in the pipe is never read, so each later poll sees it and the thread can be
 * joined.
 */
#include "support/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace vt::test {

namespace {

std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

std::string lower(std::string s) {
  // Taking unsigned char matters: tolower() is undefined for negative values, which a plain char
  // above 127 may be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

ScriptedReply reply(int status, const std::string& body, const std::string& content_type) {
  std::string raw = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  if (!content_type.empty()) raw += "Content-Type: " + content_type + "\r\n";
  raw += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  return {raw};
}

ScriptedReply broken_body(int status) {
  // Promises 100 bytes but carries four, so the close in serve() cuts the body short.
  return {"HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
          "\r\nContent-Type: application/json\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"jo"};
}

ScriptedReply silence() { return {"", std::chrono::milliseconds(0), true}; }

ScriptedServer::ScriptedServer() : default_(reply(200, "{}")) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname() below writes its choice back into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(stop_pipe_, O_CLOEXEC) != 0)
    throw std::runtime_error("scripted server cannot listen");
  port_ = ntohs(addr.sin_port);
  // Started last, since serve() uses the socket and the pipe at once.
  thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() {
  (void)!::write(stop_pipe_[1], "x", 1);
  // Joined before the descriptors close, so the thread never polls a closed one.
  thread_.join();
  ::close(listen_fd_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

void ScriptedServer::push(ScriptedReply r) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(r));
}

void ScriptedServer::set_default(ScriptedReply r) {
  std::lock_guard lock(mutex_);
  default_ = std::move(r);
}

std::vector<RecordedRequest> ScriptedServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedServer::serve() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Runs on this same thread: a silent or delayed answer keeps later connections waiting.
    handle(fd);
    ::close(fd);
  }
}

void ScriptedServer::handle(int fd) {
  // Reads the head, then as much body as Content-Length says.
  std::string data;
  char buf[8192];
  std::size_t head_end = std::string::npos;
  std::size_t body_length = 0;
  while (true) {
    if (head_end == std::string::npos) {
      head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        std::string head = lower(data.substr(0, head_end));
        if (auto at = head.find("content-length:"); at != std::string::npos)
          body_length = std::stoul(head.substr(at + 15));
      }
    }
    // The 4 is the blank line's "\r\n\r\n": a head ending at 60 with Content-Length 10 needs 74
    // bytes.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + body_length) break;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    // The 5 seconds apply to each wait, not the whole request. A request given up here is not
    // recorded and uses up no queued answer.
    if (::poll(fds, 2, 5000) <= 0 || fds[1].revents != 0) return;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    data.append(buf, static_cast<std::size_t>(n));
  }

  RecordedRequest request;
  std::string head = data.substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  request.method = request_line.substr(0, request_line.find(' '));
  request.target = request_line.substr(request.method.size() + 1);
  // Cuts the version at the last space: "GET /a?b=1 HTTP/1.1" leaves "/a?b=1".
  request.target = request.target.substr(0, request.target.rfind(' '));
  // Here at stands on the "\r\n" before each header line; the last line has none after it, so next
  // becomes npos and ends the loop.
  for (std::size_t at = line_end; at != std::string::npos && at < head.size();) {
    std::size_t next = head.find("\r\n", at + 2);
    std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    if (auto colon = line.find(':'); colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.headers[lower(line.substr(0, colon))] = value;
    }
    at = next;
  }
  request.body = data.substr(head_end + 4, body_length);

  ScriptedReply answer;
  {
    // Recorded before answering, so a client holding its answer finds its request in requests().
    // The lock ends before any wait, leaving push() free meanwhile.
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    if (queue_.empty()) {
      answer = default_;
    } else {
      answer = std::move(queue_.front());
      queue_.pop_front();
    }
  }
  // A silent or delayed answer waits, without blocking the server's end.
  pollfd stop{stop_pipe_[0], POLLIN, 0};
  if (answer.silent) {
    ::poll(&stop, 1, -1);
    return;
  }
  // A poll result of 0 means the delay ran out; otherwise nothing is sent.
  if (answer.delay.count() > 0 && ::poll(&stop, 1, static_cast<int>(answer.delay.count())) != 0) return;
  (void)!::send(fd, answer.raw.data(), answer.raw.size(), MSG_NOSIGNAL);
}

}  // namespace vt::test
