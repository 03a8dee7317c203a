// The one JSON writer of every result that crosses to the front end.
//
// Output is compact (no blanks), record keys come in field order, floats take
// the shortest form that reads back to the same value ("3.0", "1e16", "1e-6",
// "-0.0"), non-finite floats are written as null, and text is escaped as
// little as JSON allows (only '"', '\\' and control characters).
//
// write(w, value) knows the plain types, optionals, lists, maps, arbitrary
// JSON values and every record declared with VT_RECORD (record.h); any other
// type provides `void write_json(vt::json::JsonWriter&, const T&)` found by ADL.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/json/json_fwd.h"

namespace vt::json {

// Appends the shortest round-trip decimal form of a finite double.
void append_float(std::string& out, double value);
std::string format_float(double value);

// Appends `text` as a JSON string literal.
void append_string_literal(std::string& out, std::string_view text);

class JsonWriter {
 public:
  void null();
  void boolean(bool v);
  void integer(std::int64_t v);
  void unsigned_integer(std::uint64_t v);
  void number(double v);  // null when not finite
  void string(std::string_view v);
  void raw(std::string_view json_text);  // an already written JSON value

  void begin_object();
  void key(std::string_view k);
  void end_object();
  void begin_array();
  void end_array();

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();

  std::string out_;
  // One entry per open container: true until its first element is written.
  std::vector<bool> first_;
  bool after_key_ = false;
};

template <class T>
void write(JsonWriter& w, const T& value);

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_nullable : std::false_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class V, class C, class A>
struct is_string_map<std::map<std::string, V, C, A>> : std::true_type {};
template <class V, class H, class E, class A>
struct is_string_map<std::unordered_map<std::string, V, H, E, A>> : std::true_type {};
}  // namespace detail

// An optional field that a body always carries, as null when it holds
// nothing: write_present_fields (record.h) leaves other absent optional
// fields out. Read and described as any optional value.
template <class T>
struct Nullable : std::optional<T> {
  Nullable() = default;
  Nullable(std::optional<T> value) : std::optional<T>(std::move(value)) {}  // NOLINT: implicit by design
};

namespace detail {
template <class T>
struct is_optional<Nullable<T>> : std::true_type {};
template <class T>
struct is_nullable<Nullable<T>> : std::true_type {};
}  // namespace detail

void write_json_value(JsonWriter& w, const nlohmann::json& value);

template <class T>
concept HasRecordDescription = requires(const T* p) { vt_record_description(p); };

template <class T>
void write_record(JsonWriter& w, const T& record);

template <class T>
void write(JsonWriter& w, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    w.boolean(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.integer(value);
  } else if constexpr (std::is_integral_v<T>) {
    w.unsigned_integer(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    w.number(static_cast<double>(value));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    w.string(value);
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    write_json_value(w, value);
  } else if constexpr (detail::is_optional<T>::value) {
    if (value)
      write(w, *value);
    else
      w.null();
  } else if constexpr (detail::is_vector<T>::value) {
    w.begin_array();
    for (const auto& item : value) write(w, item);
    w.end_array();
  } else if constexpr (detail::is_string_map<T>::value) {
    w.begin_object();
    for (const auto& [k, v] : value) {
      w.key(k);
      write(w, v);
    }
    w.end_object();
  } else if constexpr (HasRecordDescription<T>) {
    write_record(w, value);
  } else {
    write_json(w, value);  // found by argument-dependent lookup
  }
}

// The compact JSON text of a value.
template <class T>
std::string to_json(const T& value) {
  JsonWriter w;
  write(w, value);
  return w.take();
}

}  // namespace vt::json
