#include "foundation/command/arguments.h"

namespace vt {

const json::Json* Arguments::find(std::string_view key) const {
  if (!payload_.value.is_object()) return nullptr;
  auto it = payload_.value.find(std::string(key));
  return it == payload_.value.end() ? nullptr : &*it;
}

}  // namespace vt
