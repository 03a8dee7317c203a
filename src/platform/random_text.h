// Unguessable texts from the system's random source: per-launch tokens and
// session identifiers.
#pragma once

#include <cstddef>
#include <string>

namespace vt::platform {

// `bytes` random bytes written as lower-case hexadecimal (twice as many characters).
std::string random_hex(std::size_t bytes);

// A random UUID of version 4 (RFC 4122 variant), written in the hyphenated
// 8-4-4-4-12 form in lower-case hexadecimal.
std::string random_uuid();

}  // namespace vt::platform
