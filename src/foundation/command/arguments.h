// Taking a command's arguments out of the invocation's argument object.
//
// Each argument is read from the member under its own key (camelCase keys, or
// the key "request" holding a request record). Every failure comes back as
// "invalid args `{key}` for command `{command}`: {reason}".
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

#include <memory>

#include "foundation/json/direct_reader.h"
#include "foundation/json/record.h"

namespace vt {

// What the page sent with one invocation: a JSON value (normally an object)
// or, from a transport that allows it, raw bytes.
// An empty payload stands for an empty object.
struct Payload {
  bool raw_bytes = false;
  std::shared_ptr<const json::Json> value;

  static Payload of(json::Json value);  // needs json.h at the call
  static Payload bytes();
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
      if (value == nullptr || json::is_null(*value)) return T{};
    } else {
      if (value == nullptr) return fail(wrap(key, fmt::format("command {} missing required key {}", command_, key)));
    }
    if (json::is_deferred(*value)) {
      // A long array kept as its text: read straight from it when it has the
      // plain form, otherwise as the JSON value it stands for.
      if constexpr (json::direct_readable<T>) {
        if (auto direct = json::read_direct<T>(json::deferred_text(*value))) return std::move(*direct);
      }
      return read<T>(key, *materialized(*value));
    }
    return read<T>(key, *value);
  }

 private:
  const json::Json* find(std::string_view key) const;
  static std::shared_ptr<const json::Json> materialized(const json::Json& deferred);
  template <class T>
  Result<T> read(std::string_view key, const json::Json& value) const {
    auto r = json::Codec<T>::read(value);
    if (!r) return fail(wrap(key, r.error()));
    return std::move(*r);
  }
  std::string wrap(std::string_view key, std::string_view reason) const {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
  }

  std::string_view command_;
  const Payload& payload_;
};

}  // namespace vt
