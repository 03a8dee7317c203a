#include "foundation/json/value_reader.h"

#include <cmath>

#include <fmt/format.h>

#include "foundation/json/writer.h"

namespace vt::json {

namespace {

// A string as the reader quotes it in messages: between double quotes, with
// quotes, backslashes and control characters escaped by a backslash.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F)
          out += fmt::format("\\u{{{:x}}}", c);
        else
          out += ch;
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::optional<IntegerValue> integer_of(const Json& value) {
  if (value.is_number_unsigned()) return IntegerValue{false, value.get<std::uint64_t>()};
  if (value.is_number_integer()) {
    auto i = value.get<std::int64_t>();
    if (i < 0) return IntegerValue{true, static_cast<std::uint64_t>(-(i + 1)) + 1};
    return IntegerValue{false, static_cast<std::uint64_t>(i)};
  }
  return std::nullopt;
}

std::string describe_unexpected(const Json& value) {
  using T = Json::value_t;
  switch (value.type()) {
    case T::null:
    case T::discarded: return "null";
    case T::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_integer:
    case T::number_unsigned: {
      auto i = *integer_of(value);
      return fmt::format("integer `{}{}`", i.negative ? "-" : "", i.magnitude);
    }
    case T::number_float: {
      double d = value.get<double>();
      return fmt::format("floating point `{}`", std::isfinite(d) ? format_float(d) : std::string(std::isnan(d) ? "NaN" : (d > 0 ? "inf" : "-inf")));
    }
    case T::string: return "string " + debug_quoted(value.get_ref<const std::string&>());
    case T::array:
    case T::binary: return "sequence";
    case T::object: return "map";
  }
  return "null";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_unexpected(value), expected);
}

std::string invalid_value(const Json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_unexpected(value), expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

}  // namespace vt::json
