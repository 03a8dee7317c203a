// The JSON types of a command's arguments and answer, derived from the C++
// types of its parameters and result, and the fields of every record they
// name. `voltaryne invoke --describe` prints them for the whole table; the
// page's typed command catalogue is generated from that description.
//
// A type is written as one of
//   "string" "integer" "number" "boolean" "null" "any"
//   {"array": T}  {"map": T}  {"tuple": [T, ...]}  {"nullable": T}
//   {"record": "Name"}  {"opaque": "c++ type"}
// where "opaque" marks a type with its own hand-written JSON form.
#pragma once

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/json/record.h"
#include "foundation/json/writer.h"

namespace vt::json {

namespace detail {
template <class T>
struct is_pair : std::false_type {};
template <class A, class B>
struct is_pair<std::pair<A, B>> : std::true_type {};

inline std::string demangled(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}
}  // namespace detail

// Writes type descriptors and collects the records they name, each once.
class TypeCatalogue {
 public:
  template <class T>
  void write_type(JsonWriter& w) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_void_v<D>) {
      w.string("null");
    } else if constexpr (std::is_same_v<D, bool>) {
      w.string("boolean");
    } else if constexpr (std::is_integral_v<D>) {
      w.string("integer");
    } else if constexpr (std::is_floating_point_v<D>) {
      w.string("number");
    } else if constexpr (std::is_convertible_v<const D&, std::string_view>) {
      w.string("string");
    } else if constexpr (std::is_same_v<D, Json>) {
      w.string("any");
    } else if constexpr (detail::is_optional<D>::value) {
      wrapped<typename D::value_type>(w, "nullable");
    } else if constexpr (detail::is_vector<D>::value) {
      wrapped<typename D::value_type>(w, "array");
    } else if constexpr (detail::is_string_map<D>::value) {
      wrapped<typename D::mapped_type>(w, "map");
    } else if constexpr (detail::is_pair<D>::value) {
      w.begin_object();
      w.key("tuple");
      w.begin_array();
      write_type<typename D::first_type>(w);
      write_type<typename D::second_type>(w);
      w.end_array();
      w.end_object();
    } else if constexpr (requires { typename D::described_as; }) {
      // Written by hand as the form of another type (json::Relayed).
      write_type<typename D::described_as>(w);
    } else if constexpr (std::is_enum_v<D>) {
      // A record's enum is written as its name (its write_json).
      w.string("string");
    } else if constexpr (HasRecordDescription<D>) {
      const std::string name = add_record<D>();
      w.begin_object();
      w.key("record");
      w.string(name);
      w.end_object();
    } else {
      w.begin_object();
      w.key("opaque");
      w.string(detail::demangled(typeid(D)));
      w.end_object();
    }
  }

  // {"Name": {"fields": [{"key", "type", "optional"}, ...]}, ...} in name order.
  void write_records(JsonWriter& w) const {
    w.begin_object();
    for (const auto& [name, fields] : records_) {
      w.key(name);
      w.raw(fields);
    }
    w.end_object();
  }

 private:
  template <class T>
  void wrapped(JsonWriter& w, std::string_view kind) {
    w.begin_object();
    w.key(kind);
    write_type<T>(w);
    w.end_object();
  }

  // Registers a record under its declared name; two different records of
  // one name are told apart by their C++ type's full name.
  template <class T>
  std::string add_record() {
    const std::string type_name = detail::demangled(typeid(T));
    if (auto it = names_.find(type_name); it != names_.end()) return it->second;
    constexpr auto desc = description_of<T>();
    std::string name(desc.name);
    if (records_.contains(name)) name = type_name;
    names_.emplace(type_name, name);
    records_.emplace(name, std::string());  // a record that names itself stops here
    JsonWriter fields;
    fields.begin_object();
    fields.key("fields");
    fields.begin_array();
    std::apply(
        [&](const auto&... field) {
          (([&] {
             using M = std::remove_cvref_t<decltype(std::declval<T&>().*(field.member))>;
             fields.begin_object();
             fields.key("key");
             fields.string(field.key);
             fields.key("type");
             write_type<M>(fields);
             fields.key("optional");
             fields.boolean(detail::is_optional<M>::value);
             fields.end_object();
           }()),
           ...);
        },
        desc.fields);
    fields.end_array();
    fields.end_object();
    records_[name] = fields.take();
    return name;
  }

  std::unordered_map<std::string, std::string> names_;  // C++ type -> record name
  std::map<std::string, std::string> records_;           // record name -> fields JSON
};

}  // namespace vt::json
