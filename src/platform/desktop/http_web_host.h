// Browser mode: the page, its calls and its events over HTTP on 127.0.0.1,
// for machines without a display and for end-to-end tests.
//
//   GET  /...            the page's files (no token needed; they hold no secrets)
//   POST /bridge/invoke  one call, {"cmd", "args"} -> {"ok": true, "value": ...}
//                        or {"ok": false, "error": "..."}
//   GET  /bridge/events  a WebSocket: the page sends the token as its first
//                        message; every message after that is an event
//                        {"event", "payload"}, the first one being
//                        {"event": "bridge://connection", "payload": {"state": "connected"}}.
//                        A wrong token closes it with code 4401.
//
// A random token is made per launch and carried in the fragment of the
// address to open (so it never appears in a request line or a Referer); the
// calls must carry it in the X-Voltaryne-Token header. Every request must
// name our own address as Host, and a request that names an Origin must name
// ours: another site in the user's browser can neither call a command nor
// read an event. Refusals are logged, without the token.
//
// The server runs on one thread of its own (Boost.Asio and Boost.Beast),
// waiting on every connection without holding a thread for it: any number of
// tabs can keep their event streams open while calls are answered (events
// over a WebSocket also leave the browser's six connections per address to
// the calls). What one connection can hold is bounded: its request header in
// size and time, a body only on the call path, read only after the request
// was admitted, within a size and a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/result.h"
#include "platform/desktop/web_host.h"
#include "platform/loopback_guard.h"

namespace vt::platform {

inline constexpr std::string_view kTokenHeader = "X-Voltaryne-Token";
// The close code of an event stream whose token was wrong.
inline constexpr unsigned short kEventStreamUnauthorized = 4401;

struct BrowserLimits {
  // A request's header must arrive within this; it also ends a connection
  // that stays idle between requests, and a WebSocket that does not send the
  // token.
  std::chrono::milliseconds header_timeout{10'000};
  // A call's body must arrive within this, and an answer be taken.
  std::chrono::milliseconds body_timeout{60'000};
  std::size_t max_call_size = std::size_t{64} << 20;
  // Places for connections: when every one is taken, a newcomer takes the
  // place of the connection that has waited longest for a request's header
  // (or an event stream for its token), which is closed; only when every
  // place holds a request under way or a page's event stream is the
  // newcomer closed at once (platform/connection_places.h).
  std::size_t max_connections = 1000;
};

struct BrowserOptions {
  std::uint16_t port = 0;  // 0: any free port
  BrowserLimits limits;
};

class BrowserHost : public WebHost {
 public:
  // The address to open, with the token.
  virtual std::string url() const = 0;
  virtual std::uint16_t port() const = 0;
};

// Binds 127.0.0.1 for this process alone (the port is taken from here on)
// without serving yet. A port in use fails with "cannot listen on
// 127.0.0.1:PORT: address already in use".
Result<std::unique_ptr<BrowserHost>> make_browser_host(BrowserOptions options, PageSource pages);

// The admission rule of one request. Returns the refusal's status and
// text, or none when the request may proceed.
std::optional<Refusal> check_request(std::uint16_t port, std::string_view token, std::string_view host_header,
                                     std::optional<std::string_view> origin_header,
                                     std::optional<std::string_view> token_header, bool needs_token);

}  // namespace vt::platform
