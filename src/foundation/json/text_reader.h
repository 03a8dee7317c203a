// Reading a record from JSON text received from another program (the analysis
// backend's replies). Unlike the argument object, the text is read as it
// stands: keys in the order written, a repeated field is an error, and every
// message ends with " at line {} column {}" (1-based) where the problem was found.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/json/json.h"
#include "foundation/json/number_text.h"
#include "foundation/json/record.h"

namespace vt::json {

struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 0;
};

// A parsed JSON text that remembers its key order and where each part ended.
struct TextValue {
  enum class Kind { Scalar, Array, Object };
  Kind kind = Kind::Scalar;
  Json scalar;                      // for Kind::Scalar
  std::vector<TextValue> elements;  // array elements, or object member values
  std::vector<std::string> keys;    // object keys, in the order written
  std::vector<TextPosition> key_ends;
  TextPosition end;  // the last byte of the value

  Json to_json() const;
};

struct TextError {
  std::string message;
  TextPosition position;
  std::string to_string() const;  // "{message} at line {} column {}"
};

// Parses a whole JSON text: one value, then only whitespace.
Result<TextValue, TextError> parse_text(std::string_view text);

// Parses a whole JSON text into a plain value (object keys sorted; a key
// written twice keeps its last value). The page's calls and `voltaryne
// invoke`'s arguments arrive this way: it reads numbers several times faster
// than the JSON library's own parser, which matters for long timeseries.
Result<Json, TextError> parse_json(std::string_view text);

// Arguments may hold long arrays (a year of timeseries points). Building them
// as JSON values costs more than storing them, so parse_json can keep an
// array at one depth as its checked text, when it is at least `min_bytes`
// long; Arguments reads it straight from that text. Depth 1 is the document
// itself, 2 the members of a top-level object, and so on. 0 defers nothing.
struct DeferOptions {
  int array_depth = 0;
  std::size_t min_bytes = 64 * 1024;
};
Result<Json, TextError> parse_json(std::string_view text, DeferOptions defer);

// The value a deferred array stands for (any other value is returned as it is).
Json materialize(const Json& value);

namespace detail {
inline std::string at(std::string message, TextPosition p) {
  return TextError{std::move(message), p}.to_string();
}
}  // namespace detail

template <class T>
Result<T> read_record_from_text(std::string_view text) {
  auto parsed = parse_text(text);
  if (!parsed) return fail(parsed.error().to_string());
  const TextValue& root = *parsed;
  constexpr auto desc = description_of<T>();
  constexpr std::size_t n = decltype(desc)::size;
  T out{};
  std::string error;

  auto read_field = [&]<std::size_t I>(const TextValue& item) {
    const auto& field = std::get<I>(desc.fields);
    using M = std::remove_reference_t<decltype(out.*(field.member))>;
    auto r = Codec<M>::read(item.to_json());
    if (!r) {
      error = detail::at(std::move(r).error(), item.end);
      return false;
    }
    out.*(field.member) = std::move(*r);
    return true;
  };

  if (root.kind == TextValue::Kind::Object) {
    std::array<bool, n> seen{};
    for (std::size_t k = 0; k < root.keys.size(); ++k) {
      const std::string& key = root.keys[k];
      bool failed = false;
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (([&] {
           if (failed || std::get<I>(desc.fields).key != key) return;
           if (seen[I]) {
             error = detail::at(duplicate_field(key), root.key_ends[k]);
             failed = true;
             return;
           }
           seen[I] = true;
           if (!read_field.template operator()<I>(root.elements[k])) failed = true;
         }()),
         ...);
      }
      (std::make_index_sequence<n>{});
      if (failed) return fail(std::move(error));
    }
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (([&] {
         const auto& field = std::get<I>(desc.fields);
         using M = std::remove_reference_t<decltype(out.*(field.member))>;
         if (error.empty() && !detail::is_optional<M>::value && !seen[I])
           error = detail::at(missing_field(field.key), root.end);
       }()),
       ...);
    }
    (std::make_index_sequence<n>{});
    if (!error.empty()) return fail(std::move(error));
    return out;
  }

  if (root.kind == TextValue::Kind::Array) {
    bool failed = false;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (([&] {
         if (failed) return;
         if (I >= root.elements.size()) {
           error = detail::at(invalid_length(I, record_length_text<T>()), root.end);
           failed = true;
           return;
         }
         if (!read_field.template operator()<I>(root.elements[I])) failed = true;
       }()),
       ...);
    }
    (std::make_index_sequence<n>{});
    if (failed) return fail(std::move(error));
    if (root.elements.size() > n) {
      TextPosition p = root.elements[n - 1].end;
      ++p.column;
      return fail(detail::at("trailing characters", p));
    }
    return out;
  }

  return fail(detail::at(invalid_type(root.scalar, record_expecting<T>()), root.end));
}

}  // namespace vt::json
