// The unmet-load switch in its two places: the setting that
// get_network_config and set_network_config read and write, and the older
// place that set_unmet_load_active switches (the networks column with the
// companions' "active"). They are brought into step once, on the first
// read of a network's settings; after that each command changes only its own.
#include <gtest/gtest.h>

#include "../backend/solve_test_support.h"
#include "api_commands/network_config_commands.h"
#include "commands_on_file.h"

namespace vt::test {
namespace {

class UnmetLoadSwitch : public CommandsOnFile {
 protected:
  struct Step {
    std::string command;
    std::string args;
    std::string answer;
  };
  void run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.command + " " + s.args);
      EXPECT_EQ(call(s.command, s.args), s.answer);
    }
  }
};

constexpr const char* kConfig = R"({"request":{"db_path":"DB","network_id":1}})";
constexpr const char* kOverride = R"({"request":{"db_path":"DB","network_id":1,"scenario_id":2}})";
constexpr const char* kCompanionActive = R"({"dbPath":"DB","componentId":2,"attributeName":"active"})";
constexpr const char* kOn =
    R"({"unmet_load_active":true,"discount_rate":0.01,"solver_name":"highs","investment_periods":null})";
constexpr const char* kOff =
    R"({"unmet_load_active":false,"discount_rate":0.01,"solver_name":"highs","investment_periods":null})";

std::string setting(const std::string& type, const std::string& value, const std::string& scenario = "null") {
  return R"({"request":{"db_path":"DB","network_id":1,"scenario_id":)" + scenario +
         R"(,"param_name":"unmet_load_active","param_value":")" + value + R"(","param_type":")" + type + R"("}})";
}

TEST_F(UnmetLoadSwitch, EachCommandChangesOnlyItsOwnPlace) {
  must("create_component", R"({"request":{"db_path":"DB","network_id":1,"component_type":"BUS","name":"North"}})");
  must("create_scenario", R"({"dbPath":"DB","networkId":1,"name":"High"})");
  run({
      // The first read copies the column into the setting.
      {"get_network_config", kConfig, kOn},
      // The setting alone: the column and the companion stay on.
      {"set_network_config", setting("boolean", "false"), "null"},
      {"get_network_config", kConfig, kOff},
      {"get_attribute", kCompanionActive, R"({"Static":{"Boolean":true}})"},
      // A scenario's setting writes no value of the companion in that scenario.
      {"set_network_config", setting("boolean", "true", "2"), "null"},
      {"get_network_config", kOverride, kOn},
      {"get_scenario_count_for_attribute", kCompanionActive, "1"},
      // The older switch: column and companions, while the setting keeps its value.
      {"set_unmet_load_active", R"({"dbPath":"DB","networkId":1,"active":false})", "null"},
      {"get_attribute", kCompanionActive, R"({"Static":{"Boolean":false}})"},
      {"set_unmet_load_active", R"({"dbPath":"DB","networkId":1,"active":true})", "null"},
      {"get_network_config", kConfig, kOff},
      {"get_network_config", kOverride, kOn},
  });
  EXPECT_EQ(text("SELECT unmet_load_active FROM networks WHERE id = 1"), "1");
  EXPECT_EQ(text("SELECT group_concat(COALESCE(scenario_id, 'default') || '=' || param_value) FROM network_config"),
            "default=false,2=true");
}

TEST_F(UnmetLoadSwitch, ASettingOfAnotherTypeReadsAsOn) {
  run({
      {"set_network_config", setting("boolean", "false"), "null"},
      {"set_network_config", setting("string", "false"), "null"},
      {"get_network_config", kConfig, kOn},
      {"set_network_config", setting("integer", "0"), "null"},
      {"get_network_config", kConfig, kOn},
  });
}

// The solve follows the setting for its scenario: with the network's setting
// off, no companion serves what the generator cannot, whatever its "active".
TEST(UnmetLoadSwitchInTheSolve, TheSolveFollowsTheSetting) {
  SolveNetwork n(2);
  n.unmet_load(true);
  const auto bus = n.bus("Bus");
  const auto gen = n.add("GENERATOR", "Small", bus);
  n.set_all(gen, {{"p_nom", 10}, {"marginal_cost", 10}});
  n.set(n.add("LOAD", "Demand", bus), "p_set", 50);
  const auto high = n.scenario("High");

  CommandHarness harness;
  api_commands::register_network_config_commands(harness.table);
  auto set = [&](const std::string& value, const std::string& scenario) {
    const std::string args = R"({"request":{"db_path":)" + json_text(n.path) + R"(,"network_id":1,"scenario_id":)" +
                             scenario + R"(,"param_name":"unmet_load_active","param_value":")" + value +
                             R"(","param_type":"boolean"}})";
    EXPECT_EQ(harness.call("set_network_config", args).json, "null");
  };
  ASSERT_TRUE(n.solve().ok());
  set("false", "null");
  set("true", std::to_string(high));
  auto refused = n.solve();
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("The model is infeasible")) << refused.error();
  EXPECT_TRUE(n.solve(high).ok());
}

}  // namespace
}  // namespace vt::test
