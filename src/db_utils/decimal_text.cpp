// Strict number texts and the plain decimal form of a double.
#include "db_utils/decimal_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vt::db {

namespace {

// Reads integer and real texts strictly and writes doubles without an exponent. Both readers check
// a number's characters against their own grammar before std::from_chars computes the value,
// because from_chars alone would stop quietly at trailing characters. A text that breaks the
// grammar gives nullopt. When a real text lies outside the range of a double, decimal_magnitude
// decides between infinity and zero.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

// The power of ten of a well-formed decimal text's leading digit, roughly:
// positive for numbers of magnitude ten or more. Only its sign is used, to
// tell an overflow from an underflow.
long long decimal_magnitude(std::string_view body) {
  const std::size_t e = body.find_first_of("eE");
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = body.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    // The cap keeps a very long exponent from overflowing the signed arithmetic; beyond it only
    // the sign matters.
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1LL << 40);
    if (negative) exponent = -exponent;
  }
  const std::string_view mantissa = body.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return -(1LL << 41);  // zero
  // One more than the power of ten of the first nonzero digit: "250" gives 3, "0.1" gives 0 and
  // "0.001" gives -2. The written exponent is then added, so "1e400" comes to 401 and "1e-400" to
  // -399.
  const long long position = first < point ? static_cast<long long>(point - first) : -static_cast<long long>(first - point) + 1;
  return position + exponent;
}

}  // namespace

std::optional<std::int64_t> parse_integer_text(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  const std::size_t digits_from = !body.empty() && body.front() == '-' ? 1 : 0;
  if (body.size() <= digits_from) return std::nullopt;
  for (std::size_t i = digits_from; i < body.size(); ++i)
    if (!is_digit(body[i])) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  // from_chars takes a minus but no plus, so the plus was removed above; without this test "+-5"
  // would read as -5.
  if (digits_from == 1 && text.front() == '+') return std::nullopt;  // "+-5"
  return value;
}

std::optional<double> parse_real_text(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // digits [. digits] | . digits, then [e|E [sign] digits]
  std::size_t i = 0;
  std::size_t whole = 0, fraction = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++whole;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++fraction;
  }
  if (whole == 0 && fraction == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++exponent;
    if (exponent == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;

  double value = 0.0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value untouched when out of range, so it is set here: "1e400" becomes
    // infinity, "1e-400" zero.
    value = decimal_magnitude(body) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  // The sign was taken off before parsing and returns here, so "-0" gives negative zero and
  // "-1e400" negative infinity.
  return negative ? -value : value;
}

std::string format_plain_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Fixed notation of the largest double needs 309 digits, and the smallest ones need fewer than
  // 330 characters, so to_chars has room for every finite value and its error code needs no test.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

}  // namespace vt::db
