// The schema of a created network database: its rules, constraints,
// triggers, views and metadata, exercised with plain SQL as any writer (this
// application or the analysis backend) would.
#include <gtest/gtest.h>

#include "db_test_support.h"

namespace vt {
namespace {

// Runs SQL scripts against a freshly created database file and compares the outcome, "ok" or the
// error text, and the stored rows with what the schema promises. SetUp builds the file, opens one
// connection and adds a small network, so a test starts from the same rows whatever ran before it.
// Ids in the SQL follow from SetUp's insert order: components 1 and 2 are the buses north and
// south, 3 the generator, 4 the storage unit, 5 the unmet load and 6 the line. Scenario 1 is the
// master of network 1 and scenario 2 that of network 2. Adding or moving a row in SetUp shifts
// these numbers and breaks tests that use them.
class SchemaTest : public ::testing::Test {
 protected:
  // The insert of network 2 also brings it a master scenario named Main, though no statement here
  // adds one; the scenario tests count on it. A failed ASSERT in SetUp keeps the test body from
  // running, so no test works on a half-filled database.
  void SetUp() override {
    path = test::create_test_database(home.path());
    db.emplace(test::open_existing(path));
    // Network 1 has the default carriers (AC 1, DC 2, heat 3, gas 4, solar 8);
    // network 2 has its own AC (18).
    ASSERT_EQ(test::outcome(*db, R"sql(
      INSERT INTO networks (name, time_start, time_end, time_interval)
        VALUES ('Other', '2024-01-01 00:00:00', '2024-01-02 00:00:00', 'PT1H');
      INSERT INTO carriers (network_id, name) VALUES (2, 'AC');
      INSERT INTO components (network_id, component_type, name, carrier_id) VALUES (1, 'BUS', 'north', 1);
      INSERT INTO components (network_id, component_type, name) VALUES (1, 'BUS', 'south');
      INSERT INTO components (network_id, component_type, name, carrier_id, bus_id)
        VALUES (1, 'GENERATOR', 'pv', 8, 1);
      INSERT INTO components (network_id, component_type, name, bus_id) VALUES (1, 'STORAGE_UNIT', 'dam', 1);
      INSERT INTO components (network_id, component_type, name, bus_id) VALUES (1, 'UNMET_LOAD', 'unmet_load_north', 1);
      INSERT INTO components (network_id, component_type, name, bus0_id, bus1_id) VALUES (1, 'LINE', 'ns', 1, 2);
    )sql"),
              "ok");
  }

  // Declared before db on purpose: members are destroyed in reverse order, so the connection
  // closes before the home directory object goes.
  test::TempHome home;
  std::string path;
  // Optional because the connection can only be opened in SetUp, once the file exists.
  std::optional<sqlite::Connection> db;
};

// Builds one INSERT for scenario 1. value_columns is raw SQL for two columns, static_value and
// then timeseries_data, so it must hold exactly two comma-separated literals. With 1, v_nom,
// static and "'1.0', NULL" the values become (1, 'v_nom', 1, 'static', '1.0', NULL, 'float'). Name
// and storage are quoted but not escaped, so they must not contain a single quote. No semicolon
// ends the text: callers that chain statements add their own.
std::string attribute_insert(int component, const std::string& name, const std::string& storage,
                             const std::string& value_columns) {
  return "INSERT INTO component_attributes (component_id, attribute_name, scenario_id, storage_type, static_value,"
         " timeseries_data, data_type) VALUES (" +
         std::to_string(component) + ", '" + name + "', 1, '" + storage + "', " + value_columns + ", 'float')";
}

TEST_F(SchemaTest, ConstraintsAndTriggers) {
  // These four texts are compared whole, so rewording a message in the schema means changing it
  // here too. They carry no "CHECK constraint failed" prefix, unlike the messages SQLite composes
  // itself.
  const std::string kNotDefined = "Attribute is not defined for this component type";
  const std::string kStorage = "Storage type not allowed for this attribute";
  const std::string kBus = "Buses can only use AC, DC, heat, or gas carriers";
  const std::string kLine = "Lines can only use AC carriers";
  const std::string kStatic = "'1.0', NULL";
  // A single zero byte is enough: the cases that expect "ok" with it show that the schema asks for
  // a value to be present and does not look inside the blob.
  const std::string kSeries = "NULL, x'00'";
  struct Case {
    // The sql may hold several statements. Where a later one is meant to fail, the earlier ones
    // are valid, so the expected text can only come from the last: v_nom is first inserted
    // correctly, then renamed to p_nom, which a bus lacks.
    std::string name, sql, outcome;
  };
  const Case cases[] = {
      // attribute rows
      {"attribute without a rule for the type", attribute_insert(1, "p_nom", "static", kStatic), kNotDefined},
      {"attribute of a missing component", attribute_insert(999, "v_nom", "static", kStatic), kNotDefined},
      {"static-only attribute as timeseries", attribute_insert(1, "v_nom", "timeseries", kSeries), kStorage},
      {"timeseries-only output as static", attribute_insert(3, "p", "static", kStatic), kStorage},
      {"timeseries-only output as timeseries", attribute_insert(3, "p", "timeseries", kSeries), "ok"},
      {"either kind: static", attribute_insert(4, "inflow", "static", kStatic), "ok"},
      {"either kind: timeseries", attribute_insert(4, "inflow", "timeseries", kSeries), "ok"},
      {"static allowed", attribute_insert(1, "v_nom", "static", kStatic), "ok"},
      {"both value columns", attribute_insert(4, "inflow", "static", "'1.0', x'00'"),
       "CHECK constraint failed: check_exactly_one_storage_type"},
      {"neither value column", attribute_insert(4, "inflow", "static", "NULL, NULL"),
       "CHECK constraint failed: check_exactly_one_storage_type"},
      {"renaming an attribute to one the type lacks",
       attribute_insert(1, "v_nom", "static", kStatic) + "; UPDATE component_attributes SET attribute_name = 'p_nom'",
       kNotDefined},
      {"turning a static-only attribute into a timeseries",
       attribute_insert(1, "v_nom", "static", kStatic) +
           "; UPDATE component_attributes SET storage_type = 'timeseries', static_value = NULL, timeseries_data = x'00'",
       kStorage},
      {"same attribute twice in one scenario",
       attribute_insert(1, "v_nom", "static", kStatic) + "; " + attribute_insert(1, "v_nom", "static", kStatic),
       "UNIQUE constraint failed: component_attributes.component_id, component_attributes.attribute_name, "
       "component_attributes.scenario_id"},
      // components
      {"constraint with a carrier",
       "INSERT INTO components (network_id, component_type, name, carrier_id) VALUES (1, 'CONSTRAINT', 'c', 1)",
       "CHECK constraint failed: valid_carrier_id"},
      {"generator without a carrier",
       "INSERT INTO components (network_id, component_type, name, bus_id) VALUES (1, 'GENERATOR', 'g', 1)", "ok"},
      {"unknown component type", "INSERT INTO components (network_id, component_type, name) VALUES (1, 'bus', 'x')",
       "CHECK constraint failed: valid_component_type"},
      {"name used twice in a network",
       "INSERT INTO components (network_id, component_type, name) VALUES (1, 'BUS', 'north')",
       "UNIQUE constraint failed: components.network_id, components.name"},
      {"deleting a bus still referenced", "DELETE FROM components WHERE id = 2", "FOREIGN KEY constraint failed"},
      {"bus with a solar carrier",
       "INSERT INTO components (network_id, component_type, name, carrier_id) VALUES (1, 'BUS', 'b', 8)", kBus},
      {"bus with the AC carrier of another network",
       "INSERT INTO components (network_id, component_type, name, carrier_id) VALUES (1, 'BUS', 'b', 18)", kBus},
      {"bus with gas", "INSERT INTO components (network_id, component_type, name, carrier_id) VALUES (1, 'BUS', 'b', 4)",
       "ok"},
      {"bus given a solar carrier later", "UPDATE components SET carrier_id = 8 WHERE id = 2", kBus},
      {"bus renamed", "UPDATE components SET name = 'north2' WHERE id = 1", "ok"},
      {"line with DC",
       "INSERT INTO components (network_id, component_type, name, carrier_id, bus0_id, bus1_id)"
       " VALUES (1, 'LINE', 'l', 2, 1, 2)",
       kLine},
      {"line given DC later", "UPDATE components SET carrier_id = 2 WHERE id = 6", kLine},
      {"line given AC later", "UPDATE components SET carrier_id = 1 WHERE id = 6", "ok"},
      {"link with DC",
       "INSERT INTO components (network_id, component_type, name, carrier_id, bus0_id, bus1_id)"
       " VALUES (1, 'LINK', 'k', 2, 1, 2)",
       "ok"},
      // networks and scenarios
      {"network ending where it starts",
       "INSERT INTO networks (name, time_start, time_end, time_interval)"
       " VALUES ('n', '2024-01-01 00:00:00', '2024-01-01 00:00:00', 'PT1H')",
       "CHECK constraint failed: valid_time_range"},
      {"deleting the master scenario", "DELETE FROM scenarios WHERE id = 1", "Cannot delete master scenario"},
      {"deleting a network reaches its master scenario", "DELETE FROM networks WHERE id = 2",
       "Cannot delete master scenario"},
      {"second Main in a network", "INSERT INTO scenarios (network_id, name) VALUES (1, 'Main')",
       "UNIQUE constraint failed: scenarios.network_id, scenarios.name"},
      {"same name in another network",
       "INSERT INTO scenarios (network_id, name) VALUES (1, 'High'); INSERT INTO scenarios (network_id, name) VALUES (2, 'High')",
       "ok"},
      // the other tables
      {"two network defaults of one parameter",
       "INSERT INTO network_config (network_id, param_name, param_type, param_value) VALUES (1, 'x', 'real', '1');"
       "INSERT INTO network_config (network_id, param_name, param_type, param_value) VALUES (1, 'x', 'real', '2')",
       "ok"},
      {"unknown parameter type",
       "INSERT INTO network_config (network_id, param_name, param_type, param_value) VALUES (1, 'x', 'float', '1')",
       "CHECK constraint failed: valid_param_type"},
      {"second solve result of a scenario",
       "INSERT INTO network_solve_results (network_id, scenario_id, solver_name, solve_type, solve_status, results_json)"
       " VALUES (1, 1, 'highs', 'pypsa_optimization', 'optimal', '{}');"
       "INSERT INTO network_solve_results (network_id, scenario_id, solver_name, solve_type, solve_status, results_json)"
       " VALUES (1, 1, 'highs', 'pypsa_optimization', 'optimal', '{}')",
       "UNIQUE constraint failed: network_solve_results.network_id, network_solve_results.scenario_id"},
      {"results of 1899",
       "INSERT INTO network_solve_results_by_year (network_id, scenario_id, year, results_json) VALUES (1, 1, 1899, '{}')",
       "CHECK constraint failed: valid_year"},
      {"results of 2101",
       "INSERT INTO network_solve_results_by_year (network_id, scenario_id, year, results_json) VALUES (1, 1, 2101, '{}')",
       "CHECK constraint failed: valid_year"},
      {"data store entry twice",
       "INSERT INTO network_data_store (network_id, category, name, data) VALUES (1, 'geojson', 'a', x'00');"
       "INSERT INTO network_data_store (network_id, category, name, data) VALUES (1, 'geojson', 'a', x'00')",
       "UNIQUE constraint failed: network_data_store.network_id, network_data_store.category, network_data_store.name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing commits tx, so a case's rows vanish at the end of its turn. Without this, "static
    // allowed" would leave v_nom on component 1 and the later cases that insert the same row would
    // fail on the unique key instead of on the check they are about.
    auto tx = *sqlite::Transaction::begin(*db);  // each case starts from the fixture
    // EXPECT rather than ASSERT, so one wrong outcome does not hide the cases after it; the trace
    // above names the one that failed.
    EXPECT_EQ(test::outcome(*db, c.sql), c.outcome);
  }
}

TEST_F(SchemaTest, RuleCountsPerComponentType) {
  struct Case {
    std::string type;
    // The figures split the rules of a type in two independent ways, and both must add up to the
    // first. For BUS, 9 inputs and 8 outputs make 17, and so do 11 static, 5 timeseries and 1 of
    // either kind. A new rule therefore changes three numbers in its row, besides the total at the
    // end.
    int rules, inputs, outputs, only_static, only_series, either;
  };
  // CONSTRAINT has no outputs. In the ordering check below, MIN(id) is then null, the comparison
  // with it is never true, and the count is 0 as expected.
  const Case cases[] = {
      {"BUS", 17, 9, 8, 11, 5, 1},          {"GENERATOR", 44, 35, 9, 26, 8, 10},
      {"LOAD", 8, 6, 2, 4, 2, 2},           {"LINE", 35, 21, 14, 28, 6, 1},
      {"LINK", 39, 30, 9, 22, 8, 9},        {"UNMET_LOAD", 38, 29, 9, 21, 8, 9},
      {"STORAGE_UNIT", 43, 31, 12, 19, 11, 13}, {"STORE", 29, 23, 6, 16, 5, 8},
      {"CONSTRAINT", 4, 4, 0, 4, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // The where text is appended directly after the closing quote of the type, so it must be empty
    // or start with a space and AND.
    auto count = [&](const std::string& where) {
      return test::query_int(*db, "SELECT COUNT(*) FROM attribute_validation_rules WHERE component_type = '" + c.type +
                                      "'" + where);
    };
    EXPECT_EQ(count(""), c.rules);
    EXPECT_EQ(count(" AND is_input = 1"), c.inputs);
    EXPECT_EQ(count(" AND is_input = 0"), c.outputs);
    EXPECT_EQ(count(" AND allowed_storage_types = 'static'"), c.only_static);
    EXPECT_EQ(count(" AND allowed_storage_types = 'timeseries'"), c.only_series);
    EXPECT_EQ(count(" AND allowed_storage_types = 'static_or_timeseries'"), c.either);
    // Inputs come first, then outputs; no output takes either storage.
    EXPECT_EQ(count(" AND is_input = 1 AND id > (SELECT MIN(id) FROM attribute_validation_rules WHERE component_type = '" +
                    c.type + "' AND is_input = 0)"),
              0);
    EXPECT_EQ(count(" AND is_input = 0 AND allowed_storage_types = 'static_or_timeseries'"), 0);
  }
  // The rules column above also sums to 257, so this total fails if a rule exists for a component
  // type the table does not list.
  EXPECT_EQ(test::query_int(*db, "SELECT COUNT(*) FROM attribute_validation_rules"), 257);
}

// Spot checks on single rules and on columns whose content follows from the rest, which the counts
// by type would not notice.
TEST_F(SchemaTest, RuleColumnsThatFollowAPattern) {
  auto& d = *db;
  // Types in insertion order.
  EXPECT_EQ(test::query_text(d, "SELECT group_concat(component_type, ',') FROM (SELECT component_type FROM "
                                "attribute_validation_rules GROUP BY component_type ORDER BY MIN(id))"),
            "BUS,GENERATOR,LOAD,LINE,LINK,UNMET_LOAD,STORAGE_UNIT,STORE,CONSTRAINT");
  // The order is set in a subquery because group_concat joins rows as they arrive. LIMIT 3 takes
  // the first rules by id, and the next check reads the last two backwards.
  EXPECT_EQ(test::query_text(d, "SELECT group_concat(attribute_name, ',') FROM (SELECT attribute_name FROM "
                                "attribute_validation_rules WHERE component_type = 'GENERATOR' ORDER BY id LIMIT 3)"),
            "control,type,p_nom");
  EXPECT_EQ(test::query_text(d, "SELECT group_concat(attribute_name, ',') FROM (SELECT attribute_name FROM "
                                "attribute_validation_rules WHERE component_type = 'GENERATOR' ORDER BY id DESC LIMIT 2)"),
            "mu_ramp_limit_down,mu_ramp_limit_up");
  EXPECT_EQ(test::query_text(d, "SELECT component_type || '.' || attribute_name FROM attribute_validation_rules "
                                "WHERE is_required"),
            "CONSTRAINT.constraint_code");
  EXPECT_EQ(test::query_text(d, "SELECT group_concat(attribute_name, ',') FROM attribute_validation_rules "
                                "WHERE to_save AND component_type = 'BUS'"),
            "p,q,v_mag_pu,v_ang,marginal_price");
  // BUS has 17 rules, of which the five named above are saved, leaving 12. That is already the
  // whole count here, so the rules that are not saved belong to buses.
  EXPECT_EQ(test::query_int(d, "SELECT COUNT(*) FROM attribute_validation_rules WHERE NOT to_save"), 12);
  EXPECT_EQ(test::query_int(d, "SELECT COUNT(*) FROM attribute_validation_rules WHERE allowed_values IS NOT NULL"), 0);
  EXPECT_EQ(test::query_int(d, "SELECT COUNT(*) FROM attribute_validation_rules WHERE description IS NULL OR "
                               "description = '' OR display_name IS NULL"),
            0);
  // Defaults are PyPSA-style texts, not JSON.
  EXPECT_EQ(test::query_text(d, "SELECT default_value FROM attribute_validation_rules WHERE component_type = "
                                "'GENERATOR' AND attribute_name = 'p_nom_max'"),
            "inf");
  // The || operator gives null if any operand is null, so this match also proves that all five
  // columns are filled. The default reads -1, as the text was written, while the limits read -1.0
  // and 1.0, as SQLite prints real numbers.
  EXPECT_EQ(test::query_text(d, "SELECT default_value || '|' || unit || '|' || min_value || '|' || max_value || '|' || "
                                "group_name FROM attribute_validation_rules WHERE component_type = 'STORAGE_UNIT' AND "
                                "attribute_name = 'p_min_pu'"),
            "-1|per unit|-1.0|1.0|power");
  EXPECT_EQ(test::query_text(d, "SELECT default_value FROM attribute_validation_rules WHERE component_type = 'LINE' "
                                "AND attribute_name = 'type'"),
            "");
  EXPECT_EQ(test::query_text(d, "SELECT description FROM attribute_validation_rules WHERE component_type = "
                                "'UNMET_LOAD' AND attribute_name = 'marginal_cost'"),
            "Marginal cost of production of 1 MWh. Set very high for unmet load penalty.");
  // The boolean default is the text True with a capital, compared exactly; 1 or true would fail.
  EXPECT_EQ(test::query_text(d, "SELECT display_name || '|' || data_type || '|' || default_value || '|' || description "
                                "FROM attribute_validation_rules WHERE component_type = 'CONSTRAINT' AND "
                                "attribute_name = 'is_active'"),
            "Is Active|boolean|True|Whether constraint is active and should be applied");
}

// The rule count in the metadata is stored separately from the rules, so adding a rule means
// changing it as well as the rows. created_at is left out of the comparison because it differs
// from run to run, but it is still counted: four listed keys and this one make the five below.
TEST_F(SchemaTest, MetadataAndUserVersion) {
  auto& d = *db;
  EXPECT_EQ(test::query_text(d, "SELECT group_concat(key || '=' || value, ',') FROM (SELECT key, value FROM "
                                "system_metadata WHERE key != 'created_at' ORDER BY key)"),
            "atomic_operations=enabled,schema_version=2.2.0,validation_rules_count=257,"
            "validation_rules_version=2.2.0");
  EXPECT_EQ(test::query_text(d, "SELECT typeof(value) FROM system_metadata WHERE key = 'validation_rules_count'"),
            "text");
  EXPECT_EQ(test::query_int(d, "SELECT COUNT(*) FROM system_metadata"), 5);
  EXPECT_EQ(test::query_int(d, "PRAGMA user_version"), 3);
}

TEST_F(SchemaTest, Views) {
  auto& d = *db;
  // SQLite does not resolve the tables and columns of a view when it is created, only when it is
  // used. Selecting from a view is therefore what shows that its definition fits the tables.
  for (const char* view : {"recent_changes", "network_activity_summary", "components_with_bus", "components_with_buses",
                           "components_with_connectivity", "component_attributes_with_scenario"}) {
    EXPECT_EQ(test::outcome(d, std::string("SELECT * FROM ") + view), "ok") << view;
  }
  EXPECT_EQ(test::outcome(d, "SELECT * FROM network_analysis_summary"), "no such table: main.optimization_results");

  // Leaves three components (1, 2 and 3), six attributes (three on the bus, three on the
  // generator) and one note. Deleting component 5 also frees the name unmet_load_north, which must
  // be unique in its network and is inserted again further down.
  ASSERT_EQ(test::outcome(d, attribute_insert(1, "v_nom", "static", "'1.0', NULL") + ";" +
                                 attribute_insert(1, "x", "static", "'1.0', NULL") + ";" +
                                 attribute_insert(1, "y", "static", "'1.0', NULL") + ";" +
                                 attribute_insert(3, "p_nom", "static", "'1.0', NULL") + ";" +
                                 attribute_insert(3, "p", "timeseries", "NULL, x'00'") + ";" +
                                 attribute_insert(3, "marginal_cost", "static", "'1.0', NULL") + ";" +
                                 "INSERT INTO network_notes (network_id, title) VALUES (1, 'n');"
                                 "DELETE FROM components WHERE id IN (4, 5, 6);"),
            "ok");
  // Three different numbers, so swapped columns would show. They also catch a join that counts
  // rows more than once: the bus and the generator have three attributes apiece and the south bus
  // none, so joined rows counted plainly would give 7 components, not 3.
  EXPECT_EQ(test::query_text(d, "SELECT components_count || ',' || attributes_count || ',' || notes_count FROM "
                                "network_activity_summary WHERE network_id = 1"),
            "3,6,1");
  EXPECT_EQ(test::query_text(d, "SELECT bus_name FROM components_with_bus WHERE name = 'pv'"), "north");
  ASSERT_EQ(test::outcome(d, "INSERT INTO components (network_id, component_type, name, bus_id) "
                             "VALUES (1, 'UNMET_LOAD', 'unmet_load_north', 1)"),
            "ok");
  // The unmet load was just inserted with bus_id 1, so its absence comes from the view leaving
  // that type out, not from a missing bus.
  EXPECT_EQ(test::query_text(d, "SELECT COUNT(*) FROM components_with_bus WHERE component_type = 'UNMET_LOAD'"), "0");
  // This view does keep the unmet load as a row, but shows no bus name for it, even though bus 1
  // is set.
  EXPECT_EQ(test::query_text(d, "SELECT bus_name FROM components_with_connectivity WHERE name = 'unmet_load_north'"),
            "NULL");
}

TEST_F(SchemaTest, ScenarioTriggersKeepOneMaster) {
  auto& d = *db;
  // Main is already the master of network 1, so the insert is accepted only by taking that role
  // from it; no error is raised for a second master.
  ASSERT_EQ(test::outcome(d, "INSERT INTO scenarios (network_id, name, is_master) VALUES (1, 'New', TRUE)"), "ok");
  // Network 2 still has its own Main as master: the demotion stays within the network of the new
  // scenario.
  EXPECT_EQ(test::query_text(d, "SELECT group_concat(network_id || ':' || name, ',') FROM scenarios WHERE is_master"),
            "2:Main,1:New");
  // Promoting the old master back demotes the new one; an update of the
  // master that keeps it master changes nothing else.
  ASSERT_EQ(test::outcome(d, "UPDATE scenarios SET is_master = TRUE WHERE id = 1;"
                             "UPDATE scenarios SET is_master = TRUE WHERE id = 1"),
            "ok");
  // Ids 1 and 2 are the two scenarios named Main, one for each network. That New is no longer
  // master also matters for the next step, since deleting a master scenario is refused.
  EXPECT_EQ(test::query_text(d, "SELECT group_concat(id, ',') FROM scenarios WHERE is_master ORDER BY id"), "1,2");

  // Deleting a scenario takes its values, parameters and results with it.
  const std::int64_t other = test::query_int(d, "SELECT id FROM scenarios WHERE name = 'New'");
  const std::string s = std::to_string(other);
  // The same attribute of component 1 is written for both New and the master. The unique key
  // includes the scenario, so both rows fit, and the delete must then remove only one of them.
  ASSERT_EQ(test::outcome(d, "INSERT INTO component_attributes (component_id, attribute_name, scenario_id, storage_type,"
                             " static_value, data_type) VALUES (1, 'v_nom', " + s + ", 'static', '1.0', 'float');" +
                             attribute_insert(1, "v_nom", "static", "'2.0', NULL") + ";"
                             "INSERT INTO network_config (network_id, scenario_id, param_name, param_type, param_value)"
                             " VALUES (1, " + s + ", 'x', 'real', '1');"
                             "INSERT INTO network_solve_results (network_id, scenario_id, solver_name, solve_type,"
                             " solve_status, results_json) VALUES (1, " + s + ", 'highs', 't', 'optimal', '{}');"
                             "INSERT INTO network_solve_results_by_year (network_id, scenario_id, year, results_json)"
                             " VALUES (1, " + s + ", 2030, '{}');"
                             "DELETE FROM scenarios WHERE id = " + s),
            "ok");
  EXPECT_EQ(test::query_int(d, "SELECT COUNT(*) FROM component_attributes"), 1);  // the master's value stays
  // These three counts have no WHERE clause: the fixture puts nothing in the tables, so zero means
  // the rows added above for New are gone.
  EXPECT_EQ(test::query_int(d, "SELECT COUNT(*) FROM network_config"), 0);
  EXPECT_EQ(test::query_int(d, "SELECT COUNT(*) FROM network_solve_results"), 0);
  EXPECT_EQ(test::query_int(d, "SELECT COUNT(*) FROM network_solve_results_by_year"), 0);
}

TEST_F(SchemaTest, TimestampTriggers) {
  auto& d = *db;
  // The order matters. The component's time is set back before the attribute is inserted, so the
  // insert has an old value to replace; the other way round, the update would hide the trigger's
  // work. A date in 2000 makes a touch visible however fast the test runs, where two current times
  // could be equal.
  ASSERT_EQ(test::outcome(d, "UPDATE components SET updated_at = '2000-01-01 00:00:00' WHERE id = 1;" +
                                 attribute_insert(1, "v_nom", "static", "'1.0', NULL") +
                                 "; UPDATE component_attributes SET updated_at = '2000-01-01 00:00:00'"),
            "ok");
  // Inserting an attribute touches its component; an update that sets
  // updated_at itself keeps its own value.
  EXPECT_NE(test::query_text(d, "SELECT updated_at FROM components WHERE id = 1"), "2000-01-01 00:00:00");
  EXPECT_EQ(test::query_text(d, "SELECT updated_at FROM component_attributes"), "2000-01-01 00:00:00");
  // This update does not mention updated_at, so a change in that column can only come from the
  // trigger. The table holds a single row, which is why no WHERE clause is needed here or in the
  // checks around it.
  ASSERT_EQ(test::outcome(d, "UPDATE component_attributes SET static_value = '2.0'"), "ok");
  EXPECT_NE(test::query_text(d, "SELECT updated_at FROM component_attributes"), "2000-01-01 00:00:00");
}

}  // namespace
}  // namespace vt
