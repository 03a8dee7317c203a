/*
 * Builds payloads and looks up arguments in them, keeping the code that works on a complete JSON
 * value out of the header's templates.
 */
#include "foundation/command/arguments.h"

#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"

namespace vt {

Payload Payload::of(json::Json value) {
  return Payload{false, std::make_shared<const json::Json>(std::move(value))};
}

Payload Payload::bytes() { return Payload{true, nullptr}; }

const json::Json* Arguments::find(std::string_view key) const {
  // An empty or non-object payload has no keys, so optional arguments come out empty and required
  // ones are reported missing.
  if (!payload_.value || !payload_.value->is_object()) return nullptr;
  auto it = payload_.value->find(key);
  return it == payload_.value->end() ? nullptr : &*it;
}

std::shared_ptr<const json::Json> Arguments::materialized(const json::Json& deferred) {
  return std::make_shared<const json::Json>(json::materialize(deferred));
}

}  // namespace vt
