/*
 * Turns the text of a minisign public key into key bytes and checks a signature file against data
 * with libsodium. Both entry points start the library, peel off an optional outer base64 layer and
 * decode the lines that carry bytes. Verification then goes through layout, algorithm letters and
 * key id to the signature over the data, and last to a second signature covering the first one and
 * the trusted comment. The first failed step returns an error, so success means that both
 * signatures held.
 */
#include "platform/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace vt::platform {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing blank is part of the prefix: the signed comment text begins right after it, so this
// length decides which bytes are verified.
constexpr std::string_view kTrusted = "trusted comment: ";

// The static runs sodium_init once, even when several threads arrive together. It gives 1 when the
// library was already started, so only a negative result is a failure.
bool sodium_ready() {
  static const bool ready = ::sodium_init() >= 0;
  return ready;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Four characters carry three bytes, and the extra 3 leave room for a remainder: a key line of
  // 56 characters gets 45 bytes of room for its 42.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // With no characters to ignore and no end pointer, the whole text must be base64. A stray blank
  // or line break fails it, which is why callers trim first.
  if (::sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

// The lines are views into `text`, so the string behind it must outlive them. Empty lines in
// between are kept, while a final line break adds none: "a\nb\n" gives two lines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A file given as its base64 text (no line of its own begins with a comment)
// is decoded first.
std::string unwrap_base64_file(std::string_view text) {
  text = trim(text);
  if (text.starts_with(kUntrusted)) return std::string(text);
  if (text.find('\n') == std::string_view::npos) {
    if (auto decoded = base64_decode(text)) {
      std::string inner(decoded->begin(), decoded->end());
      // A bare key line is also a single line of valid base64, but it decodes to key bytes, not to
      // a comment, and so falls through to be returned unchanged.
      if (trim(inner).starts_with(kUntrusted)) return inner;
    }
  }
  return std::string(text);
}

}  // namespace

Result<MinisignPublicKey> MinisignPublicKey::parse(std::string_view text) {
  if (!sodium_ready()) return fail("the signature library could not start");
  const std::string file = unwrap_base64_file(text);
  std::string_view key_line = trim(file);
  if (key_line.starts_with(kUntrusted)) {
    auto lines = lines_of(key_line);
    if (lines.size() < 2) return fail("the public key has no key line");
    key_line = trim(lines[1]);
  }
  auto bytes = base64_decode(key_line);
  // 42 bytes are 2 algorithm letters, 8 of key id and 32 of key, which fixes the offsets 2 and 10
  // below.
  if (!bytes || bytes->size() != 42) return fail("the public key is not a minisign public key");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return fail("the public key is not an Ed25519 key");
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

Result<void> verify_minisign(const MinisignPublicKey& key, std::span<const std::uint8_t> data,
                             std::string_view signature_file) {
  if (!sodium_ready()) return fail("the signature library could not start");
  const std::string file = unwrap_base64_file(signature_file);
  const auto lines = lines_of(trim(file));
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail("the signature is not a minisign signature");

  auto signature = base64_decode(trim(lines[1]));
  // 74 bytes are 2 algorithm letters, 8 of key id and 64 of signature, so the signature starts at
  // offset 10.
  if (!signature || signature->size() != 74) return fail("the signature is not a minisign signature");
  const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
  const bool legacy = (*signature)[0] == 'E' && (*signature)[1] == 'd';
  if (!prehashed && !legacy) return fail("the signature uses an unknown algorithm");
  // Comparing ids first gives a wrong key its own message; the proof comes from the signature
  // checks below.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), signature->begin() + 2))
    return fail("the signature was made with another key");
  const std::uint8_t* sig = signature->data() + 10;

  if (prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    ::crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    if (::crypto_sign_verify_detached(sig, hash.data(), hash.size(), key.key.data()) != 0)
      return fail("the signature does not match the file");
  } else if (::crypto_sign_verify_detached(sig, data.data(), data.size(), key.key.data()) != 0) {
    return fail("the signature does not match the file");
  }

  // The trusted comment is signed together with the signature.
  const std::string_view trusted = lines[2].substr(kTrusted.size());
  auto global = base64_decode(trim(lines[3]));
  if (!global || global->size() != crypto_sign_BYTES) return fail("the signature's trusted comment is not signed");
  // The second signature covers the 64 raw signature bytes followed by the comment text, without
  // the 10 leading bytes: a comment of 20 bytes makes a message of 84.
  std::vector<std::uint8_t> signed_comment(sig, sig + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (::crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0)
    return fail("the signature's trusted comment does not match");
  return {};
}

}  // namespace vt::platform
