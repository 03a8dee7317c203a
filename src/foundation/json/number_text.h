// How the text of a JSON number is read, by the parser and by the direct
// reader of long arguments alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vt::json {

// Without fraction or exponent, as i64 when negative and as u64 otherwise;
// anything else, or an integer too large for 64 bits, as the nearest double
// (an underflow reads as signed zero). Nothing when the number is too large
// for a double.
struct NumberValue {
  enum class Kind { Signed, Unsigned, Float };
  Kind kind = Kind::Float;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0.0;
};
std::optional<NumberValue> read_number(std::string_view text, bool has_fraction_or_exponent);

}  // namespace vt::json
