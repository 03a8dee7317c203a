// A scenario id on a read that names no scenario of the network (none at
// all, or another network's) reads as a scenario without values of its own:
// the master's value of an input attribute, nothing of an output. Writes
// into such an id are refused: the value would show in no view of either
// network. A delete takes the id as given: it removes a row another program
// stored there, and finds nothing to remove where there is none.
#include <gtest/gtest.h>

#include "commands_on_file.h"

namespace vt::test {
namespace {

class ScenarioReads : public CommandsOnFile {
 protected:
  void SetUp() override {
    add_bus_and_generator();
    must("set_float_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom","value":150})");
    const std::string points =
        R"([{"timestamp":0,"value":0.5,"period_index":0},{"timestamp":0,"value":0.25,"period_index":1}])";
    must("set_timeseries_attribute",
         R"({"dbPath":"DB","componentId":3,"attributeName":"p_max_pu","timeseries":)" + points + "}");
    must("set_timeseries_attribute",
         R"({"dbPath":"DB","componentId":3,"attributeName":"p","timeseries":)" + points + "}");
    must("set_network_config", R"({"request":{"db_path":"DB","network_id":1,"param_name":"discount_rate",)"
                               R"("param_value":"0.05","param_type":"real"}})");
    empty = must("create_scenario", R"({"dbPath":"DB","networkId":1,"name":"Empty"})");
    must("create_network", R"({"request":{"db_path":"DB","name":"Other","time_resolution":"PT1H",)"
                           R"("start_time":"2024-01-01 00:00:00","end_time":"2024-01-02 00:00:00"}})");
    foreign = text("SELECT id FROM scenarios WHERE network_id = 2");
  }

  std::string empty, foreign;
};

TEST_F(ScenarioReads, AnIdOfNoScenarioOfTheNetworkReadsAsAScenarioWithoutValues) {
  struct Read {
    const char* command;
    const char* args;                          // SCENARIO stands for the scenario id
    const char* in_a_scenario_without_values;  // a beginning ("...") or the whole answer
  };
  const Read reads[] = {
      {"get_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom","scenarioId":SCENARIO})",
       R"({"Static":{"Float":150.0}})"},
      {"get_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p","scenarioId":SCENARIO})",
       R"("Attribute not found: component 3, attribute 'p'")"},
      {"get_timeseries_attribute",
       R"({"dbPath":"DB","componentId":3,"attributeName":"p_max_pu","scenarioId":SCENARIO})",
       R"([{"timestamp":0,"value":0.5,"period_index":0},{"timestamp":0,"value":0.25,"period_index":1}])"},
      {"get_component_with_attributes_scenario_aware_single",
       R"({"dbPath":"DB","componentId":3,"scenarioId":SCENARIO})", R"({"component":{"id":3,...)"},
      {"get_components_with_attributes_scenario_aware",
       R"({"dbPath":"DB","networkId":1,"componentType":"GENERATOR","attributes":["p_nom","p"],"scenarioId":SCENARIO})",
       R"([{"component":{"id":3,...)"},
      {"get_available_input_attributes_for_symbology", R"({"dbPath":"DB","componentId":3,"scenarioId":SCENARIO})",
       R"([{"component_type":"GENERATOR",...)"},
      {"get_network_config", R"({"request":{"db_path":"DB","network_id":1,"scenario_id":SCENARIO}})",
       R"({"unmet_load_active":true,"discount_rate":0.05,...)"},
      {"get_carrier_dispatch_data_all_periods", R"({"dbPath":"DB","networkId":1,"scenarioId":SCENARIO})",
       R"({"carriers":[...)"},
      {"get_carrier_dispatch_data_by_year", R"({"dbPath":"DB","networkId":1,"year":2024,"scenarioId":SCENARIO})",
       R"({"carriers":[...)"},
      {"get_timeseries_statistics",
       R"({"dbPath":"DB","networkId":1,"componentType":"GENERATOR","attributeName":"p_max_pu","scenarioId":SCENARIO})",
       R"([{"component_id":3,...)"},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.command);
    const std::string answer = call(r.command, fill(r.args, {{"SCENARIO", empty}}));
    const auto [got, expected] = compared(answer, r.in_a_scenario_without_values);
    EXPECT_EQ(got, expected);
    for (const std::string& id : {foreign, std::string("999")})
      EXPECT_EQ(call(r.command, fill(r.args, {{"SCENARIO", id}})), answer) << "scenario " << id;
  }
  // The master's inputs stand in; its output "p" does not.
  const std::string single = call("get_component_with_attributes_scenario_aware_single",
                                  R"({"dbPath":"DB","componentId":3,"scenarioId":999})");
  EXPECT_NE(single.find(R"("p_nom":{"Static":{"Float":150.0}})"), std::string::npos) << single;
  EXPECT_NE(single.find(R"("p_max_pu":{"TimeseriesLazy")"), std::string::npos) << single;
  EXPECT_EQ(single.find(R"("p":)"), std::string::npos) << single;
}

TEST_F(ScenarioReads, WritesIntoAnIdOfNoScenarioOfTheNetworkAreRefused) {
  const std::string refusal_foreign = "Validation error: Scenario " + foreign + " does not belong to network 1";
  const std::string refusal_unknown = "Validation error: Scenario with ID 999 not found";
  for (const auto& [id, refusal] :
       {std::pair{foreign, refusal_foreign}, std::pair{std::string("999"), refusal_unknown}}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(error_of("set_float_attribute",
                       R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom","value":90,"scenarioId":)" + id + "}"),
              refusal);
    EXPECT_EQ(error_of("set_timeseries_attribute",
                       R"({"dbPath":"DB","componentId":3,"attributeName":"p_max_pu","timeseries":[],"scenarioId":)" +
                           id + "}"),
              refusal);
    EXPECT_EQ(error_of("set_network_config",
                       R"({"request":{"db_path":"DB","network_id":1,"scenario_id":)" + id +
                           R"(,"param_name":"solver_name","param_value":"clp","param_type":"string"}})"),
              refusal);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM component_attributes WHERE scenario_id <> 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM network_config WHERE scenario_id IS NOT NULL"), 0);
}

TEST_F(ScenarioReads, ADeleteTakesTheScenarioIdAsGiven) {
  // Another program stored p_nom under the other network's scenario.
  sql("INSERT INTO component_attributes (component_id, attribute_name, scenario_id, storage_type, static_value, "
      "data_type, unit, is_input) VALUES (3, 'p_nom', " +
      foreign + ", 'static', '75.0', 'float', 'MW', 1)");
  const struct {
    const char* args;  // SCENARIO stands for the other network's scenario id
    const char* answer;
  } cases[] = {
      {R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom","scenarioId":SCENARIO})", "null"},
      {R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom","scenarioId":SCENARIO})",
       R"("Attribute not found: component 3, attribute 'p_nom'")"},
      {R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom","scenarioId":999})",
       R"("Attribute not found: component 3, attribute 'p_nom'")"},
      // A missing component with a scenario has no attribute there either;
      // without one, its network's master cannot be found.
      {R"({"dbPath":"DB","componentId":77,"attributeName":"p_nom","scenarioId":1})",
       R"("Attribute not found: component 77, attribute 'p_nom'")"},
      {R"({"dbPath":"DB","componentId":77,"attributeName":"p_nom"})", R"("Component not found: 77")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("delete_attribute", fill(c.args, {{"SCENARIO", foreign}})), c.answer) << c.args;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM component_attributes WHERE scenario_id <> 1"), 0);
  EXPECT_EQ(text("SELECT static_value FROM component_attributes WHERE component_id = 3 AND attribute_name = 'p_nom'"),
            "150.0");
}

}  // namespace
}  // namespace vt::test
