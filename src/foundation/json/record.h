// Records: named, ordered lists of fields, declared once and read and written
// by the generic code below.
//
//   struct GetNetworkInfoRequest {
//     std::string db_path;
//     std::int64_t network_id = 0;
//   };
//   VT_RECORD(GetNetworkInfoRequest, db_path, network_id)
//
// A field's JSON key is the member's name; a std::optional member is an
// optional field, every other member is required. A record reads from a JSON
// object (keys visited in byte order, unknown keys skipped, the first missing
// required field reported in field order) or from a JSON array of the field
// values in field order, and writes as an object with its keys in field order.
//
// The records another program reads (the analysis backend's bodies) are read
// with FieldErrors::Named, so that a wrong type names its field, and written
// with write_present_fields (an absent optional field is left out, not null).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "foundation/json/value_reader.h"
#include "foundation/json/writer.h"

namespace vt::json {

template <class Record, class Member>
struct Field {
  std::string_view key;
  Member Record::*member;
};

template <class Record, class... Fields>
struct RecordDescription {
  std::string_view name;
  std::tuple<Fields...> fields;
  static constexpr std::size_t size = sizeof...(Fields);
};

template <class Record, class... Fields>
constexpr auto make_description(std::string_view name, Fields... fields) {
  return RecordDescription<Record, Fields...>{name, std::make_tuple(fields...)};
}

template <class T>
constexpr auto description_of() {
  return vt_record_description(static_cast<const T*>(nullptr));
}

// A field of a base record as a field of the record built on it.
template <class Record, class Base, class Member>
constexpr Field<Record, Member> field_of_derived(const Field<Base, Member>& field) {
  return Field<Record, Member>{field.key, static_cast<Member Record::*>(field.member)};
}

// The record's own fields, then every field of its base record in order.
template <class Record, class Base, class... Own>
constexpr auto extend_description(std::string_view name, Own... own) {
  return std::apply(
      [&](const auto&... inherited) { return make_description<Record>(name, own..., field_of_derived<Record>(inherited)...); },
      description_of<Base>().fields);
}

// "struct GetNetworkInfoRequest"
template <class T>
std::string record_expecting() {
  return fmt::format("struct {}", description_of<T>().name);
}

// "struct GetNetworkInfoRequest with 2 elements"
template <class T>
std::string record_length_text() {
  constexpr auto n = decltype(description_of<T>())::size;
  return fmt::format("struct {} with {} element{}", description_of<T>().name, n, n == 1 ? "" : "s");
}

// Whether the message of a field that does not read names the field:
// "invalid type: string \"3\", expected i64 in field `network_id`".
enum class FieldErrors { Unnamed, Named };

template <class T>
Result<T> read_record(const Json& value, FieldErrors field_errors = FieldErrors::Unnamed) {
  constexpr auto desc = description_of<T>();
  constexpr std::size_t n = decltype(desc)::size;
  T out{};
  std::string error;

  if (is_object(value)) {
    std::array<bool, n> seen{};
    bool failed = false;
    for_each_member(value, [&](std::string_view key, const Json& item) {
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (([&] {
           const auto& field = std::get<I>(desc.fields);
           if (failed || field.key != key) return;
           using M = std::remove_reference_t<decltype(out.*(field.member))>;
           auto r = Codec<M>::read(item);
           if (!r) {
             error = std::move(r).error();
             if (field_errors == FieldErrors::Named) error += fmt::format(" in field `{}`", field.key);
             failed = true;
           } else {
             out.*(field.member) = std::move(*r);
             seen[I] = true;
           }
         }()),
         ...);
      }(std::make_index_sequence<n>{});
      return !failed;
    });
    if (failed) return fail(std::move(error));
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (([&] {
         const auto& field = std::get<I>(desc.fields);
         using M = std::remove_reference_t<decltype(out.*(field.member))>;
         if (error.empty() && !detail::is_optional<M>::value && !seen[I]) error = missing_field(field.key);
       }()),
       ...);
    }(std::make_index_sequence<n>{});
    if (!error.empty()) return fail(std::move(error));
    return out;
  }

  if (is_array(value)) {
    const std::size_t size = array_size(value);
    bool failed = false;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (([&] {
         if (failed) return;
         const auto& field = std::get<I>(desc.fields);
         if (I >= size) {
           error = invalid_length(I, record_length_text<T>());
           failed = true;
           return;
         }
         using M = std::remove_reference_t<decltype(out.*(field.member))>;
         auto r = Codec<M>::read(array_item(value, I));
         if (!r) {
           error = std::move(r).error();
           if (field_errors == FieldErrors::Named) error += fmt::format(" in field `{}`", field.key);
           failed = true;
         } else {
           out.*(field.member) = std::move(*r);
         }
       }()),
       ...);
    }(std::make_index_sequence<n>{});
    if (failed) return fail(std::move(error));
    if (size > n) return fail(invalid_length(size, "fewer elements in array"));
    return out;
  }

  return fail(invalid_type(value, record_expecting<T>()));
}

template <HasRecordDescription T>
struct Codec<T> {
  static std::string expecting() { return record_expecting<T>(); }
  static Result<T> read(const Json& v) { return read_record<T>(v); }
};

template <class T>
void write_record(JsonWriter& w, const T& record) {
  constexpr auto desc = description_of<T>();
  w.begin_object();
  std::apply(
      [&](const auto&... field) {
        ((w.key(field.key), write(w, record.*(field.member))), ...);
      },
      desc.fields);
  w.end_object();
}

// The same, with an absent optional field left out instead of written as
// null (a Nullable field is written as null).
template <class T>
void write_present_fields(JsonWriter& w, const T& record) {
  constexpr auto desc = description_of<T>();
  w.begin_object();
  std::apply(
      [&](const auto&... field) {
        (([&] {
           const auto& value = record.*(field.member);
           using M = std::remove_cvref_t<decltype(value)>;
           if constexpr (detail::is_optional<M>::value && !detail::is_nullable<M>::value) {
             if (!value) return;
           }
           w.key(field.key);
           write(w, value);
         }()),
         ...);
      },
      desc.fields);
  w.end_object();
}

}  // namespace vt::json

// Field list helpers: VT_RECORD(Type, a, b, c) expands to one Field per member.
#define VT_JSON_FIELD(Type, member) ::vt::json::Field<Type, decltype(Type::member)>{#member, &Type::member}

#define VT_JSON_FE_1(M, T, x) M(T, x)
#define VT_JSON_FE_2(M, T, x, ...) M(T, x), VT_JSON_FE_1(M, T, __VA_ARGS__)
#define VT_JSON_FE_3(M, T, x, ...) M(T, x), VT_JSON_FE_2(M, T, __VA_ARGS__)
#define VT_JSON_FE_4(M, T, x, ...) M(T, x), VT_JSON_FE_3(M, T, __VA_ARGS__)
#define VT_JSON_FE_5(M, T, x, ...) M(T, x), VT_JSON_FE_4(M, T, __VA_ARGS__)
#define VT_JSON_FE_6(M, T, x, ...) M(T, x), VT_JSON_FE_5(M, T, __VA_ARGS__)
#define VT_JSON_FE_7(M, T, x, ...) M(T, x), VT_JSON_FE_6(M, T, __VA_ARGS__)
#define VT_JSON_FE_8(M, T, x, ...) M(T, x), VT_JSON_FE_7(M, T, __VA_ARGS__)
#define VT_JSON_FE_9(M, T, x, ...) M(T, x), VT_JSON_FE_8(M, T, __VA_ARGS__)
#define VT_JSON_FE_10(M, T, x, ...) M(T, x), VT_JSON_FE_9(M, T, __VA_ARGS__)
#define VT_JSON_FE_11(M, T, x, ...) M(T, x), VT_JSON_FE_10(M, T, __VA_ARGS__)
#define VT_JSON_FE_12(M, T, x, ...) M(T, x), VT_JSON_FE_11(M, T, __VA_ARGS__)
#define VT_JSON_FE_13(M, T, x, ...) M(T, x), VT_JSON_FE_12(M, T, __VA_ARGS__)
#define VT_JSON_FE_14(M, T, x, ...) M(T, x), VT_JSON_FE_13(M, T, __VA_ARGS__)
#define VT_JSON_FE_15(M, T, x, ...) M(T, x), VT_JSON_FE_14(M, T, __VA_ARGS__)
#define VT_JSON_FE_16(M, T, x, ...) M(T, x), VT_JSON_FE_15(M, T, __VA_ARGS__)
#define VT_JSON_FE_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, NAME, ...) NAME
#define VT_JSON_FOR_EACH(M, T, ...)                                                                     \
  VT_JSON_FE_PICK(__VA_ARGS__, VT_JSON_FE_16, VT_JSON_FE_15, VT_JSON_FE_14, VT_JSON_FE_13, VT_JSON_FE_12, \
                  VT_JSON_FE_11, VT_JSON_FE_10, VT_JSON_FE_9, VT_JSON_FE_8, VT_JSON_FE_7, VT_JSON_FE_6,     \
                  VT_JSON_FE_5, VT_JSON_FE_4, VT_JSON_FE_3, VT_JSON_FE_2, VT_JSON_FE_1)                   \
  (M, T, __VA_ARGS__)

// Declares the field list of a record type; use it in the record's namespace.
#define VT_RECORD(Type, ...)                                                          \
  [[maybe_unused]] constexpr auto vt_record_description(const Type*) {                \
    return ::vt::json::make_description<Type>(#Type, VT_JSON_FOR_EACH(VT_JSON_FIELD, Type, __VA_ARGS__)); \
  }

// The field list of a record that adds fields of its own before those of its
// base record (itself a record): a command's request is the data it carries
// plus where it goes, and the base's field list is the one that names the
// data's keys.
//
//   struct CreateComponentRequest : NewComponent { std::string db_path; };
//   VT_RECORD_EXTENDING(CreateComponentRequest, NewComponent, db_path)
//
// Its keys: db_path, then NewComponent's in their order.
#define VT_RECORD_EXTENDING(Type, Base, ...)                                                           \
  [[maybe_unused]] constexpr auto vt_record_description(const Type*) {                                 \
    return ::vt::json::extend_description<Type, Base>(#Type, VT_JSON_FOR_EACH(VT_JSON_FIELD, Type, __VA_ARGS__)); \
  }
