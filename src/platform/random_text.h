// Random identifiers: UUIDs of version 4, for terminal sessions. (Random
// tokens are random_hex in loopback_guard.h.)
#pragma once

#include <string>

namespace vt::platform {

// A random UUID of version 4 (RFC 4122 variant), written in the hyphenated
// 8-4-4-4-12 form in lower-case hexadecimal.
std::string random_uuid();

}  // namespace vt::platform
