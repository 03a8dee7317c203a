// The connections of browser mode's server (http_web_host.h), on Boost.Beast:
// one that answers requests one after another, and one that carries a
// page's events over a WebSocket. Everything here runs on the server's one
// thread; what a connection needs of the server it asks through ServerSide.
// Only the server's own sources include this header.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/connection_places.h"
#include "platform/desktop/http_web_host.h"

namespace vt::platform::browser {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

inline constexpr std::string_view kUnauthorized = "Unauthorized: open the address that `voltaryne serve` printed";

class Connection;
class EventStream;
class HttpSession;

// What the connections need of the server.
class ServerSide {
 public:
  virtual ~ServerSide() = default;
  virtual const BrowserLimits& limits() const = 0;
  // The admission rule (check_request) applied to a request's header.
  virtual std::optional<Refusal> admit(const http::request_header<>& request, bool needs_token) const = 0;
  virtual bool token_matches(std::string_view given) const = 0;
  virtual PageResponse page(std::string_view path) const = 0;
  // Logs a refused request: what was asked and why, never a header's value.
  virtual void note_refusal(std::string_view method, std::string_view target, int status, std::string_view reason) = 0;
  // Hands a call to the application; its answer comes back through
  // HttpSession::answer_call, if the session is still there.
  virtual void call(std::string body, std::weak_ptr<HttpSession> session) = 0;
  // The server keeps each connection alive, in its place, until the
  // connection forgets itself.
  virtual void forget(Connection* connection) = 0;
  // A connection waits for a request's header (or an event stream for its
  // token), or no longer does: while it waits, a newcomer may take its place.
  virtual void awaiting_header(Connection* connection, bool awaiting) = 0;
  // `to` takes the place of `from`, which the server forgets.
  virtual void take_over(Connection* from, std::shared_ptr<Connection> to) = 0;
  // The event streams whose token was accepted get every event.
  virtual void subscribe(EventStream* stream) = 0;
  virtual void unsubscribe(EventStream* stream) = 0;
};

// A connection the server keeps, in one of its places, until it ends; shut()
// closes its socket at once.
class Connection : public std::enable_shared_from_this<Connection>, public ConnectionPlaces::Seat {
 public:
  virtual ~Connection() = default;
  virtual void shut() = 0;
};

// One page's WebSocket of events.
class EventStream final : public Connection {
 public:
  EventStream(ServerSide& host, beast::tcp_stream stream);
  void start(http::request<http::empty_body> upgrade);
  void push(const std::shared_ptr<const std::string>& event);
  void shut() override;

 private:
  std::shared_ptr<EventStream> self() { return std::static_pointer_cast<EventStream>(shared_from_this()); }
  void on_accepted(beast::error_code ec);
  void on_token(beast::error_code ec);
  void read_next();
  void write_next();
  void end();

  ServerSide& host_;
  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer token_deadline_;
  beast::flat_buffer incoming_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  bool authorized_ = false;
  bool writing_ = false;
  bool ended_ = false;
};

// One connection answering requests, one after another.
class HttpSession final : public Connection {
 public:
  HttpSession(ServerSide& host, tcp::socket socket) : host_(host), stream_(std::move(socket)) {}
  void start() { read_header(); }
  void answer_call(BridgeReply reply);
  void shut() override;

 private:
  std::shared_ptr<HttpSession> self() { return std::static_pointer_cast<HttpSession>(shared_from_this()); }
  void read_header();
  void on_header(beast::error_code ec);
  void serve_page(std::string_view path, bool head_only, bool close);
  void read_call_body();
  void on_call_body(beast::error_code ec);
  void upgrade_to_event_stream();
  void respond(http::status status, std::string_view text, bool close);
  std::string too_large() const;
  void send(http::response<http::string_body> response, bool close);
  void end();

  ServerSide& host_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> header_;
  std::optional<http::request_parser<http::string_body>> call_;
  std::shared_ptr<http::response<http::string_body>> response_;
  std::shared_ptr<http::response<http::empty_body>> interim_;
  bool call_keep_alive_ = false;
  bool ended_ = false;
};

}  // namespace vt::platform::browser
