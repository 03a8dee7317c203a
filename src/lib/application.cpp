/*
 * Assembles what a transport needs before it can serve calls: a context holding the shared
 * services, and a table of the commands. make_app_context stores the event sink and task pool
 * first, then puts each service into the context's state, where a refused registration ends the
 * process. build_command_table is independent of it and passes one table through the register
 * functions of the modules. The two meet when an invocation carries both a command name and the
 * application handle.
 */
#include "lib/application.h"

#include <cstdio>
#include <cstdlib>

#include "api_commands/attribute_reader_commands.h"
#include "api_commands/attribute_setter_commands.h"
#include "api_commands/component_commands.h"
#include "api_commands/components_with_attributes_commands.h"
#include "api_commands/geojson_commands.h"
#include "api_commands/network_commands.h"
#include "api_commands/network_config_commands.h"
#include "api_commands/note_commands.h"
#include "api_commands/validation_rule_commands.h"
#include "assistant/api_key.h"
#include "assistant/assistant_commands.h"
#include "backend_service/backend_commands.h"
#include "backend_service/backend_service.h"
#include "carrier_commands/carrier_commands.h"
#include "carrier_commands/dispatch_commands.h"
#include "db_utils/create_network_database.h"
#include "files/dialog_commands.h"
#include "files/file_dialogs.h"
#include "files/file_write_commands.h"
#include "files/folder_commands.h"
#include "files/user_settings.h"
#include "jobs/direct_operations.h"
#include "jobs/http_proxy.h"
#include "jobs/job_commands.h"
#include "jobs/job_submission.h"
#include "jobs/queue_commands.h"
#include "lib/app_identity.h"
#include "lib/shell_commands.h"
#include "marimo_service/marimo_commands.h"
#include "marimo_service/marimo_service.h"
#include "marimo_service/notebook_commands.h"
#include "platform/desktop/native_dialogs.h"
#include "pty/pty_commands.h"
#include "pty/pty_manager.h"
#include "results/solve_result_commands.h"
#include "results/timeseries_statistics_commands.h"
#include "scenario_commands/scenario_commands.h"

namespace vt {

// The missing case of app_data_dir() is handed to the backend service as it is, so a machine
// without a data folder does not stop the assembly here.
std::shared_ptr<AppContext> make_app_context(std::shared_ptr<EventSink> events, TaskPool& tasks) {
  auto context = std::make_shared<AppContext>();
  context->events = std::move(events);
  // Only the address is kept, so the pool has to outlive the context and whatever still uses it.
  context->tasks = &tasks;
  // Each type is registered once; a second registration is a programming error.
  auto registered = [](Result<void> r) {
    if (!r) {
      // The message goes to stderr before abort(), which neither unwinds nor flushes anything
      // else.
      std::fprintf(stderr, "%s\n", r.error().c_str());
      std::abort();
    }
  };
  // The backend's pid record lives in the application's data folder.
  registered(context->state.manage(backend_service::backend_service_new({.executable = std::nullopt, .records_folder = app_data_dir()})));
  registered(context->state.manage(std::make_shared<pty::PtyManager>()));
  registered(context->state.manage(marimo_service::marimo_service_new()));
  // No dialogs until the host is known, except the scripted ones of headless tests.
  registered(context->state.manage(std::make_shared<files::FileDialogs>(platform::dialogs_or_test_script(nullptr))));
  // Held in a local because two owners need the same object: the managed state and the lookup
  // function below. A second instance would leave the proxy reading settings that the commands
  // never change.
  auto settings = std::make_shared<files::UserSettings>();
  registered(context->state.manage(settings));
  // The HTTP proxy admits the outside data services at the addresses the user set.
  registered(context->state.manage(std::make_shared<jobs::OutsideServiceSettings>(
      jobs::OutsideServiceSettings{[settings](const std::string& key) -> std::optional<std::string> {
        // Looked up at each call, not once at start-up, so a changed address counts without a
        // restart. A setting without a value becomes nullopt.
        auto value = files::get_user_setting(*settings, key);
        return value ? std::optional<std::string>(std::move(*value)) : std::nullopt;
      }})));
  registered(context->state.manage(std::make_shared<assistant::AssistantKeys>()));
  return context;
}

// Makes a fresh table at each call. A Bridge keeps just a reference to the table it is given, so
// the caller has to hold the result for as long as the bridge is in use.
CommandTable build_command_table() {
  CommandTable table;
  register_shell_commands(table);
  db::register_create_network_database_command(table);

  // A new command module needs its own call in this function. Registering is also what opens a
  // command to the page: Bridge checks capabilities for plugin calls alone.
  api_commands::register_network_commands(table);
  api_commands::register_network_config_commands(table);
  api_commands::register_note_commands(table);
  api_commands::register_validation_rule_commands(table);
  api_commands::register_component_commands(table);
  api_commands::register_components_with_attributes_commands(table);
  api_commands::register_attribute_setter_commands(table);
  api_commands::register_attribute_reader_commands(table);
  api_commands::register_geojson_commands(table);

  carrier_commands::register_carrier_commands(table);
  carrier_commands::register_carrier_validity_commands(table);
  carrier_commands::register_carrier_dispatch_commands(table);
  scenario_commands::register_scenario_commands(table);
  results::register_results_commands(table);
  results::register_timeseries_statistics_commands(table);

  backend_service::register_backend_commands(table);
  jobs::register_job_submission_commands(table);
  jobs::register_queue_commands(table);
  jobs::register_solve_import_commands(table);
  jobs::register_export_commands(table);
  jobs::register_direct_operation_commands(table);
  jobs::register_http_proxy_commands(table);

  marimo_service::register_marimo_commands(table);
  marimo_service::register_notebook_commands(table);
  pty::register_pty_commands(table);
  files::register_folder_commands(table);
  files::register_file_write_commands(table);
  files::register_dialog_commands(table);
  files::register_user_settings_commands(table);
  assistant::register_assistant_commands(table);
  return table;
}

}  // namespace vt
