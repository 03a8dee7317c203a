// The JSON value type by name only, and the few questions the generic readers
// (records, lists, optional values) ask of a value, answered out of line.
// Headers that every command includes use this instead of json.h, so that a
// command file does not compile the whole JSON library.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vt::json {

using Json = nlohmann::json;

bool is_null(const Json& value);
bool is_array(const Json& value);
bool is_object(const Json& value);
// Elements of an array (0 for any other value).
std::size_t array_size(const Json& value);
const Json& array_item(const Json& value, std::size_t index);

namespace detail {
using MemberVisitor = bool (*)(void* context, std::string_view key, const Json& item);
void for_each_member(const Json& object, void* context, MemberVisitor visit);
}  // namespace detail

// Calls fn(key, item) for each member of an object, keys in byte order,
// until fn returns false. Returns false when it was stopped.
template <class Fn>
bool for_each_member(const Json& object, Fn&& fn) {
  bool completed = true;
  struct Context {
    Fn* fn;
    bool* completed;
  } context{&fn, &completed};
  detail::for_each_member(object, &context, [](void* c, std::string_view key, const Json& item) {
    auto* ctx = static_cast<Context*>(c);
    if ((*ctx->fn)(key, item)) return true;
    *ctx->completed = false;
    return false;
  });
  return completed;
}

}  // namespace vt::json
