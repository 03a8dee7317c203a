/*
 * Fills the plugin registry with the commands the page can call, each a small lambda under its
 * plugin's name. Commands that act on the running shell share ownership of the one ShellControl,
 * which therefore lives as long as they do. register_all_plugins is the full set: it runs
 * register_builtin_plugins first, then adds the dialogs and the updater.
 */
#include "lib/plugins/builtin_plugins.h"

#include <cstdint>
#include <optional>

#include "foundation/json/json.h"
#include "lib/plugins/fs_plugin.h"
#include "lib/plugins/updater_plugin.h"

namespace vt {

namespace {

// Event names the page may send: letters, digits and "-/:_", as listeners use them.
bool valid_event_name(std::string_view name) {
  // An empty name is refused too. The cast matters because isalnum is undefined for negative
  // values, which bytes above 0x7F can be. "map:ready" passes, "map ready" fails on its space.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

}  // namespace

void register_builtin_plugins(PluginRegistry& plugins, const AppConfig& config, std::shared_ptr<ShellControl> shell) {
  CommandTable& app = plugins.plugin("app");
  // These three answers are copied out of the configuration at registration, so the commands do
  // not refer back to `config`.
  app.sync("name", {}, [name = std::string(config.product_name)] { return name; });
  app.sync("version", {}, [version = std::string(config.version)] { return version; });
  app.sync("identifier", {}, [identifier = std::string(config.identifier)] { return identifier; });

  plugins.plugin("event").task("emit", {"event", "payload", "appHandle"},
                               [](std::string event, json::Json payload, const AppHandle& handle) -> Result<void> {
                                 // Checked before emitting, so a refused name reaches no listener.
                                 if (!valid_event_name(event))
                                   return fail("Event names may hold only letters, digits and -/:_");
                                 return handle.emit(event, payload);
                               });

  // No value means following the system's theme. Matching is exact: "Dark" is an error and leaves
  // the theme as it was.
  plugins.plugin("window").task("set_theme", {"value"}, [shell](const std::optional<std::string>& value) -> Result<void> {
    if (!value)
      shell->set_theme(platform::Theme::System);
    else if (*value == "light")
      shell->set_theme(platform::Theme::Light);
    else if (*value == "dark")
      shell->set_theme(platform::Theme::Dark);
    else
      return fail("Unknown theme " + *value + ": expected light, dark or null");
    return {};
  });

  CommandTable& process = plugins.plugin("process");
  // A call without a code exits with 0, the status for success.
  process.task("exit", {"code"}, [shell](std::optional<std::int32_t> code) { shell->exit(code.value_or(0)); });
  process.task("restart", {}, [shell] { return shell->restart(); });

  plugins.plugin("shell").task("open", {"path"}, [shell](std::string url) { return shell->open_external(url); });

  register_fs_plugin(plugins.plugin("fs"), FsScope::user_folders());
}

void register_all_plugins(PluginRegistry& plugins, const AppConfig& config, std::shared_ptr<ShellControl> shell) {
  register_builtin_plugins(plugins, config, std::move(shell));
  register_dialog_plugin(plugins.plugin("dialog"));
  register_updater_plugin(plugins.plugin("updater"), std::make_shared<Updater>(updater_settings_for(config)));
}

}  // namespace vt
