// Reading typed values out of parsed JSON, with the exact messages the front
// end sees when an argument or record field has the wrong shape:
//
//   "invalid type: floating point `7.5`, expected i64"
//   "invalid value: integer `2147483648`, expected i32"
//   "invalid type: null, expected a string"
//
// Codec<T> reads one T from a JSON value and names T in messages. Records
// (declared with VT_RECORD) get their codec from record.h.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/result.h"

namespace vt::json {

using Json = nlohmann::json;

// How a value is named inside "invalid type: {}, expected {}".
std::string describe_unexpected(const Json& value);

std::string invalid_type(const Json& value, std::string_view expected);
std::string invalid_value(const Json& value, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);

// Signed or unsigned integer of a JSON number, if it is one without fraction.
struct IntegerValue {
  bool negative;
  std::uint64_t magnitude;  // absolute value
};
std::optional<IntegerValue> integer_of(const Json& value);

template <class T>
struct Codec;

namespace detail {
template <class Int>
Result<Int> read_integer(const Json& v, std::string_view name) {
  if (!v.is_number()) return fail(invalid_type(v, name));
  if (v.is_number_float()) return fail(invalid_type(v, name));
  auto i = integer_of(v);
  if (i->negative) {
    if constexpr (std::is_signed_v<Int>) {
      // Magnitude of the most negative value is max + 1.
      if (i->magnitude <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max()) + 1)
        return static_cast<Int>(-static_cast<std::int64_t>(i->magnitude - 1) - 1);
    }
    return fail(invalid_value(v, name));
  }
  if (i->magnitude > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
    return fail(invalid_value(v, name));
  return static_cast<Int>(i->magnitude);
}
}  // namespace detail

template <>
struct Codec<std::string> {
  static std::string expecting() { return "a string"; }
  static Result<std::string> read(const Json& v) {
    if (!v.is_string()) return fail(invalid_type(v, expecting()));
    return v.get<std::string>();
  }
};

template <>
struct Codec<bool> {
  static std::string expecting() { return "a boolean"; }
  static Result<bool> read(const Json& v) {
    if (!v.is_boolean()) return fail(invalid_type(v, expecting()));
    return v.get<bool>();
  }
};

template <>
struct Codec<double> {
  static std::string expecting() { return "f64"; }
  static Result<double> read(const Json& v) {
    if (!v.is_number()) return fail(invalid_type(v, expecting()));
    return v.get<double>();
  }
};

#define VT_INTEGER_CODEC(Type, Name)                                                       \
  template <>                                                                             \
  struct Codec<Type> {                                                                    \
    static std::string expecting() { return Name; }                                       \
    static Result<Type> read(const Json& v) { return detail::read_integer<Type>(v, Name); } \
  };
VT_INTEGER_CODEC(std::int64_t, "i64")
VT_INTEGER_CODEC(std::int32_t, "i32")
VT_INTEGER_CODEC(std::uint64_t, "u64")
VT_INTEGER_CODEC(std::uint32_t, "u32")
VT_INTEGER_CODEC(std::uint16_t, "u16")
VT_INTEGER_CODEC(std::uint8_t, "u8")
#undef VT_INTEGER_CODEC

// Any JSON value at all, null included.
template <>
struct Codec<Json> {
  static std::string expecting() { return "any valid JSON value"; }
  static Result<Json> read(const Json& v) { return v; }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::string expecting() { return Codec<T>::expecting(); }
  static Result<std::optional<T>> read(const Json& v) {
    if (v.is_null()) return std::optional<T>{};
    auto inner = Codec<T>::read(v);
    if (!inner) return fail(std::move(inner).error());
    return std::optional<T>{std::move(*inner)};
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string expecting() { return "a sequence"; }
  static Result<std::vector<T>> read(const Json& v) {
    if (!v.is_array()) return fail(invalid_type(v, expecting()));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) out.push_back(TRY(Codec<T>::read(item)));
    return out;
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  static std::string expecting() { return "a map"; }
  static Result<std::map<std::string, T>> read(const Json& v) {
    if (!v.is_object()) return fail(invalid_type(v, expecting()));
    std::map<std::string, T> out;
    for (const auto& [k, item] : v.items()) out.emplace(k, TRY(Codec<T>::read(item)));
    return out;
  }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
  static std::string expecting() { return "a tuple of size 2"; }
  static Result<std::pair<A, B>> read(const Json& v) {
    if (!v.is_array()) return fail(invalid_type(v, expecting()));
    if (v.size() < 1) return fail(invalid_length(0, expecting()));
    A a = TRY(Codec<A>::read(v[0]));
    if (v.size() < 2) return fail(invalid_length(1, expecting()));
    B b = TRY(Codec<B>::read(v[1]));
    if (v.size() > 2) return fail(invalid_length(v.size(), "fewer elements in array"));
    return std::pair<A, B>{std::move(a), std::move(b)};
  }
};

}  // namespace vt::json
