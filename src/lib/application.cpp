#include "lib/application.h"

#include "api_commands/model_commands.h"
#include "db_utils/commands.h"
#include "lib/shell_commands.h"

namespace vt {

std::shared_ptr<AppContext> make_app_context(std::shared_ptr<EventSink> events, TaskPool& tasks) {
  auto context = std::make_shared<AppContext>();
  context->events = std::move(events);
  context->tasks = &tasks;
  return context;
}

CommandTable build_command_table() {
  CommandTable table;
  register_shell_commands(table);
  register_db_utils_commands(table);
  register_model_commands(table);
  return table;
}

}  // namespace vt
