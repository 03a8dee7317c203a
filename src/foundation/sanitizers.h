// Whether this build runs under AddressSanitizer (g++ and clang say so in
// different ways): VT_ADDRESS_SANITIZER is then defined.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_ADDRESS_SANITIZER 1
#endif
#endif
