// The validation rule, configuration, component and attribute commands
// through `voltaryne invoke`: the real dispatcher, argument keys, answer
// texts and "main-log" events.
#include <gtest/gtest.h>

#include "api_commands/attribute_setter_commands.h"
#include "db_utils/network_file_fixture.h"
#include "support/text.h"

namespace vt {
using namespace vt::api_commands;
using namespace vt::db;
namespace {

using test::replace_all;

// Runs lists of commands against a network file and checks exit code, answer and the event each
// one sends to standard error. A test hands its steps to one runner, which carries them out in
// order on the same file, so later steps see the components, attributes and settings that earlier
// ones left. Between two lists a test may change the file by SQL, to reach states the commands
// refuse to create. The unmet-load test reads the log lines on standard error instead, and the
// last test checks the text of one such event without a file.
struct Step {
  std::string command;
  std::string args;  // DB and DIR stand for the file and its folder
  // 0 for a result, 1 for an error text, whether the arguments could not be read or the command
  // itself refused them.
  int exit_code;
  std::string out;    // a trailing "..." compares the beginning only
  std::string event;  // the "main-log" payload expected on standard error, if any
};

// Each test gets a network file from the base class and builds up what it needs through the steps
// themselves.
class ModelCommands : public test::NetworkFileTest {
 protected:
  // Invokes the steps one by one and checks three things for each: exit code, answer, and the
  // presence or absence of an event. A failed check does not stop the list, so one broken step can
  // make those that depend on it fail as well.
  void run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      const std::string args = test::fill(s.args, {{"DIR", home.path().string()}, {"DB", path}});
      SCOPED_TRACE(s.command + " " + args);
      // In the expected answer only DIR is replaced. A step whose error names the database has to
      // spell it as DIR/network.db, because DB would stay as it is.
      auto r = test::expect_invoke(home, s.command, args, s.exit_code,
                                   replace_all(s.out, "DIR", home.path().string()));
      // Looks for an event of any payload, so that a step without an expected event fails on an
      // unexpected one too.
      const bool has_event = r.err.find("event main-log ") != std::string::npos;
      // Leaving the event out of a step is a statement of its own: the command must send none.
      // Setters send theirs before they validate, so a setter refused for its data type has both
      // an error and an event, while one whose value cannot be read, such as 5.5 for an integer,
      // has only the error.
      if (s.event.empty()) {
        EXPECT_FALSE(has_event) << r.err;
      } else {
        // The line break at the end makes the payload match up to its last character; a longer
        // payload that merely begins this way does not pass.
        EXPECT_NE(r.err.find("event main-log " + s.event + "\n"), std::string::npos) << r.err;
      }
    }
  }
};

// Component types are matched exactly here: "bus" lists no rules, although list_components finds
// buses under the same spelling. Asking for one rule that does not exist is an error, while a list
// without matches is empty.
TEST_F(ModelCommands, ValidationRules) {
  // These steps only read, so their order carries no meaning. In the last one the NUL arrives as a
  // JSON escape and must appear as the same escape in the error.
  run({
      {"get_validation_rule", R"({"dbPath":"DB","componentType":"BUS","attributeName":"v_nom"})", 0,
       R"({"component_type":"BUS","attribute_name":"v_nom","display_name":"Nominal Voltage","data_type":"float",...)"},
      {"get_validation_rule", R"({"dbPath":"DB","componentType":"BUS","attributeName":"p_nom"})", 1,
       R"("Validation error: No validation rule found for BUS.p_nom")"},
      {"list_validation_rules", R"({"dbPath":"DB","componentType":"bus"})", 0, "[]"},
      {"list_validation_rules", R"({"dbPath":"DB","componentType":"CONSTRAINT"})", 0,
       R"([{"component_type":"CONSTRAINT","attribute_name":"constraint_code",...)"},
      {"get_attribute_setter_info", R"({"dbPath":"DB","componentType":"GENERATOR","attributeName":"build_year"})", 0,
       R"({"allows_static":true,"allows_timeseries":false,"data_type":"int","default_value":"0","description":)"
       R"("Build year of the asset.","function_name":"set_integer_attribute","is_required":false,"unit":"year"})"},
      {"get_attribute_setter_info", R"({"dbPath":"DB","componentType":"GENERATOR","attributeName":"committable"})", 0,
       R"({"allows_static":true,"allows_timeseries":false,"data_type":"boolean","default_value":"False",...)"},
      {"get_all_validation_rules", R"({"dbPath":"DB"})", 0, R"({"BUS":[{"component_type":"BUS",...)"},
      {"get_all_validation_rules", R"({"dbPath":"DIR/none.db"})", 1,
       R"("Database connection failed: Failed to open database at DIR/none.db: unable to open database file")"},
      // The file before the NUL exists: it is not the file asked for.
      {"get_all_validation_rules", R"({"dbPath":"DB\u0000x"})", 1,
       R"("Database connection failed: Failed to open database at DIR/network.db\u0000x: the path contains a NUL )"
       R"(character")"},
  });
}

// Two separate places hold the unmet-load switch: the network's own flag, which
// set_unmet_load_active changes, and the setting that get_network_config answers.
TEST_F(ModelCommands, ConfigurationAndUnmetLoad) {
  // The first read has to stay ahead of the switch, since it is what copies the setting.
  // Afterwards active is set to false and the second read still answers true. The discount rate
  // goes in as the text "0.050" and comes back as the number 0.05, in place of the 0.01 answered
  // at first. A refused parameter type is "float": the accepted name for such numbers is "real".
  run({
      {"get_network_config", R"({"request":{"db_path":"DB","network_id":1}})", 0,
       R"({"unmet_load_active":true,"discount_rate":0.01,"solver_name":"highs","investment_periods":null})"},
      {"set_network_config", R"({"request":{"db_path":"DB","network_id":1,"param_name":"discount_rate",)"
                             R"("param_value":"0.050","param_type":"real"}})",
       0, "null"},
      {"set_network_config", R"({"request":{"db_path":"DB","network_id":1,"param_name":"x","param_value":"1",)"
                             R"("param_type":"float"}})",
       1,
       R"("Validation error: Invalid parameter type: float. Must be one of: [\"boolean\", \"real\", \"integer\", )"
       R"(\"string\", \"json\"]")"},
      // The older switch leaves the setting as the first read copied it.
      {"set_unmet_load_active", R"({"dbPath":"DB","networkId":1,"active":false})", 0, "null"},
      {"get_network_config", R"({"request":{"db_path":"DB","network_id":1,"scenario_id":null}})", 0,
       R"({"unmet_load_active":true,"discount_rate":0.05,"solver_name":"highs","investment_periods":null})"},
      {"set_unmet_load_active", R"({"dbPath":"DB","networkId":9,"active":true})", 1, R"("Network with ID 9 not found")"},
      {"set_unmet_load_active", R"({"dbPath":"DIR/no/such.db","networkId":1,"active":true})", 1,
       R"("Failed to open database connection: Database connection failed: Failed to open database at DIR/no/such.db: )"
       R"(unable to open database file")"},
  });
}

// Follows one bus and one generator from creation to deletion. Creating the bus answers 1 and also
// makes its unmet-load companion with id 2, so the generator is 3 and most steps name that id. The
// refused bus "South" must leave nothing behind: the counts after it still show one bus, one
// generator and one unmet load. Deleting bus 1 on its own is stopped by the generator's reference
// to it, whereas deleting it with its connected components empties the network, companion
// included, and may be repeated without error.
TEST_F(ModelCommands, ComponentsAndTheirAttributes) {
  // A value set without a scenario lands in scenario 1, "Main", as get_scenarios_for_attribute
  // shows; having p_nom there alone, the generator has no multi-scenario attributes. A time series
  // point may be an object or an array of timestamp, value and period index: [0,-1e-7,0] is read
  // back as value -1e-7 in period 0. Points keep the order they were sent in, but the timestamp
  // comes back as 0 even where 1704067200 was given. An empty series is stored and found again
  // with length 0. The attribute "type" is listed before its deletion, so that deletion must stay
  // near the end.
  run({
      {"create_component", R"({"request":{"db_path":"DB","network_id":1,"component_type":"BUS","name":"North"}})", 0, "1"},
      {"create_component",
       R"({"request":{"db_path":"DB","network_id":1,"component_type":"GENERATOR","name":"Gen","bus_id":1,"longitude":5}})",
       0, "3"},
      {"create_component",
       R"({"request":{"db_path":"DB","network_id":1,"component_type":"BUS","name":"South","description":"x"}})", 1,
       R"("Validation error: No validation rule found for BUS.description")"},
      {"get_component", R"({"dbPath":"DB","componentId":3})", 0,
       R"({"id":3,"network_id":1,"component_type":"GENERATOR","name":"Gen","longitude":5.0,"latitude":null,)"
       R"("carrier_id":11,"bus_id":1,"bus0_id":null,"bus1_id":null})"},
      {"get_component", R"({"dbPath":"DB","componentId":99})", 1, R"("Component not found: 99")"},
      {"list_components", R"({"request":{"db_path":"DB","network_id":1,"component_type":"bus"}})", 0,
       R"([{"id":1,"network_id":1,"component_type":"BUS","name":"North",...)"},
      {"get_components_connected_to_bus", R"({"dbPath":"DB","busId":1})", 0,
       R"([{"id":3,"network_id":1,"component_type":"GENERATOR",...)"},
      {"get_component_counts", R"({"dbPath":"DB","networkId":1})", 0, R"({"BUS":1,"GENERATOR":1,"UNMET_LOAD":1})"},
      {"update_component", R"({"request":{"db_path":"DB","component_id":3,"name":"Gen A"}})", 0, "null"},
      {"update_component", R"({"request":{"db_path":"DB","component_id":99,"name":"X"}})", 1,
       R"("Component not found: 99")"},

      {"set_float_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom","value":150.0})", 0, "null",
       R"("Setting p_nom = 150 for component 3 in scenario None")"},
      {"set_float_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom","value":90,"scenarioId":2})", 1,
       R"("Validation error: Scenario with ID 2 not found")",
       R"x("Setting p_nom = 90 for component 3 in scenario Some(2)")x"},
      {"set_integer_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom","value":5})", 1,
       R"("Invalid data type: expected float, got int")", R"("Setting p_nom = 5 for component 3 in scenario None")"},
      {"set_integer_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom","value":5.5})", 1,
       R"("invalid args `value` for command `set_integer_attribute`: invalid type: floating point `5.5`, expected i64")"},
      {"set_string_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"type","value":"say \"gas\""})", 0,
       "null", R"("Setting type = say \"gas\" for component 3 in scenario None")"},
      {"set_boolean_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p","value":true})", 1,
       R"("Validation error: Attribute 'p' for GENERATOR does not allow static values")",
       R"("Setting p = true for component 3 in scenario None")"},
      {"set_timeseries_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom","timeseries":[]})", 1,
       R"("Validation error: Attribute 'p_nom' for GENERATOR does not allow timeseries values")",
       R"("Setting timeseries p_nom (0 points) for component 3 in scenario None")"},
      {"set_timeseries_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_max_pu","timeseries":[]})", 0,
       "null", R"("Setting timeseries p_max_pu (0 points) for component 3 in scenario None")"},
      {"get_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_max_pu"})", 0,
       R"({"TimeseriesLazy":{"length":0,"data_type":"float","unit":"per unit"}})"},
      {"get_timeseries_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_max_pu","scenarioId":null})",
       0, "[]"},
      {"set_timeseries_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p","timeseries":)"
                                   R"([{"timestamp":1704067200,"value":80.5,"period_index":1},[0,-1e-7,0]]})",
       0, "null", R"("Setting timeseries p (2 points) for component 3 in scenario None")"},
      {"get_timeseries_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p"})", 0,
       R"([{"timestamp":0,"value":80.5,"period_index":1},{"timestamp":0,"value":-1e-7,"period_index":0}])"},
      {"get_timeseries_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom"})", 1,
       R"("Attribute not found: component 3, attribute 'p_nom'")"},
      {"get_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"type"})", 0,
       R"({"Static":{"String":"say \"gas\""}})"},
      {"list_component_attributes", R"({"dbPath":"DB","componentId":3})", 0, R"(["p","p_max_pu","p_nom","type"])"},
      {"get_scenario_count_for_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom"})", 0, "1"},
      {"get_multi_scenario_attributes", R"({"dbPath":"DB","componentIds":[3]})", 0, "[]"},
      {"check_multi_scenario_attributes", R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom"})", 0, "false"},
      {"get_scenarios_for_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom","networkId":1})", 0,
       R"([{"scenario_id":1,"scenario_name":"Main","is_master":true,"has_value":true}])"},
      {"get_available_input_attributes_for_symbology", R"({"dbPath":"DB","componentId":3})", 0,
       R"([{"component_type":"GENERATOR","attribute_name":"carrier","display_name":"Carrier",...)"},
      {"list_components_with_attributes",
       R"({"request":{"db_path":"DB","network_id":1,"component_type":"GENERATOR","with_attributes":["p_nom"]}})", 0,
       R"([{"component":{"id":3,"network_id":1,"component_type":"GENERATOR","name":"Gen A","longitude":5.0,)"
       R"("latitude":null,"carrier_id":11,"bus_id":1,"bus0_id":null,"bus1_id":null},)"
       R"("attributes":{"p_nom":{"Static":{"Float":150.0}}}}])"},
      {"list_components_with_attributes", R"({"request":{"db_path":"DB","network_id":1,"with_attributes":true}})", 1,
       R"("invalid args `request` for command `list_components_with_attributes`: invalid type: boolean `true`, )"
       R"(expected a sequence")"},
      {"list_components_with_attributes_filtered", R"({"dbPath":"DB","networkId":1,"componentIds":[3],)"
                                                   R"("attributeNames":["type"]})",
       0, R"([{"component":{"id":3,...)"},
      {"get_components_with_attributes", R"({"request":{"db_path":"DB","network_id":1,"attributes":[]}})", 0,
       R"([{"component":{"id":1,"network_id":1,"component_type":"BUS","name":"North",...)"},
      {"get_components_with_attributes_scenario_aware",
       R"({"dbPath":"DB","networkId":1,"componentType":"generator","attributes":["p_nom"]})", 0,
       R"([{"component":{"id":3,...)"},
      // The attribute list is required, as for get_components_with_attributes.
      {"get_components_with_attributes_scenario_aware", R"({"dbPath":"DB","networkId":1})", 1,
       R"("invalid args `attributes` for command `get_components_with_attributes_scenario_aware`: command )"
       R"(get_components_with_attributes_scenario_aware missing required key attributes")"},
      {"get_components_with_attributes_scenario_aware", R"({"dbPath":"DB","networkId":1,"attributes":null})", 1,
       R"("invalid args `attributes` for command `get_components_with_attributes_scenario_aware`: invalid type: null, )"
       R"(expected a sequence")"},
      {"get_components_with_attributes", R"({"request":{"db_path":"DB","network_id":1,"attributes":null}})", 1,
       R"("invalid args `request` for command `get_components_with_attributes`: invalid type: null, )"
       R"(expected a sequence")"},
      {"get_component_with_attributes_scenario_aware_single", R"({"dbPath":"DB","componentId":99})", 1,
       R"("Component not found: 99")"},
      {"delete_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"type"})", 0, "null"},
      {"delete_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"type"})", 1,
       R"("Attribute not found: component 3, attribute 'type'")"},

      {"delete_component", R"({"request":{"db_path":"DB","component_id":1}})", 1,
       R"("SQL error: FOREIGN KEY constraint failed")"},
      // A bus already gone: nothing to delete.
      {"delete_bus_and_connected_components", R"({"dbPath":"DB","busId":99})", 0, "null"},
      {"delete_bus_and_connected_components", R"({"dbPath":"DB","busId":3})", 1,
       R"("Validation error: Component 3 is not a bus")"},
      {"delete_bus_and_connected_components", R"({"dbPath":"DB","busId":1})", 0, "null"},
      {"delete_bus_and_connected_components", R"({"dbPath":"DB","busId":1})", 0, "null"},
      {"get_component_counts", R"({"dbPath":"DB","networkId":1})", 0, "{}"},
  });
}

// Goes in two stages: first the commands must refuse such a number, then commands that read must
// cope with one that is already stored.
TEST_F(ModelCommands, NumbersBeyondADoubleAnswerAnErrorNotACrash) {
  // From the page, and stored by another program: 1e400 has no double.
  run({
      {"create_component", R"({"request":{"db_path":"DB","network_id":1,"component_type":"BUS","name":"North"}})", 0, "1"},
      {"create_component",
       R"({"request":{"db_path":"DB","network_id":1,"component_type":"GENERATOR","name":"Gen","bus_id":1}})", 0, "3"},
      {"set_float_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom","value":150.0})", 0, "null",
       R"("Setting p_nom = 150 for component 3 in scenario None")"},
      {"set_network_config", R"({"request":{"db_path":"DB","network_id":1,"param_name":"investment_periods",)"
                             R"("param_value":"[2030, 1e400]","param_type":"json"}})",
       1, R"("Validation error: Parameter investment_periods must be valid JSON: number overflow parsing '1e400'")"},
  });
  // The steps above have just shown that the commands do not accept this value, so it is planted
  // by SQL. The UPDATE needs the p_nom row those steps stored; without it nothing would change and
  // the reads below would fail to find the attribute.
  sql("UPDATE component_attributes SET static_value = '1e400' WHERE attribute_name = 'p_nom';"
      "INSERT INTO network_config (network_id, param_name, param_type, param_value) VALUES (1, 'x', 'json', '1e400')");
  // Three of the readers below must give this same text, whether they were asked for one attribute
  // or for a list of components.
  const std::string unreadable = R"("Validation error: Failed to parse JSON value: number overflow parsing '1e400'")";
  // A single unreadable setting, x, fails the whole configuration, and a single unreadable
  // attribute fails the whole bulk read. The scenario-aware reader differs: it still answers the
  // generator, with an empty set of attributes, and exit code 0.
  run({
      {"get_network_config", R"({"request":{"db_path":"DB","network_id":1}})", 1,
       R"("Validation error: Invalid JSON value for x: number overflow parsing '1e400'")"},
      {"get_attribute", R"({"dbPath":"DB","componentId":3,"attributeName":"p_nom"})", 1, unreadable},
      {"list_components_with_attributes",
       R"({"request":{"db_path":"DB","network_id":1,"component_type":"GENERATOR","with_attributes":["p_nom"]}})", 1,
       unreadable},
      {"list_components_with_attributes_filtered", R"({"dbPath":"DB","networkId":1,"componentIds":[3]})", 1,
       unreadable},
      // The per-attribute readers leave an unreadable value out.
      {"get_components_with_attributes_scenario_aware",
       R"({"dbPath":"DB","networkId":1,"componentType":"GENERATOR","attributes":["p_nom"]})", 0,
       R"([{"component":{"id":3,"network_id":1,"component_type":"GENERATOR","name":"Gen","longitude":null,)"
       R"("latitude":null,"carrier_id":11,"bus_id":1,"bus0_id":null,"bus1_id":null},"attributes":{}}])"},
      {"get_available_input_attributes_for_symbology", R"({"dbPath":"DB","componentId":3})", 0,
       R"([{"component_type":"GENERATOR","attribute_name":"carrier",...)"},
  });
}

// The records appear in this order in `err`, each in the log's line form.
void expect_records_in_order(const std::string& err, const std::vector<std::string>& records) {
  // Where the next search begins. It moves past each record found, so a record cannot be matched
  // twice and an earlier line cannot stand in for a later one. Other lines may lie between two
  // records.
  std::size_t at = 0;
  for (const auto& record : records) {
    auto found = err.find(record, at);
    // Ends only this function, not the test that called it, because a fatal check returns from the
    // function it stands in. The checks after the call still run.
    ASSERT_NE(found, std::string::npos) << record << "\nin:\n" << err;
    at = found + record.size();
  }
}

// Three calls cover the ways the command can go: a network with an unmet load, a network that does
// not exist, and a network whose components are gone.
TEST_F(ModelCommands, SwitchingUnmetLoadWritesItsProgressToTheLog) {
  // The bus is created for its companion: component 2 is the unmet load that the log lines below
  // name.
  run({{"create_component", R"({"request":{"db_path":"DB","network_id":1,"component_type":"BUS","name":"North"}})", 0,
        "1"}});
  auto r = test::invoke(home, "set_unmet_load_active", R"({"dbPath":")" + path + R"(","networkId":1,"active":false})");
  // The answer has standard output to itself; the progress lines must not appear there.
  EXPECT_EQ(r.out, "null\n");
  // The first record is given with its log target, the others from the level on, which leaves
  // their target unchecked.
  expect_records_in_order(
      r.err, {"[app_lib::api_commands][INFO] 🔄 [BACKEND] set_unmet_load_active called with: db_path=" + path +
                  ", network_id=1, active=false",
              "[INFO] 🔄 [BACKEND] Updating network-level unmet_load_active flag...",
              "[INFO] ✅ [BACKEND] Updated network flag: 1 rows affected",
              "[INFO] 🔄 [BACKEND] Finding UNMET_LOAD components...",
              "[INFO] 🔍 [BACKEND] Found 1 UNMET_LOAD components: [2]",
              "[INFO] 🔄 [BACKEND] Updating active attribute for UNMET_LOAD component 2",
              "[INFO] ✅ [BACKEND] Successfully updated active=false for component 2",
              "[INFO] ✅ [BACKEND] set_unmet_load_active completed successfully"});

  // The update runs before the network is known to exist. Finding 0 rows affected is how it shows,
  // so that line comes ahead of the error.
  r = test::invoke(home, "set_unmet_load_active", R"({"dbPath":")" + path + R"(","networkId":5,"active":true})");
  EXPECT_EQ(r.out, "\"Network with ID 5 not found\"\n");
  expect_records_in_order(r.err, {"[INFO] ✅ [BACKEND] Updated network flag: 0 rows affected",
                                  "[app_lib::api_commands][ERROR] ❌ [BACKEND] Network with ID 5 not found"});

  // The network itself stays, so the next call succeeds with null and merely warns that there was
  // nothing to switch.
  sql("DELETE FROM components");
  r = test::invoke(home, "set_unmet_load_active", R"({"dbPath":")" + path + R"(","networkId":1,"active":true})");
  EXPECT_EQ(r.out, "null\n");
  expect_records_in_order(r.err, {"[INFO] 🔍 [BACKEND] Found 0 UNMET_LOAD components: []",
                                  "[WARN] ⚠️ [BACKEND] No UNMET_LOAD components found in network 1"});
  // Without components the command ends at the warning and does not report completion, even though
  // its answer is the same null as before.
  EXPECT_EQ(r.err.find("completed successfully"), std::string::npos);
  // No step of this test reads the configuration, which would copy settings into that table.
  // Adding a get_network_config call above would break this count.
  EXPECT_EQ(count("SELECT COUNT(*) FROM network_config"), 0) << "the setting is not this command's place";
}

// Numbers are written out in full, without an exponent and without a needless fraction: 1e21
// becomes a 1 with 21 zeros, 1e-7 becomes 0.0000001 and 1.0 becomes 1. Strings carry neither
// quotes of their own nor backslashes; the escapes seen in the event payloads above come from
// writing the finished line as JSON.
TEST(SettingLogLine, ValuesAreWrittenPlainly) {
  const std::pair<StaticValue, std::string> cases[] = {
      {StaticValue::Float(0.5), "0.5"},
      {StaticValue::Float(1.0), "1"},
      {StaticValue::Float(-2.25), "-2.25"},
      {StaticValue::Float(1e21), "1000000000000000000000"},
      {StaticValue::Float(1e-7), "0.0000001"},
      {StaticValue::Integer(-5), "-5"},
      {StaticValue::Boolean(false), "false"},
      {StaticValue::String("a \"b\""), "a \"b\""},
  };
  for (const auto& [value, shown] : cases) {
    // Component 7 and scenario 3 are different numbers so that swapping the two arguments would
    // show. A given scenario reads Some(3); the events above show None when there is none.
    EXPECT_EQ(api_commands::setting_log_line("x", value, 7, 3),
              "Setting x = " + shown + " for component 7 in scenario Some(3)");
  }
}

}  // namespace
}  // namespace vt
