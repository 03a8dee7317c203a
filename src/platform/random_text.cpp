#include "platform/random_text.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vt::platform {

namespace {

// getrandom blocks only until the kernel's pool is first seeded, early in
// boot; it does not fail on a running system. If it ever did, going on with
// predictable bytes would be worse than stopping.
void fill_random(std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::getrandom(out, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("voltaryne: the system's random source failed");
      std::abort();
    }
    out += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::string hex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace

std::string random_hex(std::size_t bytes) {
  std::vector<std::uint8_t> buffer(bytes);
  fill_random(buffer.data(), buffer.size());
  return hex(buffer.data(), buffer.size());
}

std::string random_uuid() {
  std::uint8_t b[16];
  fill_random(b, sizeof b);
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  return hex(b, 4) + "-" + hex(b + 4, 2) + "-" + hex(b + 6, 2) + "-" + hex(b + 8, 2) + "-" + hex(b + 10, 6);
}

}  // namespace vt::platform
