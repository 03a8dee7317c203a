#include "platform/random_text.h"

#include "platform/loopback_guard.h"

namespace vt::platform {

std::string random_uuid() {
  std::string hex = random_hex(16);
  hex[12] = '4';  // the version
  // The variant: the top two bits of the ninth byte are 1 and 0.
  const int nibble = hex[16] <= '9' ? hex[16] - '0' : hex[16] - 'a' + 10;
  hex[16] = "89ab"[nibble & 3];
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

}  // namespace vt::platform
