/*
 * Turns a parsed JSON value into a string, boolean, number or plain JSON value, or fails with a
 * message naming what was found and what was expected. Each reader checks the JSON type first and
 * converts only on a match, so a number is not read out of a string. Integer reads go through
 * integer_of, which splits a value into sign and magnitude so that one range check serves every
 * width. The failure texts are built on describe_unexpected. No state is kept between calls.
 */
#include "foundation/json/value_reader.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "foundation/json/json.h"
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

// The unsigned test must come first, because the library's is_number_integer is also true for
// unsigned values, and those above the int64 maximum would not survive the signed read. A float
// gives nullopt even when whole, such as 3.0.
std::optional<IntegerValue> integer_of(const Json& value) {
  if (value.is_number_unsigned()) return IntegerValue{false, value.get<std::uint64_t>()};
  if (value.is_number_integer()) {
    auto i = value.get<std::int64_t>();
    // Negating the lowest int64 directly would overflow. For -2^63, i + 1 negates to 2^63 - 1, and
    // the final + 1 is done unsigned, giving 2^63.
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
      // Non-finite values are named here because format_float takes finite ones only. A whole
      // float keeps its ".0", so 7.0 can't be mistaken for the integer 7 in a message.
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

bool is_null(const Json& value) { return value.is_null(); }
bool is_array(const Json& value) { return value.is_array(); }
bool is_object(const Json& value) { return value.is_object(); }
// The library's size() is 1 for a scalar and the member count for an object, hence the zero for
// anything but an array.
std::size_t array_size(const Json& value) { return value.is_array() ? value.size() : 0; }
// The index must be below array_size(value); the library's const operator[] does not check it.
const Json& array_item(const Json& value, std::size_t index) { return value[index]; }

// Stops at the first visit that returns false. A value that is not an object gets no visits, so
// callers needing an error must test is_object themselves.
void detail::for_each_member(const Json& object, void* context, MemberVisitor visit) {
  if (!object.is_object()) return;
  for (const auto& [key, item] : object.items())
    if (!visit(context, key, item)) return;
}

namespace {

// A wrong kind of number is an invalid type (7.0 for an i64), while an integer out of range is an
// invalid value (300 for a u8).
template <class Int>
Result<Int> read_integer(const Json& v, std::string_view name) {
  if (!v.is_number()) return fail(invalid_type(v, name));
  if (v.is_number_float()) return fail(invalid_type(v, name));
  auto i = integer_of(v);
  // Magnitude is at least 1 here, so subtracting 1 cannot wrap. For i32, 2147483648 becomes
  // -2147483647 - 1, the lowest value, without passing through an unrepresentable positive.
  // Unsigned targets fall through to the error.
  if (i->negative) {
    if constexpr (std::is_signed_v<Int>) {
      // Magnitude of the most negative value is max + 1.
      if (i->magnitude <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max()) + 1)
        return static_cast<Int>(-static_cast<std::int64_t>(i->magnitude - 1) - 1);
    }
    return fail(invalid_value(v, name));
  }
  // Compared at 64 bits before narrowing; otherwise 256 would become 0 in a u8.
  if (i->magnitude > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
    return fail(invalid_value(v, name));
  return static_cast<Int>(i->magnitude);
}

}  // namespace

std::string Codec<std::string>::expecting() { return "a string"; }
Result<std::string> Codec<std::string>::read(const Json& v) {
  if (!v.is_string()) return fail(invalid_type(v, expecting()));
  return v.get<std::string>();
}

std::string Codec<bool>::expecting() { return "a boolean"; }
Result<bool> Codec<bool>::read(const Json& v) {
  if (!v.is_boolean()) return fail(invalid_type(v, expecting()));
  return v.get<bool>();
}

std::string Codec<double>::expecting() { return "f64"; }
// Integers are accepted too, and beyond 2^53 they may be rounded to the nearest double.
Result<double> Codec<double>::read(const Json& v) {
  if (!v.is_number()) return fail(invalid_type(v, expecting()));
  return v.get<double>();
}

// Name serves both as the expected type in messages and as the codec's own description, so the two
// agree.
#define VT_INTEGER_CODEC(Type, Name)                                                     \
  std::string Codec<Type>::expecting() { return Name; }                                 \
  Result<Type> Codec<Type>::read(const Json& v) { return read_integer<Type>(v, Name); }
VT_INTEGER_CODEC(std::int64_t, "i64")
VT_INTEGER_CODEC(std::int32_t, "i32")
VT_INTEGER_CODEC(std::uint64_t, "u64")
VT_INTEGER_CODEC(std::uint32_t, "u32")
VT_INTEGER_CODEC(std::uint16_t, "u16")
VT_INTEGER_CODEC(std::uint8_t, "u8")
#undef VT_INTEGER_CODEC

std::string Codec<Json>::expecting() { return "any valid JSON value"; }
Result<Json> Codec<Json>::read(const Json& v) { return v; }

}  // namespace vt::json
