// Registers the network database module's commands with the dispatcher.
#include "db_utils/commands.h"

#include "db_utils/create_network_database.h"

namespace vt {

void register_db_utils_commands(CommandTable& table) {
  table.task("create_network_database", {"filePath", "networkConfig"}, &create_network_database);
}

}  // namespace vt
