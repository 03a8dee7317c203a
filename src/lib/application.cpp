#include "lib/application.h"

#include <cstdio>
#include <cstdlib>

#include "api_commands/geojson_commands.h"
#include "api_commands/model_commands.h"
#include "api_commands/network_commands.h"
#include "backend_service/backend_service.h"
#include "carrier_commands/carrier_commands.h"
#include "db_utils/commands.h"
#include "lib/shell_commands.h"
#include "marimo_service/marimo_service.h"
#include "pty/pty_manager.h"
#include "results/solve_result_commands.h"
#include "scenario_commands/scenario_commands.h"

namespace vt {

std::shared_ptr<AppContext> make_app_context(std::shared_ptr<EventSink> events, TaskPool& tasks) {
  auto context = std::make_shared<AppContext>();
  context->events = std::move(events);
  context->tasks = &tasks;
  // Each type is registered once; a second registration is a programming error.
  auto registered = [](Result<void> r) {
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      std::abort();
    }
  };
  registered(context->state.manage(backend_service_new()));
  registered(context->state.manage(std::make_shared<PtyManager>()));
  registered(context->state.manage(marimo_service_new()));
  return context;
}

CommandTable build_command_table() {
  CommandTable table;
  register_shell_commands(table);
  register_db_utils_commands(table);
  register_network_commands(table);
  register_model_commands(table);
  register_carrier_commands(table);
  register_scenario_commands(table);
  register_results_commands(table);
  register_geojson_commands(table);
  return table;
}

}  // namespace vt
