// UTF-8: checking that text is well formed, repairing text that is not, and
// encoding code points. The
// rules are the strict ones: no overlong forms, no surrogates, nothing past
// U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::utf8 {

// Length of the well-formed sequence starting at text[i] (1 for ASCII), or 0
// when the byte there does not begin one.
std::size_t sequence_length(std::string_view text, std::size_t i);

// The offset of the first byte that does not belong to a well-formed
// sequence; none when the whole text is valid.
std::optional<std::size_t> first_invalid(std::string_view text);

inline bool is_valid(std::string_view text) { return !first_invalid(text).has_value(); }

// Appends the encoding of one code point (at most U+10FFFF).
void append(std::string& out, std::uint32_t code_point);

// The text made well formed: each maximal ill-formed part (a byte that begins
// no sequence, or the beginning of a sequence that is cut short) becomes one
// U+FFFD, as decoders that replace errors do it. For bytes from another
// program (its output, an HTTP answer, a file name) made into text that can
// be shown and sent on.
std::string to_valid(std::string_view bytes);

// The length (0 to 3) of an unfinished sequence at the very end of `text`:
// bytes that begin a well-formed sequence whose remaining bytes have not
// arrived yet. Text read in pieces keeps these for the next piece.
std::size_t unfinished_tail(std::string_view text);

}  // namespace vt::utf8
