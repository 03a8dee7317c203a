#include "platform/desktop/http_web_host.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <glib.h>

#include <fmt/format.h>

#include "foundation/log.h"
#include "platform/desktop/http_connections.h"
#include "platform/desktop/main_thread.h"
#include "platform/loopback_guard.h"

namespace vt::platform {

namespace {

using namespace browser;
using namespace std::chrono_literals;

// Refusals are logged, but a flood of them writes one line per window.
constexpr int kRefusalsLoggedPerWindow = 20;
constexpr auto kRefusalWindow = 10s;

std::string lowercase_first(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

template <class Fields>
std::optional<std::string_view> field(const Fields& fields, std::string_view name) {
  auto it = fields.find(beast::string_view(name.data(), name.size()));
  if (it == fields.end()) return std::nullopt;
  return std::string_view(it->value().data(), it->value().size());
}

// Each place, and each displaced connection until it has ended, is a
// descriptor: under the usual soft limit of 1,024 the accepting would stop
// long before the places are full, and no newcomer could take a slow
// caller's place. The soft limit is raised as far as the hard one allows.
void allow_descriptors_for(std::size_t connections) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  const rlim_t wanted = static_cast<rlim_t>(2 * connections + 256);
  if (files.rlim_cur >= wanted) return;  // RLIM_INFINITY is the largest value
  files.rlim_cur = std::min(files.rlim_max, wanted);
  ::setrlimit(RLIMIT_NOFILE, &files);
}

class HttpWebHost final : public BrowserHost, public ServerSide {
 public:
  HttpWebHost(BrowserOptions options, PageSource pages, std::string token)
      : options_(options), pages_(std::move(pages)), token_(std::move(token)), io_(std::make_shared<asio::io_context>(1)),
        acceptor_(*io_), accept_retry_(*io_), refusal_window_start_(std::chrono::steady_clock::now()) {}

  ~HttpWebHost() override {
    *alive_ = false;
    stop_serving();
    connections_.clear();
    subscribers_.clear();
  }

  Result<void> bind() {
    beast::error_code ec;
    tcp::endpoint endpoint(asio::ip::address_v4::loopback(), options_.port);
    acceptor_.open(endpoint.protocol(), ec);
    // SO_REUSEADDR only lets a restart take the port while connections of
    // the last run linger; unlike SO_REUSEPORT it never lets a second
    // listener share the port.
    if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail(fmt::format("cannot listen on 127.0.0.1:{}: {}", options_.port, lowercase_first(ec.message())));
    port_ = acceptor_.local_endpoint().port();
    allow_descriptors_for(options_.limits.max_connections);
    return {};
  }

  std::string url() const override { return fmt::format("http://127.0.0.1:{}/#token={}", port_, token_); }
  std::uint16_t port() const override { return port_; }

  void run(WebHostClient& client) override {
    client_ = &client;
    loop_ = g_main_loop_new(nullptr, FALSE);
    accept();
    io_thread_ = std::thread([io = io_] { io->run(); });
    TerminationSignals signals([this] { close(); });
    auto alive = alive_;
    run_on_main_thread([this, alive] {
      if (*alive && client_ != nullptr) client_->on_ready();
    });
    g_main_loop_run(loop_);
    stop_serving();
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    client_ = nullptr;
  }

  void quit() override {
    auto alive = alive_;
    run_on_main_thread([this, alive] {
      if (*alive) close();
    });
  }

  void send_event(std::string envelope_json) override {
    auto event = std::make_shared<const std::string>(std::move(envelope_json));
    asio::post(*io_, [this, event] {
      // A stream that ends while it is handed an event leaves the set.
      std::vector<EventStream*> streams(subscribers_.begin(), subscribers_.end());
      for (EventStream* stream : streams)
        if (subscribers_.contains(stream)) stream->push(event);
    });
  }

  void set_theme(Theme) override {}  // the browser draws its own window

  bool open_external(const std::string&) override { return false; }

  // ServerSide: what the connections use, on the server's thread.
  const BrowserLimits& limits() const override { return options_.limits; }
  std::optional<Refusal> admit(const http::request_header<>& request, bool needs_token) const override {
    return check_request(port_, token_, field(request, "Host").value_or(""), field(request, "Origin"),
                         field(request, kTokenHeader), needs_token);
  }
  bool token_matches(std::string_view given) const override { return equal_in_constant_time(given, token_); }
  PageResponse page(std::string_view path) const override { return pages_(path); }

  void note_refusal(std::string_view method, std::string_view target, int status, std::string_view reason) override {
    auto now = std::chrono::steady_clock::now();
    if (now - refusal_window_start_ >= kRefusalWindow) {
      if (refusals_unlogged_ > 0)
        log::warn(log::kBridge, "{} more refused requests were not logged", refusals_unlogged_);
      refusal_window_start_ = now;
      refusals_logged_ = 0;
      refusals_unlogged_ = 0;
    }
    if (refusals_logged_++ >= kRefusalsLoggedPerWindow) {
      ++refusals_unlogged_;
      return;
    }
    log::warn(log::kBridge, "Refused {} {}: {} {}", method, log::redact_url(target), status, reason);
  }

  // The main thread runs the dispatcher (and the synchronous commands), as
  // in the window.
  void call(std::string body, std::weak_ptr<HttpSession> session) override {
    auto alive = alive_;
    run_on_main_thread([this, alive, body = std::move(body), session, io = io_]() mutable {
      if (!*alive || client_ == nullptr) return;
      client_->on_message(std::move(body), [session, io](BridgeReply reply) {
        asio::post(*io, [session, reply = std::move(reply)]() mutable {
          if (auto live = session.lock()) live->answer_call(std::move(reply));
        });
      });
    });
  }

  void forget(Connection* connection) override {
    places_.leave(*connection);
    connections_.erase(connection);
  }
  void awaiting_header(Connection* connection, bool awaiting) override {
    places_.set_awaiting_header(*connection, awaiting);
  }
  void take_over(Connection* from, std::shared_ptr<Connection> to) override {
    places_.hand_over(*from, *to);
    Connection* key = to.get();
    connections_.emplace(key, std::move(to));
    connections_.erase(from);
  }
  void subscribe(EventStream* stream) override { subscribers_.insert(stream); }
  void unsubscribe(EventStream* stream) override { subscribers_.erase(stream); }

 private:
  void accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
      if (ec) {
        // Out of descriptors, say: try again shortly rather than spin.
        log::warn(log::kBridge, "Could not accept a connection: {}", ec.message());
        accept_retry_.expires_after(100ms);
        accept_retry_.async_wait([this](beast::error_code wait_ec) {
          if (!wait_ec) accept();
        });
        return;
      }
      // Displaced connections end within moments; the second bound only
      // holds should they not.
      ConnectionPlaces::Admission admission;
      if (connections_.size() < 2 * options_.limits.max_connections) admission = places_.admit();
      if (!admission.admitted) {
        socket.close(ec);
      } else {
        if (admission.displaced != nullptr) static_cast<Connection*>(admission.displaced)->shut();
        socket.set_option(tcp::no_delay(true), ec);
        auto session = std::make_shared<HttpSession>(*this, std::move(socket));
        places_.sit(*session);
        connections_.emplace(session.get(), session);
        session->start();
      }
      accept();
    });
  }

  // A close of browser mode: the application's close request, then the end of the loop.
  void close() {
    if (closing_.exchange(true)) return;
    if (client_ != nullptr) client_->on_close_requested();
    if (loop_ != nullptr) g_main_loop_quit(loop_);
  }

  void stop_serving() {
    if (!io_thread_.joinable()) return;
    // Every connection is closed on the server's thread; the pages see
    // their event streams end.
    asio::post(*io_, [this] {
      beast::error_code ec;
      acceptor_.close(ec);
      accept_retry_.cancel();
      subscribers_.clear();
      for (auto& [_, connection] : connections_) connection->shut();
      connections_.clear();
      io_->stop();
    });
    io_thread_.join();
  }

  BrowserOptions options_;
  PageSource pages_;
  std::string token_;
  std::uint16_t port_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<asio::io_context> io_;
  tcp::acceptor acceptor_;
  asio::steady_timer accept_retry_;
  std::thread io_thread_;
  GMainLoop* loop_ = nullptr;
  WebHostClient* client_ = nullptr;
  std::atomic<bool> closing_{false};
  // The server's thread alone touches these.
  ConnectionPlaces places_{options_.limits.max_connections};
  std::unordered_map<Connection*, std::shared_ptr<Connection>> connections_;
  std::unordered_set<EventStream*> subscribers_;
  std::chrono::steady_clock::time_point refusal_window_start_;
  int refusals_logged_ = 0;
  int refusals_unlogged_ = 0;
};

}  // namespace

std::optional<Refusal> check_request(std::uint16_t port, std::string_view token, std::string_view host_header,
                                     std::optional<std::string_view> origin_header,
                                     std::optional<std::string_view> token_header, bool needs_token) {
  // Our own address under either name; anything else is another site's
  // (a rebound DNS name, say).
  if (!is_own_host(port, host_header)) return Refusal{403, "Forbidden: this server answers only to its own address"};
  if (origin_header && !is_own_http_origin(port, *origin_header))
    return Refusal{403, "Forbidden: requests from other sites are refused"};
  if (needs_token && !(token_header && equal_in_constant_time(*token_header, token)))
    return Refusal{401, std::string(kUnauthorized)};
  return std::nullopt;
}

Result<std::unique_ptr<BrowserHost>> make_browser_host(BrowserOptions options, PageSource pages) {
  auto host = std::make_unique<HttpWebHost>(options, std::move(pages), random_hex(32));
  TRY(host->bind());
  return std::unique_ptr<BrowserHost>(std::move(host));
}

}  // namespace vt::platform
