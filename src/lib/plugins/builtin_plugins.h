// The shell's own plugins, which the page reaches as "plugin:NAME|COMMAND"
// (see lib/bridge.h): "app" (name, version, identifier), "event" (events from
// the page to every page), "window" (theme), "process" (exit, restart),
// "shell" (open an address in the browser) and "fs" (rename and remove
// inside the user's folders, lib/plugins/fs_plugin.h).
//
// The native dialogs ("dialog", lib/plugins/dialog_plugin.h) and updates
// ("updater", lib/plugins/updater_plugin.h) join them in register_all_plugins.
#pragma once

#include <memory>
#include <string>

#include "foundation/result.h"
#include "lib/app_config.h"
#include "lib/bridge.h"
#include "lib/plugins/dialog_plugin.h"
#include "platform/desktop/web_host.h"

namespace vt {

// What the plugins may ask of the running shell.
class ShellControl {
 public:
  virtual ~ShellControl() = default;
  virtual void set_theme(platform::Theme theme) = 0;
  // Ends the application as a close of its window would, with this exit status.
  virtual void exit(int code) = 0;
  // Ends the application and starts it again.
  virtual Result<void> restart() = 0;
  virtual Result<void> open_external(const std::string& url) = 0;
};

void register_builtin_plugins(PluginRegistry& plugins, const AppConfig& config, std::shared_ptr<ShellControl> shell);

// Every plugin of the application: the built-in ones, the native dialogs and
// updates.
// The capability table grants exactly what this registers.
void register_all_plugins(PluginRegistry& plugins, const AppConfig& config, std::shared_ptr<ShellControl> shell);

}  // namespace vt
