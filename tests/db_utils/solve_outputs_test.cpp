// Writing a solve's results: all in one transaction, outputs only.
#include "db_utils/solve_outputs.h"

#include <gtest/gtest.h>

#include "db_utils/solve_results.h"
#include "db_utils/timeseries_store.h"
#include "model_test_support.h"

namespace vt::test {
namespace {

class SolveOutputsTest : public ModelDatabase {
 protected:
  SolveOutputs outputs(std::int64_t generator) {
    SolveOutputs out;
    out.network_id = 1;
    out.scenario_id = master();
    out.result = {"clp", "linear_optimal_power_flow", "optimal", 12.5, 0.1, R"({"a":1})", std::nullopt};
    out.years = {{2024, R"({"y":1})", std::nullopt}};
    OutputValue p{generator, "p", std::nullopt, {{0, 7.0, 0}, {0, 8.0, 1}}};
    OutputValue size{generator, "p_nom_opt", 50.0, {}};
    out.values = {p, size};
    return out;
  }
  // The file's schema: the triggers set aside while the rows go in are back
  // after every write, kept or rolled back.
  std::string schema() {
    return query_text(conn(), "SELECT group_concat(type || ' ' || name || ': ' || sql, '\n') FROM "
                              "(SELECT * FROM sqlite_master ORDER BY name)");
  }
  std::string results() {
    return query_text(conn(), "SELECT objective_value || solver_name FROM network_solve_results") + "/" +
           query_text(conn(), "SELECT group_concat(year) FROM network_solve_results_by_year") + "/" +
           query_text(conn(), "SELECT group_concat(attribute_name) FROM component_attributes WHERE is_input = 0");
  }
};

TEST_F(SolveOutputsTest, WritesTheResultTheYearsAndTheOutputs) {
  const auto b = bus("North");
  const auto g = add("GENERATOR", "Gas", b);
  const auto l = add("LOAD", "Town", b);
  ASSERT_TRUE(write_solve_outputs(conn(), outputs(g)).ok());
  EXPECT_EQ(results(), "12.5clp/2024/p,p_nom_opt");
  auto points = load_timeseries_attribute(conn(), g, "p", std::nullopt);
  ASSERT_TRUE(points.ok());
  EXPECT_EQ((*points)[1].value, 8.0);
  EXPECT_EQ(query_text(conn(), "SELECT static_value || data_type || unit FROM component_attributes WHERE "
                               "attribute_name = 'p_nom_opt'"),
            "50.0floatMW");

  // Written again with other values: replaced, not added.
  auto again = outputs(g);
  again.result.objective_value = 99;
  again.values.pop_back();
  ASSERT_TRUE(write_solve_outputs(conn(), again).ok());
  EXPECT_EQ(results(), "99.0clp/2024/p");
}

// The insert triggers' work is done once for the set: the file keeps the
// triggers as they were, and a component written to is marked changed as the
// triggers mark it (the load, not written to, is not).
TEST_F(SolveOutputsTest, TheTriggersWorkIsDoneOnceAndTheTriggersStay) {
  const auto b = bus("North");
  const auto g = add("GENERATOR", "Gas", b);
  const auto l = add("LOAD", "Town", b);
  ASSERT_EQ(outcome(conn(), "UPDATE components SET updated_at = '2000-01-01 00:00:00'"), "ok");
  const std::string before = schema();
  const auto version = query_int(conn(), "PRAGMA schema_version");
  ASSERT_TRUE(write_solve_outputs(conn(), outputs(g)).ok());
  EXPECT_EQ(schema(), before);
  EXPECT_GT(query_int(conn(), "PRAGMA schema_version"), version) << "the triggers were set aside";
  EXPECT_EQ(query_text(conn(), fmt::format("SELECT updated_at > '2000-01-01 00:00:00' FROM components WHERE id = {}", g)), "1");
  EXPECT_EQ(query_text(conn(), fmt::format("SELECT updated_at FROM components WHERE id = {}", l)), "2000-01-01 00:00:00");
  EXPECT_EQ(query_text(conn(), "SELECT group_concat(updated_at = created_at) FROM component_attributes WHERE is_input = 0"),
            "1,1");
}

// A trigger of that name that another program changed is not the one whose
// work the write knows: it stays in place and checks every row.
TEST_F(SolveOutputsTest, ATriggerChangedByAnotherProgramStaysAndChecks) {
  const auto b = bus("North");
  const auto g = add("GENERATOR", "Gas", b);
  ASSERT_EQ(outcome(conn(), "DROP TRIGGER validate_storage_type_insert"), "ok");
  ASSERT_EQ(outcome(conn(), "CREATE TRIGGER validate_storage_type_insert BEFORE INSERT ON component_attributes "
                            "WHEN NEW.attribute_name = 'p_nom_opt' BEGIN SELECT RAISE(ABORT, 'not here'); END"),
            "ok");
  const std::string file_schema = schema(), before = snapshot();
  auto refused = write_solve_outputs(conn(), outputs(g));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(std::string(refused.error()), "SQL error: not here");
  EXPECT_EQ(snapshot(), before);
  auto out = outputs(g);
  out.values.pop_back();
  ASSERT_TRUE(write_solve_outputs(conn(), out).ok());
  EXPECT_EQ(schema(), file_schema);
}

TEST_F(SolveOutputsTest, AnInputOrARefusalBeforeTheCommitLeavesTheFileAsItWas) {
  const auto b = bus("North");
  const auto g = add("GENERATOR", "Gas", b);
  const auto l = add("LOAD", "Town", b);
  ASSERT_TRUE(write_solve_outputs(conn(), outputs(g)).ok());
  const std::string before = snapshot() + results() + schema();

  struct Case {
    OutputValue value;
    std::string error;
  } cases[] = {
      {{l, "p_set", 3.0, {}}, "Validation error: 'p_set' is not an output attribute of LOAD"},
      {{g, "p_nom_opt", std::nullopt, {{0, 1.0, 0}}}, "Validation error: 'p_nom_opt' is not an output attribute of GENERATOR"},
      {{g, "no_such", 1.0, {}}, "Validation error: 'no_such' is not an output attribute of GENERATOR"},
      {{12345, "p", 1.0, {}}, "Component not found: 12345"},
      // Twice in one set: refused as a second insert of the row was.
      {{g, "p", std::nullopt, {{0, 1.0, 0}}},
       "SQL error: UNIQUE constraint failed: component_attributes.component_id, component_attributes.attribute_name, "
       "component_attributes.scenario_id"},
  };
  for (const auto& c : cases) {
    auto out = outputs(g);
    out.values.push_back(c.value);
    auto r = write_solve_outputs(conn(), out);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(std::string(r.error()), c.error);
    EXPECT_EQ(snapshot() + results() + schema(), before);
  }
  auto out = outputs(g);
  out.result.objective_value = 1;
  auto refused = write_solve_outputs(conn(), out, []() -> Result<void, DbError> { return fail(DbError::validation("stop")); });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(snapshot() + results() + schema(), before) << "rolled back whole";
}

}  // namespace
}  // namespace vt::test
