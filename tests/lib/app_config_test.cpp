// The capability table grants exactly the plugin commands that exist: a new
// plugin command stays refused until someone grants it on purpose, and a
// grant for a command that is gone is noticed.
#include "lib/app_config.h"

#include <gtest/gtest.h>

#include "lib/plugins/builtin_plugins.h"
#include "support/no_shell.h"

namespace vt {
namespace {

TEST(CapabilityTable, GrantsExactlyTheRegisteredPluginCommands) {
  const AppConfig& config = generated_context();
  PluginRegistry plugins;
  register_all_plugins(plugins, config, std::make_shared<test::NoShell>());
  EXPECT_EQ(config.capabilities.granted(), plugins.command_names());
}

}  // namespace
}  // namespace vt
