#include "foundation/text/utf8.h"

#include <algorithm>

namespace vt::utf8 {

namespace {

// How far the bytes from text[i] on follow a well-formed sequence: `needed`
// is the sequence's whole length (0 when text[i] begins none), `matched` how
// many of its bytes are present and right (at most `needed`).
struct Prefix {
  std::size_t needed = 0;
  std::size_t matched = 0;
};

Prefix prefix_at(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return {1, 1};
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return {};
  }
  std::size_t matched = 1;
  if (i + 1 < text.size() && byte(i + 1) >= lo && byte(i + 1) <= hi) {
    matched = 2;
    while (matched < n && i + matched < text.size() && byte(i + matched) >= 0x80 && byte(i + matched) <= 0xBF)
      ++matched;
  }
  return {n, matched};
}

}  // namespace

std::size_t sequence_length(std::string_view text, std::size_t i) {
  Prefix p = prefix_at(text, i);
  return p.needed != 0 && p.matched == p.needed ? p.needed : 0;
}

std::optional<std::size_t> first_invalid(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t n = sequence_length(text, i);
    if (n == 0) return i;
    i += n;
  }
  return std::nullopt;
}

void append(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string to_valid(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    Prefix p = prefix_at(text, i);
    if (p.needed != 0 && p.matched == p.needed) {
      out.append(text.substr(i, p.needed));
    } else {
      append(out, 0xFFFD);
    }
    i += std::max<std::size_t>(p.matched, 1);
  }
  return out;
}

std::size_t unfinished_tail(std::string_view text) {
  // Back over at most three continuation bytes to the byte that leads them.
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const std::size_t i = text.size() - back;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return 0;
    if (c >= 0xC0) {
      Prefix p = prefix_at(text, i);
      return p.needed > back && p.matched == back ? back : 0;
    }
  }
  return 0;
}

}  // namespace vt::utf8
