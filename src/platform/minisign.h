// Checking a minisign signature (Ed25519, libsodium) before anything
// downloaded is used: the updater verifies every download against the public
// key the build carries.
//
//   auto key = TRY(platform::MinisignPublicKey::parse(configured_key_text));
//   TRY(platform::verify_minisign(key, file_bytes, signature_text));
//
// Both the legacy form ("Ed": the file itself is signed) and the pre-hashed
// form ("ED": its BLAKE2b-512 hash is signed) are accepted, and the trusted
// comment's global signature must verify too.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/result.h"

namespace vt::platform {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};

  // The key line of a public key file ("RW..."), the whole file (a comment
  // line and the key line), or that whole file once more in base64, as
  // build settings usually carry it.
  static Result<MinisignPublicKey> parse(std::string_view text);
};

// Checks `signature_file` (the text of a .minisig file, or that text in
// base64) for `data`. The error says what did not match; nothing is trusted
// when it fails.
Result<void> verify_minisign(const MinisignPublicKey& key, std::span<const std::uint8_t> data,
                             std::string_view signature_file);

}  // namespace vt::platform
