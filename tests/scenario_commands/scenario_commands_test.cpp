// Scenarios around the master: creation with demotion of the master, listing,
// lookup, renaming, and deletion that spares the master and takes the
// scenario's values with it.
#include "scenario_commands/scenario_commands.h"

#include <gtest/gtest.h>

#include "db_utils/network_file_fixture.h"

namespace vt {
using namespace vt::db;
using namespace vt::scenario_commands;
namespace {

using test::answer;

// Runs the scenario commands against a fresh network file and checks both their answers and the
// rows they leave behind. A command goes through the public function with the file's path, while
// sql(), text() and count() set up or inspect the same file directly, so a wrong write can't hide
// behind a correct answer. The tests rely on ids being handed out in order: the network starts
// with Main as scenario 1, and the ones created next become 2, 3 and 4. The recurring rule is that
// the network keeps exactly one master, also after a refused command.
class ScenarioCommandsTest : public test::NetworkFileTest {
 protected:
  // Joins the names of the masters with commas, so comparing with a single name also proves there
  // is no second one: two masters would read like "Main,High".
  std::string masters() { return text("SELECT group_concat(name) FROM scenarios WHERE is_master = 1"); }
  // Flattens the list into one string that shows order and master flag together, for example
  // "Main* Low " with a star after the master and a space after every name.
  std::string names() {
    std::string out;
    const auto scenarios = list_scenarios(path, 1);
    for (const auto& s : *scenarios) out += s.name + (s.is_master ? "* " : " ");
    return out;
  }
};

TEST_F(ScenarioCommandsTest, NewNetworkHasItsMainMaster) {
  // The creation time is read from the file because it differs from run to run. The raw string
  // needs the j delimiter: the description ends in a parenthesis followed by a quote, which would
  // close a plain raw string early.
  const std::string main =
      R"j({"id":1,"network_id":1,"name":"Main","description":"Main scenario (default)","is_master":true,)j"
      R"("created_at":")" +
      text("SELECT created_at FROM scenarios WHERE id = 1") + R"("})";
  EXPECT_EQ(answer(get_master_scenario(path, 1)), main);
  EXPECT_EQ(answer(get_scenario(path, 1)), main);
  EXPECT_EQ(answer(list_scenarios(path, 1)), "[" + main + "]");
  // An unknown network gives an empty list here, while the two lookups of a single scenario below
  // answer with a validation error.
  EXPECT_EQ(answer(list_scenarios(path, 9)), "[]");
  EXPECT_EQ(answer(get_master_scenario(path, 9)), "Validation error: No master scenario found for network 9");
  EXPECT_EQ(answer(get_scenario(path, 9)), "Validation error: Scenario with ID 9 not found");
}

TEST_F(ScenarioCommandsTest, CreatingAMasterDemotesThePreviousOne) {
  // Leaving is_master out has the same effect as passing false: Main stays the master.
  EXPECT_EQ(answer(create_scenario(path, 1, "Low", std::nullopt, std::nullopt)), "2");
  EXPECT_EQ(answer(create_scenario(path, 1, "Mid", "middle", false)), "3");
  // Gives the scenarios distinct dates by id, 2024-01-01 to 2024-01-03, since rows created within
  // the same second could otherwise tie and leave their order open.
  sql("UPDATE scenarios SET created_at = '2024-01-0' || id || ' 00:00:00'");
  EXPECT_EQ(names(), "Main* Low Mid ");
  // quote() turns SQL NULL into the text NULL and an empty string into two quotes, so this tells a
  // description that was not given from an empty one.
  EXPECT_EQ(text("SELECT quote(description) FROM scenarios WHERE id = 2"), "NULL");

  // High is the newest scenario, yet it is listed first because the master leads. The others
  // follow by creation date, with the demoted Main back in its place ahead of Low and Mid.
  EXPECT_EQ(answer(create_scenario(path, 1, "High", std::nullopt, true)), "4");
  EXPECT_EQ(masters(), "High");
  EXPECT_EQ(get_master_scenario(path, 1)->name, "High");
  EXPECT_EQ(names(), "High* Main Low Mid ");
}

TEST_F(ScenarioCommandsTest, RefusedCreationsChangeNothing) {
  struct Case {
    std::string name;
    std::int64_t network_id;
    bool is_master;
    std::string answer;
  };
  // For network 99 the message depends on the flag: creating a master reports the missing network
  // itself, while an ordinary scenario is stopped by the foreign key.
  const Case cases[] = {
      {"Main", 1, true, "SQL error: UNIQUE constraint failed: scenarios.network_id, scenarios.name"},
      {"Main", 1, false, "SQL error: UNIQUE constraint failed: scenarios.network_id, scenarios.name"},
      {"Other", 99, true, "Validation error: Network with ID 99 not found"},
      {"Other", 99, false, "SQL error: FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (c.is_master ? " as master" : ""));
    EXPECT_EQ(answer(create_scenario(path, c.network_id, c.name, std::nullopt, c.is_master)), c.answer);
    // Guards the case of the duplicate name created as master: if the demotion of Main outlived
    // the refused insert, the network would be left without a master.
    EXPECT_EQ(masters(), "Main");
    EXPECT_EQ(count("SELECT COUNT(*) FROM scenarios"), 1);
  }
}

TEST_F(ScenarioCommandsTest, UpdateSetsOnlyTheGivenFields) {
  ASSERT_TRUE(create_scenario(path, 1, "Low", "cheap", false).ok());
  struct Case {
    std::string name;
    std::int64_t scenario_id;
    std::optional<std::string> new_name;
    std::optional<std::string> description;
    std::string answer;
    std::string stored;  // name|description|is_master of scenario 2
  };
  // The cases share scenario 2 and run in order, so each stored value builds on the one before.
  // With neither field given the call succeeds even for unknown id 77. An empty description counts
  // as given and replaces "cheap", and the refused rename then leaves "Low||0" as it was.
  const Case cases[] = {
      {"nothing given", 2, std::nullopt, std::nullopt, "null", "Low|cheap|0"},
      {"nothing given, unknown id", 77, std::nullopt, std::nullopt, "null", "Low|cheap|0"},
      {"description only", 2, std::nullopt, "", "null", "Low||0"},
      {"unknown id", 77, std::nullopt, "x", "Validation error: Scenario with ID 77 not found", "Low||0"},
      {"name of another scenario", 2, "Main", std::nullopt,
       "SQL error: UNIQUE constraint failed: scenarios.network_id, scenarios.name", "Low||0"},
      {"both", 2, "Lower", "cheaper", "null", "Lower|cheaper|0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer(update_scenario(path, c.scenario_id, c.new_name, c.description)), c.answer);
    EXPECT_EQ(text("SELECT name || '|' || description || '|' || is_master FROM scenarios WHERE id = 2"), c.stored);
  }
  // Renaming the master keeps it the master.
  EXPECT_EQ(answer(update_scenario(path, 1, "Base", std::nullopt)), "null");
  EXPECT_EQ(masters(), "Base");
}

TEST_F(ScenarioCommandsTest, DeletionSparesTheMasterAndTakesTheScenariosValues) {
  ASSERT_TRUE(create_scenario(path, 1, "High", std::nullopt, false).ok());
  ASSERT_TRUE(create_scenario(path, 1, "Low", std::nullopt, false).ok());
  // Values, a setting and solve results in each scenario.
  sql("INSERT INTO components (id, network_id, component_type, name, carrier_id) VALUES (1, 1, 'BUS', 'b', 1)");
  // Puts one row into each of four tables per scenario, so every scenario starts with a total of
  // 4.
  for (int scenario : {1, 2, 3}) {
    const std::string s = std::to_string(scenario);
    sql("INSERT INTO component_attributes (component_id, attribute_name, scenario_id, storage_type, static_value,"
        "  data_type) VALUES (1, 'v_nom', " + s + ", 'static', '110.0', 'float');"
        "INSERT INTO network_config (network_id, scenario_id, param_name, param_type, param_value)"
        "  VALUES (1, " + s + ", 'solver_name', 'string', 'highs');"
        "INSERT INTO network_solve_results (network_id, scenario_id, solver_name, solve_type, solve_status,"
        "  results_json) VALUES (1, " + s + ", 'highs', 'pypsa_optimization', 'optimal', '{}');"
        "INSERT INTO network_solve_results_by_year (network_id, scenario_id, year, results_json)"
        "  VALUES (1, " + s + ", 2030, '{}')");
  }
  // Adds up the scenario's rows in the four tables: 4 means untouched, 0 means fully removed, and
  // anything between would mean a table was missed.
  auto rows_of = [&](int scenario) {
    const std::string s = std::to_string(scenario);
    return count("SELECT (SELECT COUNT(*) FROM component_attributes WHERE scenario_id = " + s +
                 ") + (SELECT COUNT(*) FROM network_config WHERE scenario_id = " + s +
                 ") + (SELECT COUNT(*) FROM network_solve_results WHERE scenario_id = " + s +
                 ") + (SELECT COUNT(*) FROM network_solve_results_by_year WHERE scenario_id = " + s + ")");
  };

  // The refusal must come before any values are removed, so the master's total is checked right
  // after it.
  EXPECT_EQ(answer(delete_scenario(path, 1)), "Validation error: Cannot delete master scenario");
  EXPECT_EQ(rows_of(1), 4);
  EXPECT_EQ(answer(delete_scenario(path, 2)), "null");
  EXPECT_EQ(rows_of(2), 0);
  // The neighbours' totals show that the deletion is limited to scenario 2 and does not reach
  // values of the same component in scenarios 1 and 3.
  EXPECT_EQ(rows_of(1), 4);
  EXPECT_EQ(rows_of(3), 4);
  EXPECT_EQ(answer(delete_scenario(path, 2)), "Validation error: Scenario with ID 2 not found");
  EXPECT_EQ(names(), "Main* Low ");
}

TEST_F(ScenarioCommandsTest, MissingFileOrTable) {
  EXPECT_EQ(answer(get_scenario(file("none.db"), 1)),
            "Database connection failed: Failed to open database at " + file("none.db") +
                ": unable to open database file");
  // With foreign keys on, SQLite deletes a table's rows before dropping it, which would set off
  // the constraints of the tables that refer to scenarios. The setting belongs to the connection,
  // so it goes in the same call as the drop.
  sql("PRAGMA foreign_keys = OFF; DROP TABLE scenarios");
  EXPECT_EQ(answer(delete_scenario(path, 1)), "SQL error: no such table: scenarios");
}

}  // namespace
}  // namespace vt
