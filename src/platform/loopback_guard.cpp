// Tokens and address checks of the loopback servers.
#include "platform/loopback_guard.h"

#include <sys/random.h>

#include <fmt/format.h>

namespace vt::platform {

// getrandom may deliver fewer bytes than asked for, so the loop continues from what is already
// filled.
std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  std::size_t filled = 0;
  while (filled < bytes) {
    ssize_t n = getrandom(raw.data() + filled, bytes - filled, 0);
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
  std::string hex;
  hex.reserve(bytes * 2);
  for (unsigned char b : raw) hex += fmt::format("{:02x}", b);
  return hex;
}

// Differences are gathered over the full length instead of stopping at the first, so timing does
// not tell where they lie. Unequal lengths do return at once.
bool equal_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool is_own_host(std::uint16_t port, std::string_view host_header) {
  return host_header == fmt::format("127.0.0.1:{}", port) || host_header == fmt::format("localhost:{}", port);
}

bool is_own_http_origin(std::uint16_t port, std::string_view origin) {
  return origin.starts_with("http://") && is_own_host(port, origin.substr(7));
}

}  // namespace vt::platform
