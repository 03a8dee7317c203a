/*
 * Answers requests one after another on a kept-open connection, or turns one into a WebSocket that
 * pushes events to a page. A session loops from reading a header through routing and answering
 * back to the next header; a call leaves the loop while the application works and rejoins it with
 * the answer. Each pending read or write holds a shared pointer to its connection, and the server
 * holds another until the connection ends and is forgotten. An event stream must receive the token
 * before it is subscribed, and after that it reads only to notice pings and a close.
 */
#include "platform/desktop/http_connections.h"

#include <limits>

#include <fmt/format.h>

namespace vt::platform::browser {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kBridgePrefix = "/bridge/";
constexpr std::string_view kInvokePath = "/bridge/invoke";
constexpr std::string_view kEventsPath = "/bridge/events";
constexpr std::string_view kConnectedEvent = R"({"event":"bridge://connection","payload":{"state":"connected"}})";
constexpr std::size_t kHeaderLimit = 16 * 1024;
constexpr std::size_t kTokenMessageLimit = 1024;
// Events waiting for a page that stopped reading; past this it is dropped,
// and the page connects again.
constexpr std::size_t kMaxQueuedEvents = 10000;
// A page's event stream is pinged when quiet, and closed when the page no
// longer answers.
constexpr auto kEventStreamIdleTimeout = 60s;

// A request this server cannot read, as opposed to a connection that ended
// or fell silent.
bool malformed(beast::error_code ec) {
  // Any HTTP parser error yields the category that they all share. Time-outs and socket errors
  // belong to other categories, so they are not answered with a 400.
  static const auto& http_errors = beast::error_code(http::error::bad_method).category();
  return ec.category() == http_errors && ec != http::error::end_of_stream && ec != http::error::partial_message;
}

}  // namespace

// --- HttpSession

std::string HttpSession::too_large() const {
  // The shift turns bytes into whole MiB, rounding down: 67,108,864 becomes 64.
  return fmt::format("Payload Too Large: a call carries at most {} MiB", host_.limits().max_call_size >> 20);
}

void HttpSession::read_header() {
  // A parser reads a single message, so each request gets a new one. The buffer is kept, since it
  // may already hold the start of the next request.
  header_.emplace();
  header_->header_limit(kHeaderLimit);
  // The size a request announces is judged once it is admitted (see on_header).
  header_->body_limit(std::numeric_limits<std::uint64_t>::max());
  // An idle connection waits for its next request within the same time.
  stream_.expires_after(host_.limits().header_timeout);
  host_.awaiting_header(this, true);
  http::async_read_header(stream_, buffer_, *header_,
                          [self = self()](beast::error_code ec, std::size_t) { self->on_header(ec); });
}

void HttpSession::on_header(beast::error_code ec) {
  host_.awaiting_header(this, false);
  // Tested before malformed(), which would also match this error and answer with a plain 400.
  if (ec == http::error::header_limit)
    return respond(http::status::request_header_fields_too_large, "Request header too large", true);
  if (malformed(ec)) return respond(http::status::bad_request, "Bad request", true);
  if (ec) return end();  // closed, or silent too long

  const auto& request = header_->get();
  std::string_view target(request.target().data(), request.target().size());
  std::string_view path = target.substr(0, target.find('?'));
  std::string_view method(request.method_string().data(), request.method_string().size());
  // A body that this server will not read: the connection ends after the answer.
  bool unread_body = header_->chunked() || header_->content_length().value_or(0) > 0;
  // Unread body bytes would otherwise be parsed as the next request's header. A refused POST
  // announcing 12 bytes therefore closes the connection, even when the client asked to keep it.
  bool close = unread_body || !request.keep_alive();
  bool bridge = path.starts_with(kBridgePrefix);
  bool events = path == kEventsPath;

  // The event stream is admitted by Host and Origin here, by its token once open.
  if (auto refusal = host_.admit(request, bridge && !events)) {
    host_.note_refusal(method, target, refusal->status, refusal->text);
    return respond(static_cast<http::status>(refusal->status), refusal->text, close);
  }
  if (events) {
    if (request.method() == http::verb::get && websocket::is_upgrade(request) && !unread_body)
      return upgrade_to_event_stream();
    return respond(http::status::upgrade_required, "Upgrade Required: the events come over a WebSocket", close);
  }
  if (path == kInvokePath) {
    if (request.method() != http::verb::post) return respond(http::status::method_not_allowed, "Method Not Allowed", close);
    // A chunked body announces no length and counts as 0 here; the limit set in read_call_body
    // stops it while it is being read.
    if (header_->content_length().value_or(0) > host_.limits().max_call_size)
      return respond(http::status::payload_too_large, too_large(), true);
    return read_call_body();
  }
  if (bridge) return respond(http::status::not_found, "Not found", close);
  if (request.method() != http::verb::get && request.method() != http::verb::head)
    return respond(http::status::method_not_allowed, "Method Not Allowed", close);
  serve_page(path, request.method() == http::verb::head, close);
}

void HttpSession::serve_page(std::string_view path, bool head_only, bool close) {
  PageResponse page = host_.page(path);
  http::response<http::string_body> response(static_cast<http::status>(page.status), 11);
  for (const auto& [name, value] : page.headers) response.set(name, value);
  response.set(http::field::content_type, page.content_type);
  // Served as it is: the assets are held compressed in the executable, and
  // compressing them again for every request costs far more than loopback
  // saves.
  response.body() = std::move(page.body);
  // Sets Content-Length from the body, so it must come before a HEAD answer's body is cleared: a
  // page of 500 bytes still announces 500.
  response.prepare_payload();
  if (head_only) response.body().clear();
  send(std::move(response), close);
}

void HttpSession::read_call_body() {
  // Read before the header parser is moved from on the next line.
  bool expects_continue = beast::iequals(header_->get()[http::field::expect], "100-continue");
  // The new parser takes over the header already read and goes on with the body as a string.
  call_.emplace(std::move(*header_));
  header_.reset();
  call_->body_limit(host_.limits().max_call_size);
  stream_.expires_after(host_.limits().body_timeout);
  auto read_body = [self = self()] {
    http::async_read(self->stream_, self->buffer_, *self->call_,
                     [self](beast::error_code ec, std::size_t) { self->on_call_body(ec); });
  };
  if (!expects_continue) return read_body();
  // A client that sent this expectation may hold its body back until it sees the 100 answer. The
  // answer is a member because it must outlive the asynchronous write.
  interim_ = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
  http::async_write(stream_, *interim_, [self = self(), read_body](beast::error_code ec, std::size_t) {
    if (ec) return self->end();
    read_body();
  });
}

void HttpSession::on_call_body(beast::error_code ec) {
  if (ec == http::error::body_limit)
    return respond(http::status::payload_too_large, too_large(), true);
  if (ec) return end();
  // The application may take as long as it needs; send() sets a time limit again for the answer.
  stream_.expires_never();
  // Kept aside for answer_call, because the parser holding the request is released below.
  call_keep_alive_ = call_->get().keep_alive();
  std::string body = std::move(call_->get().body());
  call_.reset();
  // The session is passed as a weak pointer and nothing is pending on the socket, so during the
  // call the server's own reference keeps it alive.
  host_.call(std::move(body), self());
}

// A failed call is also sent with status 200; only the envelope tells them apart. A successful
// reply of 42 becomes {"ok":true,"value":42}.
void HttpSession::answer_call(BridgeReply reply) {
  if (ended_) return;
  // Wrapped where it lies: an answer may be hundreds of MiB (a map layer),
  // and the JSON writer leaves room for the envelope after a long text.
  const std::string_view head = reply.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  std::string body = std::move(reply.json);
  body.insert(0, head);
  body.push_back('}');
  http::response<http::string_body> response(http::status::ok, 11);
  response.set(http::field::content_type, "application/json");
  response.set(http::field::cache_control, "no-store");
  response.body() = std::move(body);
  response.prepare_payload();
  send(std::move(response), !call_keep_alive_);
}

void HttpSession::upgrade_to_event_stream() {
  auto stream = std::make_shared<EventStream>(host_, std::move(stream_));
  // The socket now belongs to the event stream. Marked as ended, this session will not close or
  // forget anything later.
  ended_ = true;
  // The server drops its reference to this session here; the running handler still holds one, so
  // header_ can be used on the next line.
  host_.take_over(this, stream);
  stream->start(header_->release());
}

void HttpSession::respond(http::status status, std::string_view text, bool close) {
  http::response<http::string_body> response(status, 11);
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.set(http::field::cache_control, "no-store");
  if (status == http::status::upgrade_required) response.set(http::field::upgrade, "websocket");
  response.body() = std::string(text);
  response.prepare_payload();
  send(std::move(response), close);
}

void HttpSession::send(http::response<http::string_body> response, bool close) {
  response.keep_alive(!close);
  // Held as a member until the write completes, since the write refers to the message and does not
  // copy it.
  response_ = std::make_shared<http::response<http::string_body>>(std::move(response));
  stream_.expires_after(host_.limits().body_timeout);
  http::async_write(stream_, *response_, [self = self(), close](beast::error_code ec, std::size_t) {
    self->response_.reset();
    if (ec || close) return self->end();
    self->read_header();
  });
}

// Leaves ended_ unset: a pending read or write then fails, and its handler calls end(), which
// gives the place back.
void HttpSession::shut() {
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
  stream_.close();
}

void HttpSession::end() {
  if (ended_) return;
  ended_ = true;
  shut();
  host_.forget(this);
}

// --- EventStream

EventStream::EventStream(ServerSide& host, beast::tcp_stream stream)
    : host_(host), ws_(std::move(stream)), token_deadline_(ws_.get_executor()) {}

void EventStream::start(http::request<http::empty_body> upgrade) {
  beast::get_lowest_layer(ws_).expires_never();  // the WebSocket keeps its own time-outs
  websocket::stream_base::timeout timeouts;
  timeouts.handshake_timeout = host_.limits().header_timeout;
  timeouts.idle_timeout = kEventStreamIdleTimeout;
  timeouts.keep_alive_pings = true;
  ws_.set_option(timeouts);
  // Set once for the whole stream, so it also bounds whatever the page sends after its token.
  ws_.read_message_max(kTokenMessageLimit);
  ws_.async_accept(upgrade, [self = self()](beast::error_code ec) { self->on_accepted(ec); });
}

void EventStream::on_accepted(beast::error_code ec) {
  if (ec) return end();
  // The idle time-out is not enough here, since a page that answers pings but sends no token would
  // stay open.
  token_deadline_.expires_after(host_.limits().header_timeout);
  token_deadline_.async_wait([self = self()](beast::error_code wait_ec) {
    // Cancelling cannot recall a timer that has already fired, so the flag is checked too.
    if (!wait_ec && !self->authorized_) self->end();
  });
  ws_.async_read(incoming_, [self = self()](beast::error_code read_ec, std::size_t) { self->on_token(read_ec); });
}

void EventStream::on_token(beast::error_code ec) {
  token_deadline_.cancel();
  if (ec) return end();
  std::string given = beast::buffers_to_string(incoming_.data());
  incoming_.clear();
  if (!host_.token_matches(given)) {
    host_.note_refusal("GET", kEventsPath, 401, kUnauthorized);
    // The upgrade is complete and an HTTP status can no longer be sent, so the refusal travels as
    // a close code. The stream was never subscribed and gets no events meanwhile.
    ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(kEventStreamUnauthorized), beast::string_view(kUnauthorized.data(), kUnauthorized.size())),
                    [self = self()](beast::error_code) { self->end(); });
    return;
  }
  authorized_ = true;
  host_.awaiting_header(this, false);
  host_.subscribe(this);
  // Runs in the same handler as the subscription, on the server's one thread, so this is the first
  // event in the queue.
  push(std::make_shared<const std::string>(kConnectedEvent));
  read_next();
}

void EventStream::read_next() {
  // Nothing the page sends matters now; reading answers its pings and sees its close.
  ws_.async_read(incoming_, [self = self()](beast::error_code ec, std::size_t) {
    if (ec) return self->end();
    self->incoming_.clear();
    self->read_next();
  });
}

// The text is shared between streams, not copied for each. The count includes the event being
// written: with 10,000 queued, the next push ends the stream.
void EventStream::push(const std::shared_ptr<const std::string>& event) {
  if (ended_) return;
  if (queue_.size() >= kMaxQueuedEvents) return end();  // the page reconnects
  queue_.push_back(event);
  if (!writing_) write_next();
}

void EventStream::write_next() {
  writing_ = true;
  ws_.text(true);
  // A WebSocket stream allows one write at a time, which writing_ ensures. The event stays at the
  // front until its write completes, because the buffer points into it.
  ws_.async_write(asio::buffer(*queue_.front()), [self = self()](beast::error_code ec, std::size_t) {
    self->queue_.pop_front();
    if (ec) return self->end();
    if (self->queue_.empty())
      self->writing_ = false;
    else
      self->write_next();
  });
}

void EventStream::shut() {
  beast::error_code ec;
  beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
  beast::get_lowest_layer(ws_).close();
}

// Reached from failed reads, writes, the deadline or a full queue, and acts once. The queue is
// left as it is: a write in progress still uses its front, and that write's handler removes it.
void EventStream::end() {
  if (ended_) return;
  ended_ = true;
  token_deadline_.cancel();
  host_.unsubscribe(this);
  shut();
  host_.forget(this);
}


}  // namespace vt::platform::browser
