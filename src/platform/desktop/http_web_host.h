// Browser mode: the page, its calls and its events over HTTP on 127.0.0.1,
// for machines without a display and for end-to-end tests.
//
//   GET  /...            the page's files (no token needed; they hold no secrets)
//   POST /bridge/invoke  one call, {"cmd", "args"} -> {"ok": true, "value": ...}
//                        or {"ok": false, "error": "..."}
//   GET  /bridge/events  the events, as Server-Sent Events ({"event", "payload"})
//
// A random token is made per launch and carried in the fragment of the
// address to open (so it never appears in a request line or a Referer); the
// bridge requests must carry it in the X-Voltaryne-Token header. Every
// request must name our own address as Host, and a request that names an
// Origin must name ours: another site in the user's browser can neither
// call a command nor read an event.
#pragma once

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

struct BrowserOptions {
  std::uint16_t port = 0;  // 0: any free port
};

class BrowserHost : public WebHost {
 public:
  // The address to open, with the token.
  virtual std::string url() const = 0;
  virtual std::uint16_t port() const = 0;
};

// Binds 127.0.0.1 (the port is taken from here on) without serving yet.
Result<std::unique_ptr<BrowserHost>> make_browser_host(BrowserOptions options, PageSource pages);

// The admission rule of one request. Returns the refusal's status and
// text, or none when the request may proceed.
std::optional<Refusal> check_request(std::uint16_t port, std::string_view token, std::string_view host_header,
                                     std::optional<std::string_view> origin_header,
                                     std::optional<std::string_view> token_header, bool needs_token);

}  // namespace vt::platform
