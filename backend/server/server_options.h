// The command line of `voltaryne-backend`:
//
//   voltaryne-backend --host 127.0.0.1 --port 8000 [--workers N] [--allow-origin ORIGIN]...
//
// --host must be a loopback address (127.0.0.0/8, ::1 or localhost): the
// backend reads and writes the user's files for whoever calls it, so it never
// listens where another machine can reach it. --port 0 takes any free port.
// --workers is the number of queued jobs run side by side (default 1).
// --allow-origin names a further origin of the application's own page whose
// requests are answered across origins (the page of browser mode,
// "http://127.0.0.1:PORT"); the window's page, "voltaryne://app", always is.
//
// When the environment holds VOLTARYNE_BACKEND_TOKEN, every request must
// carry that token in the header X-Voltaryne-Token, the page's included (it
// gets the token from the application, never from a URL); an allowed Origin
// only lets the page read the answers. The token goes through the
// environment, not the command line, which other users of the machine can
// read.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"

namespace vt::backend {

inline constexpr std::string_view kPageOrigin = "voltaryne://app";
inline constexpr std::string_view kTokenVariable = "VOLTARYNE_BACKEND_TOKEN";
inline constexpr std::string_view kTokenHeader = "X-Voltaryne-Token";

// The bounds of each connection (bounded_server.h), as browser mode's server
// has them.
struct ConnectionLimits {
  // The request line and headers must arrive within this.
  std::chrono::milliseconds header_timeout{10'000};
  // The body within this of the header, and an answer be taken within it.
  std::chrono::milliseconds body_timeout{60'000};
  // A connection idle this long between two requests is closed.
  std::chrono::milliseconds idle_timeout{2'000};
  // Connections served at once. Beyond them a newcomer takes the place of
  // the connection that has waited longest for a request's header; it is
  // closed at once only when every place holds a request under way.
  std::size_t max_connections = 128;
  // Requests served on one connection before it is closed.
  std::size_t max_requests_per_connection = 100;
};

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8000;
  std::size_t workers = 1;
  std::vector<std::string> allowed_origins{std::string(kPageOrigin)};
  std::optional<std::string> token;
  ConnectionLimits limits;
};

// Reads the arguments (after the program name) and the token; a refusal is
// one line that says what is wrong.
Result<ServerOptions> parse_server_options(const std::vector<std::string>& args,
                                           std::optional<std::string> token);

// 127.0.0.0/8 written as four decimal numbers, ::1, or localhost.
bool is_loopback_host(std::string_view host);

// voltaryne://app, or http:// with 127.0.0.1 or localhost and a port.
bool is_application_origin(std::string_view origin);

inline constexpr std::string_view kUsage =
    "Usage: voltaryne-backend --host 127.0.0.1 --port PORT [--workers N] [--allow-origin ORIGIN]...";

}  // namespace vt::backend
