// Taking a command's arguments out of the invocation's argument object.
//
// Each argument is read from the member under its own key (camelCase keys, or
// the key "request" holding a request record). Every failure comes back as
// "invalid args `{key}` for command `{command}`: {reason}".
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "lib/json/record.h"

namespace vt {

// What the page sent with one invocation: a JSON value (normally an object)
// or, from a transport that allows it, raw bytes.
struct Payload {
  bool raw_bytes = false;
  json::Json value = json::Json::object();
};

class Arguments {
 public:
  Arguments(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}

  template <class T>
  Result<T> take(std::string_view key) const {
    if (payload_.raw_bytes)
      return fail(wrap(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                        command_, key)));
    const json::Json* value = find(key);
    if constexpr (json::detail::is_optional<T>::value) {
      if (value == nullptr || value->is_null()) return T{};
    } else {
      if (value == nullptr) return fail(wrap(key, fmt::format("command {} missing required key {}", command_, key)));
    }
    auto r = json::Codec<T>::read(*value);
    if (!r) return fail(wrap(key, r.error()));
    return std::move(*r);
  }

 private:
  const json::Json* find(std::string_view key) const;
  std::string wrap(std::string_view key, std::string_view reason) const {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
  }

  std::string_view command_;
  const Payload& payload_;
};

}  // namespace vt
