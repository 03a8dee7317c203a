// Registers the network model commands on validation rules, configuration,
// components and attribute values with the dispatcher.
#pragma once

#include "lib/command/dispatcher.h"

namespace vt {

void register_model_commands(CommandTable& table);

}  // namespace vt
