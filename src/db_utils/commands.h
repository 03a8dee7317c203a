// The commands of the network database module.
#pragma once

#include "lib/command/dispatcher.h"

namespace vt {

// create_network_database (filePath, networkConfig).
void register_db_utils_commands(CommandTable& table);

}  // namespace vt
