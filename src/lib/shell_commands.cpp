#include "lib/shell_commands.h"

#include "lib/app_identity.h"

namespace vt {

Result<std::string> get_log_directory() {
  auto dir = log_dir();
  if (!dir) return fail("Could not determine log directory");
  return dir->string();
}

void register_shell_commands(CommandTable& table) {
  table.sync("get_log_directory", {}, &get_log_directory);
}

}  // namespace vt
