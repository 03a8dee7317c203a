// Reading typed values out of parsed JSON, with the exact messages the front
// end sees when an argument or record field has the wrong shape:
//
//   "invalid type: floating point `7.5`, expected i64"
//   "invalid value: integer `2147483648`, expected i32"
//   "invalid type: null, expected a string"
//
// Codec<T> reads one T from a JSON value and names T in messages. Records
// (declared with VT_RECORD) get their codec from record.h. The plain types'
// readers live in value_reader.cpp, so this header needs only the JSON
// library's forward declarations.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/json/json_fwd.h"
#include "foundation/result.h"

namespace vt::json {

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

// A long array argument kept as its checked text (see DeferOptions in
// text_reader.h), and that text.
bool is_deferred(const Json& value);
std::string_view deferred_text(const Json& value);

template <class T>
struct Codec;

#define VT_PLAIN_CODEC(Type)                  \
  template <>                                 \
  struct Codec<Type> {                        \
    static std::string expecting();           \
    static Result<Type> read(const Json& v);  \
  };
VT_PLAIN_CODEC(std::string)
VT_PLAIN_CODEC(bool)
VT_PLAIN_CODEC(double)
VT_PLAIN_CODEC(std::int64_t)
VT_PLAIN_CODEC(std::int32_t)
VT_PLAIN_CODEC(std::uint64_t)
VT_PLAIN_CODEC(std::uint32_t)
VT_PLAIN_CODEC(std::uint16_t)
VT_PLAIN_CODEC(std::uint8_t)
// Any JSON value at all, null included (a caller of read needs json.h).
VT_PLAIN_CODEC(Json)
#undef VT_PLAIN_CODEC

template <class T>
struct Codec<std::optional<T>> {
  static std::string expecting() { return Codec<T>::expecting(); }
  static Result<std::optional<T>> read(const Json& v) {
    if (is_null(v)) return std::optional<T>{};
    auto inner = Codec<T>::read(v);
    if (!inner) return fail(std::move(inner).error());
    return std::optional<T>{std::move(*inner)};
  }
};

template <class T>
struct Nullable;  // writer.h

template <class T>
struct Codec<Nullable<T>> {
  static std::string expecting() { return Codec<T>::expecting(); }
  static Result<Nullable<T>> read(const Json& v) {
    auto inner = Codec<std::optional<T>>::read(v);
    if (!inner) return fail(std::move(inner).error());
    return Nullable<T>(std::move(*inner));
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string expecting() { return "a sequence"; }
  static Result<std::vector<T>> read(const Json& v) {
    if (!is_array(v)) return fail(invalid_type(v, expecting()));
    const std::size_t n = array_size(v);
    std::vector<T> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(TRY(Codec<T>::read(array_item(v, i))));
    return out;
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  static std::string expecting() { return "a map"; }
  static Result<std::map<std::string, T>> read(const Json& v) {
    if (!is_object(v)) return fail(invalid_type(v, expecting()));
    std::map<std::string, T> out;
    std::optional<std::string> error;
    for_each_member(v, [&](std::string_view key, const Json& item) {
      auto r = Codec<T>::read(item);
      if (!r) {
        error = std::move(r).error();
        return false;
      }
      out.emplace(std::string(key), std::move(*r));
      return true;
    });
    if (error) return fail(std::move(*error));
    return out;
  }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
  static std::string expecting() { return "a tuple of size 2"; }
  static Result<std::pair<A, B>> read(const Json& v) {
    if (!is_array(v)) return fail(invalid_type(v, expecting()));
    const std::size_t n = array_size(v);
    if (n < 1) return fail(invalid_length(0, expecting()));
    A a = TRY(Codec<A>::read(array_item(v, 0)));
    if (n < 2) return fail(invalid_length(1, expecting()));
    B b = TRY(Codec<B>::read(array_item(v, 1)));
    if (n > 2) return fail(invalid_length(n, "fewer elements in array"));
    return std::pair<A, B>{std::move(a), std::move(b)};
  }
};

}  // namespace vt::json
