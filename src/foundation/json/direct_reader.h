// Reading a long array argument straight from its JSON text, without building
// JSON values first: lists of numbers, and lists of records whose fields are
// numbers (timeseries points). Only the plain form is read here: objects with
// exactly the record's keys, each once and without escapes, and numbers that
// fit their fields. Anything else answers "not read", and the caller reads
// the value the usual way (Codec), which gives the same value or the exact
// error. The text has been checked as JSON already (see DeferOptions).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/json/record.h"
#include "foundation/json/number_text.h"

namespace vt::json {

namespace direct {

class Cursor {
 public:
  explicit Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  void skip_whitespace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  // Skips whitespace, then takes `c` if it comes next.
  bool take(char c) {
    skip_whitespace();
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  bool at_end() {
    skip_whitespace();
    return p_ == end_;
  }
  // A key without escapes.
  bool key(std::string_view& out) {
    if (!take('"')) return false;
    const char* start = p_;
    while (p_ < end_ && *p_ != '"') {
      if (*p_ == '\\') return false;
      ++p_;
    }
    if (p_ == end_) return false;
    out = std::string_view(start, static_cast<std::size_t>(p_ - start));
    ++p_;
    return take(':');
  }
  // The text of the number that comes next.
  bool number(std::string_view& text, bool& is_float) {
    skip_whitespace();
    const char* start = p_;
    is_float = false;
    while (p_ < end_) {
      char c = *p_;
      if (c == '.' || c == 'e' || c == 'E') {
        is_float = true;
      } else if (!((c >= '0' && c <= '9') || c == '-' || c == '+')) {
        break;
      }
      ++p_;
    }
    text = std::string_view(start, static_cast<std::size_t>(p_ - start));
    return !text.empty() && (text[0] == '-' || (text[0] >= '0' && text[0] <= '9'));
  }

 private:
  const char* p_;
  const char* end_;
};

template <class T>
struct Reader {
  static constexpr bool supported = false;
};

// Numbers as the JSON value path reads them (read_number), then as Codec
// takes them: an integer field refuses a float and checks its range; a double
// field takes any number.
template <class Int>
requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool>) struct Reader<Int> {
  static constexpr bool supported = true;
  static bool read(Cursor& in, Int& out) {
    std::string_view text;
    bool is_float = false;
    if (!in.number(text, is_float)) return false;
    auto number = read_number(text, is_float);
    if (!number) return false;
    if (number->kind == NumberValue::Kind::Signed) {
      if (number->i < 0 &&
          (!std::is_signed_v<Int> || number->i < static_cast<std::int64_t>(std::numeric_limits<Int>::min())))
        return false;
      if (number->i >= 0 &&
          static_cast<std::uint64_t>(number->i) > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
        return false;
      out = static_cast<Int>(number->i);
      return true;
    }
    if (number->kind == NumberValue::Kind::Unsigned &&
        number->u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      out = static_cast<Int>(number->u);
      return true;
    }
    return false;
  }
};

template <>
struct Reader<double> {
  static constexpr bool supported = true;
  static bool read(Cursor& in, double& out) {
    std::string_view text;
    bool is_float = false;
    if (!in.number(text, is_float)) return false;
    auto number = read_number(text, is_float);
    if (!number) return false;
    switch (number->kind) {
      case NumberValue::Kind::Signed: out = static_cast<double>(number->i); break;
      case NumberValue::Kind::Unsigned: out = static_cast<double>(number->u); break;
      case NumberValue::Kind::Float: out = number->d; break;
    }
    return true;
  }
};

template <class T>
struct Reader<std::vector<T>> {
  static constexpr bool supported = Reader<T>::supported;
  static bool read(Cursor& in, std::vector<T>& out) {
    if (!in.take('[')) return false;
    out.clear();
    if (in.take(']')) return true;
    do {
      T item{};
      if (!Reader<T>::read(in, item)) return false;
      out.push_back(std::move(item));
    } while (in.take(','));
    return in.take(']');
  }
};

// Only a value: null is left to the usual way.
template <class T>
struct Reader<std::optional<T>> {
  static constexpr bool supported = Reader<T>::supported;
  static bool read(Cursor& in, std::optional<T>& out) {
    T value{};
    if (!Reader<T>::read(in, value)) return false;
    out = std::move(value);
    return true;
  }
};

template <class T>
constexpr bool fields_supported() {
  constexpr auto desc = description_of<T>();
  return std::apply(
      [](const auto&... field) {
        return (Reader<std::remove_cvref_t<decltype(std::declval<T&>().*(field.member))>>::supported && ...);
      },
      desc.fields);
}

// A record in its object form, every field present once.
template <HasRecordDescription T>
struct Reader<T> {
  static constexpr bool supported = fields_supported<T>();
  static bool read(Cursor& in, T& out) {
    constexpr auto desc = description_of<T>();
    constexpr std::size_t n = decltype(desc)::size;
    if (!in.take('{')) return false;
    bool seen[n] = {};
    std::size_t count = 0;
    if (in.take('}')) return false;
    do {
      std::string_view key;
      if (!in.key(key)) return false;
      bool matched = false;
      bool ok = std::apply(
          [&](const auto&... field) {
            std::size_t index = 0;
            return ([&] {
              std::size_t i = index++;
              if (matched || field.key != key) return true;
              matched = true;
              if (seen[i]) return false;
              seen[i] = true;
              return Reader<std::remove_cvref_t<decltype(out.*(field.member))>>::read(in, out.*(field.member));
            }() && ...);
          },
          desc.fields);
      if (!ok || !matched) return false;
      ++count;
    } while (in.take(','));
    return in.take('}') && count == n;
  }
};

}  // namespace direct

// Whether read_direct can read a T at all.
template <class T>
constexpr bool direct_readable = direct::Reader<T>::supported;

// The T that `text` holds in the plain form, or nothing (read it the usual way).
template <class T>
requires direct_readable<T> std::optional<T> read_direct(std::string_view text) {
  direct::Cursor in(text);
  T out{};
  if (!direct::Reader<T>::read(in, out) || !in.at_end()) return std::nullopt;
  return out;
}

}  // namespace vt::json
