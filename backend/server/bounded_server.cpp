// Deadlines and a connection cap for cpp-httplib's server: each connection
// runs on a thread of its own over a stream whose every wait ends at the
// connection's current deadline, and holds one of a fixed number of places,
// which a newcomer may take from a connection still waiting for a header.
#include "backend/server/bounded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/connection_places.h"

namespace vt::backend {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks whether the server is stopping.
constexpr auto kStopCheck = std::chrono::milliseconds(200);

// One connection: its socket and its deadline, read through a small buffer
// (httplib reads a header one byte at a time).
class Connection final : public httplib::Stream {
 public:
  Connection(int fd, const std::atomic<socket_t>& listener) : fd_(fd), listener_(listener) {}

  Clock::time_point deadline = Clock::time_point::max();

  // Waits until the socket is ready for `events`; false when the time is up,
  // the server stops or the wait fails.
  bool wait(short events, Clock::time_point until) const {
    for (;;) {
      if (listener_.load() == INVALID_SOCKET) return false;
      const auto now = Clock::now();
      if (now >= until) return false;
      const auto slice = std::min<Clock::duration>(until - now, kStopCheck);
      pollfd p{fd_, events, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
      if (ready > 0) return true;  // an error or hang-up shows in the read or write that follows
      if (ready < 0 && errno != EINTR) return false;
    }
  }
  bool has_buffered() const { return begin_ < end_; }

  bool is_readable() const override { return has_buffered() || wait(POLLIN, deadline); }
  bool is_writable() const override { return wait(POLLOUT, deadline); }

  ssize_t read(char* ptr, size_t size) override {
    if (!has_buffered()) {
      if (!wait(POLLIN, deadline)) return -1;
      ssize_t n;
      do n = ::recv(fd_, buffer_, sizeof buffer_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!wait(POLLOUT, deadline)) return -1;
    ssize_t n;
    do n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  template <class Get>
  void address(Get get, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    ip.clear();
    port = 0;
    if (get(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
      ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
      ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
      port = ntohs(in6->sin6_port);
    }
    ip = text;
  }

  int fd_;
  const std::atomic<socket_t>& listener_;
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// The connection this thread serves and its server's limits.
thread_local Connection* current_connection = nullptr;
thread_local const ConnectionLimits* current_limits = nullptr;
// Set while a connection beyond the cap is handed over to be closed.
thread_local bool refuse_connection = false;

}  // namespace

// The places of the server (platform/connection_places.h) under a lock, and
// the connection threads alive. A connection waiting for a request's header
// may be displaced by a newcomer; one whose request is under way keeps its
// place.
class BoundedServer::Places {
 public:
  struct Seat : platform::ConnectionPlaces::Seat {
    int fd = -1;
  };

  explicit Places(std::size_t cap) : cap_(cap), places_(cap) {}

  // On the accepting thread: whether a new connection gets a place (and a
  // thread), after displacing the longest wait for a header if need be.
  bool admit() {
    std::lock_guard lock(mutex_);
    // Displaced connections end within moments; this only bounds the
    // threads should they not.
    if (threads_ >= 2 * cap_) return false;
    const auto admission = places_.admit();
    if (!admission.admitted) return false;
    // The displaced connection's thread sees its socket shut and ends; the
    // descriptor stays open until that thread has left its seat.
    if (admission.displaced != nullptr) ::shutdown(static_cast<Seat*>(admission.displaced)->fd, SHUT_RDWR);
    ++threads_;
    return true;
  }
  // An admitted connection whose thread could not be made.
  void unadmit() {
    std::lock_guard lock(mutex_);
    places_.unadmit();
    --threads_;
  }
  void thread_ended() {
    std::lock_guard lock(mutex_);
    --threads_;
    ended_.notify_all();  // under the lock: the places may go once it is released
  }
  void wait_until_all_ended() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return threads_ == 0; });
  }

  // The connection on this thread from its first header wait to its close.
  void sit(Seat& seat) {
    std::lock_guard lock(mutex_);
    places_.sit(seat);
  }
  void leave(Seat& seat) {
    std::lock_guard lock(mutex_);
    places_.leave(seat);
  }
  void set_awaiting_header(Seat& seat, bool awaiting) {
    std::lock_guard lock(mutex_);
    places_.set_awaiting_header(seat, awaiting);
  }

 private:
  const std::size_t cap_;
  std::mutex mutex_;
  std::condition_variable ended_;
  platform::ConnectionPlaces places_;
  std::size_t threads_ = 0;  // connection threads alive
};

namespace {

// The places and the seat of the connection this thread serves.
thread_local BoundedServer::Places* current_places = nullptr;
thread_local BoundedServer::Places::Seat* current_seat = nullptr;

// A thread for each connection that gets a place; one that does not is
// closed at once on the accepting thread.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::shared_ptr<BoundedServer::Places> places) : places_(std::move(places)) {}

  void enqueue(std::function<void()> fn) override {
    auto task = std::make_shared<std::function<void()>>(std::move(fn));
    if (places_->admit()) {
      try {
        std::thread([places = places_, task]() mutable {
          (*task)();
          task.reset();
          places->thread_ended();
        }).detach();
        return;
      } catch (const std::system_error&) {
        places_->unadmit();
      }
    }
    refuse_connection = true;
    (*task)();
    refuse_connection = false;
  }

  void shutdown() override { places_->wait_until_all_ended(); }

 private:
  std::shared_ptr<BoundedServer::Places> places_;
};

void close_socket(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace

BoundedServer::BoundedServer(ConnectionLimits limits)
    : limits_(limits), places_(std::make_shared<Places>(limits_.max_connections)) {
  new_task_queue = [places = places_] { return new ConnectionThreads(places); };
  keep_alive_max_count_ = limits_.max_requests_per_connection;
  // What the Keep-Alive header of each answer tells the caller.
  keep_alive_timeout_sec_ = std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(limits_.idle_timeout).count());
  // The library's default sets SO_REUSEPORT, which lets a second backend
  // listen on the same port and take half of the first one's callers.
  // SO_REUSEADDR only lets a restart take the port while old connections
  // linger.
  set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

std::optional<int> BoundedServer::bind_listener(const std::string& host, int port) {
  const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
  if (bound <= 0) return std::nullopt;
  // The library listens with a backlog of 5: callers beyond it would wait
  // for the system to retry their connection, a second and more each time.
  ::listen(svr_sock_, static_cast<int>(std::min<std::size_t>(limits_.max_connections, INT_MAX)));
  return bound;
}

void BoundedServer::header_received() {
  if (current_connection) current_connection->deadline = Clock::now() + current_limits->body_timeout;
  if (current_places && current_seat) current_places->set_awaiting_header(*current_seat, false);
}

void BoundedServer::handling_started() {
  if (current_connection) current_connection->deadline = Clock::time_point::max();
}

void BoundedServer::answer_started() {
  if (current_connection) current_connection->deadline = Clock::now() + current_limits->body_timeout;
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  if (refuse_connection) {
    close_socket(sock);
    return false;
  }
  // Answers go out in several writes (header, body): without this each
  // waits for the caller's delayed acknowledgement.
  const int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  Connection connection(sock, svr_sock_);
  Places::Seat seat;
  seat.fd = sock;
  places_->sit(seat);
  current_connection = &connection;
  current_limits = &limits_;
  current_places = places_.get();
  current_seat = &seat;
  bool served = false;
  // The first header is due within the header time-out of the connection's
  // start; each later one within the idle time-out and then the header's.
  Clock::time_point header_due = Clock::now() + limits_.header_timeout;
  for (std::size_t count = 1; count <= limits_.max_requests_per_connection; ++count) {
    if (!connection.has_buffered() && !connection.wait(POLLIN, header_due)) break;
    if (count > 1) header_due = Clock::now() + limits_.header_timeout;
    connection.deadline = header_due;
    bool closed = false;
    served = process_request(connection, count == limits_.max_requests_per_connection, closed, nullptr);
    if (!served || closed) break;
    header_due = Clock::now() + limits_.idle_timeout;
    places_->set_awaiting_header(seat, true);
  }
  current_connection = nullptr;
  current_limits = nullptr;
  current_places = nullptr;
  current_seat = nullptr;
  places_->leave(seat);
  close_socket(sock);
  return served;
}

}  // namespace vt::backend
