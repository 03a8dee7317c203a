// Numbers as text in the forms the network configuration stores and the
// change log shows: strict readers of integer and real texts, and the
// shortest plain decimal form of a double (no exponent).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::db {

// An optional "+" or "-" and one or more digits, within the signed 64-bit
// range; nothing else (no blanks).
std::optional<std::int64_t> parse_integer_text(std::string_view text);

// An optional sign, then digits with an optional decimal point (".5" and "5."
// included) and an optional exponent, or one of the words inf, infinity and
// nan in any letter case; nothing else. A number too large for a double reads
// as an infinity.
std::optional<double> parse_real_text(std::string_view text);

// The shortest decimal text that reads back as the same double, positional,
// without a fraction when whole: 0.05, 1000, 0.0000001, -2.25. Infinities are
// "inf" and "-inf", not-a-number "NaN".
std::string format_plain_decimal(double value);

}  // namespace vt::db
