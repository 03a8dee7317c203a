// What the loopback HTTP servers of ours (browser mode, the analysis backend)
// share to tell their own callers from everyone else: a per-launch token from
// the kernel's random source, a comparison of tokens that takes the same time
// whatever they hold, and the test that a request's Host names our own
// address (a rebound DNS name of another site does not).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vt::platform {

// A refused request: the status to answer and a plain-text reason.
struct Refusal {
  int status;
  std::string text;
};

// `bytes` random bytes as lower-case hex (twice as many characters).
std::string random_hex(std::size_t bytes);

bool equal_in_constant_time(std::string_view a, std::string_view b);

// Whether the Host header names 127.0.0.1 or localhost with our port.
bool is_own_host(std::uint16_t port, std::string_view host_header);

// "http://127.0.0.1:{port}" and "http://localhost:{port}": the origins of a
// page we serve ourselves.
bool is_own_http_origin(std::uint16_t port, std::string_view origin);

}  // namespace vt::platform
