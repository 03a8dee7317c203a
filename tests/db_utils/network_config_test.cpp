// Network configuration parameters: typed writes and reads, scenario
// overrides, one row per default, and the unmet-load switch in its two
// places.
#include "db_utils/network_config.h"

#include <gtest/gtest.h>

#include "model_test_support.h"

namespace vt {
using namespace vt::db;
namespace {

using test::outcome;
using test::query_int;
using test::query_text;

// Checks that a network's settings are validated when written, read back with their types, and
// resolved between defaults and scenario overrides. The helpers turn each result into text, either
// the success or the error, so both can be compared the same way. Tests write through the setter,
// or by plain SQL where the setter would refuse or replace the row. The unmet-load switch also has
// a column in the networks table, so the last tests cover copying it, which place wins, and
// undoing a switch that fails part way.
class NetworkConfigTest : public test::ModelDatabase {
 protected:
  // Writes to network 1; without a scenario the value becomes the network's default.
  std::string set(const std::string& name, const std::string& value, const std::string& type,
                  std::optional<std::int64_t> scenario = std::nullopt) {
    auto r = set_network_config_param(conn(), 1, scenario, name, value, type, std::nullopt);
    return r.ok() ? "ok" : std::string(r.error());
  }
  // Gives the whole configuration as JSON, so a full comparison also fixes the order of the keys
  // and how numbers are written.
  std::string read(std::optional<std::int64_t> scenario = std::nullopt) {
    auto config = load_network_config(conn(), 1, scenario);
    return config.ok() ? json::to_json(*config) : std::string(config.error());
  }
  // Joins the values of every row with this name, whatever its scenario, so a row added where one
  // should be replaced shows up as "0.05,0.07".
  std::string stored(const std::string& name) {
    return query_text(conn(), "SELECT group_concat(param_value, ',') FROM network_config WHERE param_name = '" + name + "'");
  }
};

TEST_F(NetworkConfigTest, ValuesAreCheckedAndStoredInTheirNormalForm) {
  struct Case {
    const char* type;
    const char* value;
    std::string result;  // the stored text, or the error
  };
  // The integer 9223372036854775808 is one more than a signed 64-bit number can hold. JSON is
  // checked but kept as given, spaces included, while numbers are rewritten: "+007" becomes "7"
  // and "1e-7" becomes "0.0000001".
  const Case cases[] = {
      {"boolean", "TRUE", "true"},
      {"boolean", "yes", "Validation error: Parameter p must be 'true' or 'false'"},
      {"integer", "+007", "7"},
      {"integer", "-12", "-12"},
      {"integer", "1.5", "Validation error: Parameter p must be a valid integer"},
      {"integer", " 5", "Validation error: Parameter p must be a valid integer"},
      {"integer", "9223372036854775808", "Validation error: Parameter p must be a valid integer"},
      {"real", "1e3", "1000"},
      {"real", "0.050", "0.05"},
      {"real", "5.", "5"},
      {"real", ".5", "0.5"},
      {"real", "1e-7", "0.0000001"},
      {"real", "abc", "Validation error: Parameter p must be a valid number"},
      {"real", "inf", "Validation error: Parameter p must be a finite number"},
      {"real", "1e400", "Validation error: Parameter p must be a finite number"},
      {"json", " [1, 2] ", " [1, 2] "},
      {"string", "any text", "any text"},
      {"float", "1", "Validation error: Invalid parameter type: float. Must be one of: "
                     "[\"boolean\", \"real\", \"integer\", \"string\", \"json\"]"},
      {"Boolean", "true", "Validation error: Invalid parameter type: Boolean. Must be one of: "
                          "[\"boolean\", \"real\", \"integer\", \"string\", \"json\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.value);
    const std::string r = set("p", c.value, c.type);
    // The cases share the name p, so this also relies on each accepted value replacing the one
    // before it.
    EXPECT_EQ(r == "ok" ? stored("p") : r, c.result);
  }
  const std::string bad_json = set("p", "[1,", "json");
  // Only the start is compared, since the rest of the message describes the particular syntax
  // error.
  EXPECT_TRUE(bad_json.starts_with("Validation error: Parameter p must be valid JSON: ")) << bad_json;
}

TEST_F(NetworkConfigTest, DefaultsAndWellKnownParameters) {
  // Nothing has been set yet, so these are the values a read fills in by itself.
  EXPECT_EQ(read(), R"({"unmet_load_active":true,"discount_rate":0.01,"solver_name":"highs","investment_periods":null})");
  ASSERT_EQ(set("discount_rate", "0.05", "real"), "ok");
  ASSERT_EQ(set("solver_name", "gurobi", "string"), "ok");
  ASSERT_EQ(set("investment_periods", R"([2030, 2040.5, "2045", 2050, 9223372036854775808])", "json"), "ok");
  ASSERT_EQ(set("currency", "EUR", "string"), "ok");
  // Of the five periods only 2030 and 2050 remain: the fraction, the quoted year and the number
  // too large for 64 bits are dropped without failing the read. A parameter without a field of its
  // own, like currency, appears as JSON text inside a string, hence the doubled quotes.
  EXPECT_EQ(read(), R"({"unmet_load_active":true,"discount_rate":0.05,"solver_name":"gurobi","investment_periods":[2030,2050],)"
                    R"("currency":"\"EUR\""})");
  // Only a JSON number counts as a discount rate.
  ASSERT_EQ(set("discount_rate", "0.05", "string"), "ok");
  // The string row has replaced the real one, so the read falls back to 0.01 instead of failing or
  // converting the text.
  EXPECT_TRUE(read().find(R"("discount_rate":0.01)") != std::string::npos) << read();
}

TEST_F(NetworkConfigTest, ADefaultIsReplacedNotAddedAndOverridesComeFirst) {
  ASSERT_EQ(set("discount_rate", "0.05", "real"), "ok");
  ASSERT_EQ(set("discount_rate", "0.07", "real"), "ok");
  EXPECT_EQ(stored("discount_rate"), "0.07");
  const std::int64_t high = add_scenario("High");
  const std::int64_t low = add_scenario("Low");
  ASSERT_EQ(set("discount_rate", "0.03", "real", high), "ok");
  EXPECT_TRUE(read(high).find(R"("discount_rate":0.03)") != std::string::npos) << read(high);
  // Low has no row of its own, so it sees the default and not High's override.
  EXPECT_TRUE(read(low).find(R"("discount_rate":0.07)") != std::string::npos) << read(low);
  EXPECT_TRUE(read().find(R"("discount_rate":0.07)") != std::string::npos) << read();
}

TEST_F(NetworkConfigTest, OfSeveralStoredDefaultsTheNewestCounts) {
  // Files written elsewhere may hold several default rows of one name.
  ASSERT_EQ(outcome(conn(), "INSERT INTO network_config (network_id, param_name, param_type, param_value) VALUES "
                            "(1, 'solver_name', 'string', 'old'), (1, 'solver_name', 'string', 'new')"),
            "ok");
  EXPECT_TRUE(read().find(R"("solver_name":"new")") != std::string::npos) << read();
}

TEST_F(NetworkConfigTest, AStoredTextThatDoesNotFitItsTypeFailsTheRead) {
  // Plain SQL gets past the setter, which would refuse "ten" as an integer. One such row fails the
  // whole read and is not skipped.
  ASSERT_EQ(outcome(conn(), "INSERT INTO network_config (network_id, param_name, param_type, param_value) VALUES "
                            "(1, 'years', 'integer', 'ten')"),
            "ok");
  EXPECT_TRUE(read().starts_with("Validation error: Invalid integer value for years: ")) << read();
}

TEST_F(NetworkConfigTest, AnotherNetworksScenarioTakesNoSettingAndReadsTheDefaults) {
  const std::int64_t foreign = query_int(conn(), "SELECT id FROM scenarios WHERE network_id = " +
                                                     std::to_string(add_network()));
  ASSERT_EQ(set("discount_rate", "0.05", "real"), "ok");
  // Writing and reading differ on purpose here: the foreign scenario is an error for a write, but
  // a read just finds no override for it.
  EXPECT_EQ(set("discount_rate", "0.07", "real", foreign),
            "Validation error: Scenario " + std::to_string(foreign) + " does not belong to network 1");
  EXPECT_EQ(read(foreign), read());
}

TEST_F(NetworkConfigTest, TheLegacyColumnIsCopiedOnce) {
  ASSERT_TRUE(sync_unmet_load_active(conn(), 1).ok());
  EXPECT_EQ(query_text(conn(), "SELECT param_type || '|' || param_value || '|' || param_description FROM network_config"),
            "boolean|true|Enable unmet load generators (migrated from legacy column)");
  // A second call must find the copied row and leave it alone, so the count stays at 1.
  ASSERT_TRUE(sync_unmet_load_active(conn(), 1).ok());
  EXPECT_EQ(query_int(conn(), "SELECT COUNT(*) FROM network_config"), 1);

  // With the column NULL there is nothing to copy, so no row is made, yet the read still reports
  // the switch as on.
  ASSERT_EQ(outcome(conn(), "DELETE FROM network_config; UPDATE networks SET unmet_load_active = NULL"), "ok");
  ASSERT_TRUE(sync_unmet_load_active(conn(), 1).ok());
  EXPECT_EQ(query_int(conn(), "SELECT COUNT(*) FROM network_config"), 0);
  EXPECT_TRUE(read().starts_with(R"({"unmet_load_active":true)")) << read();
}

TEST_F(NetworkConfigTest, TheSwitchAsTheSolveReadsIt) {
  // Gives "on", "off" or the error text, so a failed read can't pass for either state.
  auto switch_in = [&](std::optional<std::int64_t> scenario) {
    auto active = load_unmet_load_active(conn(), 1, scenario);
    return active.ok() ? (*active ? "on" : "off") : std::string(active.error());
  };
  const std::int64_t high = add_scenario("High");
  // Without the setting: the networks column, NULL counting as on.
  ASSERT_EQ(outcome(conn(), "UPDATE networks SET unmet_load_active = 0"), "ok");
  EXPECT_EQ(switch_in(std::nullopt), "off");
  ASSERT_EQ(outcome(conn(), "UPDATE networks SET unmet_load_active = NULL"), "ok");
  EXPECT_EQ(switch_in(std::nullopt), "on");
  // The setting, a scenario's override before the default.
  ASSERT_EQ(set("unmet_load_active", "false", "boolean"), "ok");
  ASSERT_EQ(set("unmet_load_active", "true", "boolean", high), "ok");
  // The column is still NULL, which alone would mean on, so "off" can only come from the setting.
  EXPECT_EQ(switch_in(std::nullopt), "off");
  EXPECT_EQ(switch_in(high), "on");
  // No scenario has this id, so the default applies and no error is raised.
  EXPECT_EQ(switch_in(999), "off");
  // A setting of another type is on, whatever its text.
  ASSERT_EQ(set("unmet_load_active", "false", "string"), "ok");
  EXPECT_EQ(switch_in(std::nullopt), "on");
  // The setting leaves the older place alone.
  EXPECT_EQ(query_text(conn(), "SELECT quote(unmet_load_active) FROM networks WHERE id = 1"), "NULL");
}

TEST_F(NetworkConfigTest, ASwitchThatFailsPartWayChangesNothing) {
  bus("North");
  bus("South");
  // Refuses the row of one component only, so that the failure can come after other writes have
  // been made and there is something to undo.
  refuse("INSERT", "component_attributes", "NEW.attribute_name = 'active' AND NEW.component_id = 4");
  // Taken after the buses and the trigger are in place, so any difference later comes from the
  // switch alone.
  const std::string before = snapshot();
  auto r = apply_unmet_load_active(conn(), 1, false);
  ASSERT_FALSE(r.ok());
  // The trigger's own text in the message proves that the planned refusal, and no other error,
  // stopped the switch.
  EXPECT_EQ(r.error(), "Failed to update unmet load active attribute: SQL error: refused by test");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(NetworkConfigTest, SwitchingAMissingNetwork) {
  // An UPDATE that matches no row is no error in SQLite, so a missing network has to be reported
  // explicitly.
  auto r = apply_unmet_load_active(conn(), 42, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Network with ID 42 not found");
}

}  // namespace
}  // namespace vt
