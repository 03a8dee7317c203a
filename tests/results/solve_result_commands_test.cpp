// Solve results read back from rows written the way the analysis backend
// writes them: overall per network and scenario, and per year.
#include "results/solve_result_commands.h"

#include <gtest/gtest.h>

#include "db_utils/network_file_fixture.h"

namespace vt {
using namespace vt::db;
using namespace vt::results;
namespace {

using test::answer;

// Seeds a network file with hand-written result rows and compares the text that answer() gives for
// each lookup, JSON on success or the error message on failure, with an exact string. The fixture
// supplies the file's path, and sql() changes that same file between lookups. Where the scenario
// argument is left empty, the lookup first finds the network's master scenario, so a network
// without one fails with that step's message. Tests that null a column or drop a table do so at
// the end, because the expectations before them need the rows intact.
class SolveResultCommandsTest : public test::NetworkFileTest {
 protected:
  // The order of the inserts fixes the ids used below: 'High' becomes scenario 2 before network 2
  // brings its own master, scenario 3. The literal 9e999 is too large for a double, so SQLite
  // stores infinity, which lets a test see how a non-finite objective is answered. The years go in
  // as 2040, 2030, 2035 with rising created_at values, so an answer sorted by year can't be
  // mistaken for insertion or creation order.
  void SetUp() override {
    // Scenario 2 of network 1; network 2 with its master scenario 3.
    sql("INSERT INTO scenarios (network_id, name) VALUES (1, 'High');"
        "INSERT INTO networks (name, time_start, time_end, time_interval) VALUES"
        " ('Other', '2024-01-01 00:00:00', '2024-01-02 00:00:00', 'PT1H');"
        "INSERT INTO network_solve_results (network_id, scenario_id, solved_at, solver_name, solve_type,"
        "  solve_status, objective_value, solve_time_seconds, results_json, metadata_json) VALUES"
        " (1, 1, '2024-05-01 12:00:00', 'highs', 'pypsa_optimization', 'optimal', 1234.5, NULL,"
        "  '{\"core_summary\": {\"total_cost\": 1234.5}}', NULL),"
        " (1, 2, '2024-05-01 12:05:00', 'highs', 'pypsa_optimization', 'optimal', 7, 2.25, '[]', '{\"a\":1}'),"
        " (2, 3, '2024-05-01 12:10:00', 'highs', 'pypsa_optimization', 'infeasible', 9e999, 0.5, '{}', NULL);"
        "INSERT INTO network_solve_results_by_year (network_id, scenario_id, year, results_json, metadata_json,"
        "  created_at) VALUES"
        " (1, 1, 2040, '{\"y\":2040}', NULL, '2024-05-01 12:00:01'),"
        " (1, 1, 2030, '{\"y\":2030}', '{\"m\":true}', '2024-05-01 12:00:02'),"
        " (1, 1, 2035, '{\"y\":2035}', NULL, '2024-05-01 12:00:03')");
  }
};

// Covers the choice of scenario, the conversion of numbers and the failures of the overall lookup.
TEST_F(SolveResultCommandsTest, OverallResult) {
  struct Case {
    std::string name;
    std::int64_t network_id;
    std::optional<std::int64_t> scenario_id;
    std::string answer;
  };
  // An objective inserted as 7 comes back as 7.0, and infinity becomes null because JSON has no
  // way to write it. results_json and metadata_json are answered as strings with their quotes
  // escaped, not as nested objects. Scenario 3 has a row, but under network 2, so asking for it
  // through network 1 gives null: both ids must match.
  const Case cases[] = {
      {"master by default", 1, std::nullopt,
       R"({"created_at":"2024-05-01 12:00:00","metadata_json":null,"network_id":1,"objective_value":1234.5,)"
       R"("results_json":"{\"core_summary\": {\"total_cost\": 1234.5}}","scenario_id":1,)"
       R"("solve_time_seconds":null,"solve_type":"pypsa_optimization","solver_name":"highs","status":"optimal"})"},
      {"integer objective, given scenario", 1, 2,
       R"({"created_at":"2024-05-01 12:05:00","metadata_json":"{\"a\":1}","network_id":1,"objective_value":7.0,)"
       R"("results_json":"[]","scenario_id":2,"solve_time_seconds":2.25,"solve_type":"pypsa_optimization",)"
       R"("solver_name":"highs","status":"optimal"})"},
      {"infinite objective", 2, std::nullopt,
       R"({"created_at":"2024-05-01 12:10:00","metadata_json":null,"network_id":2,"objective_value":null,)"
       R"("results_json":"{}","scenario_id":3,"solve_time_seconds":0.5,"solve_type":"pypsa_optimization",)"
       R"("solver_name":"highs","status":"infeasible"})"},
      {"scenario of another network", 1, 3, "null"},
      {"network without a master", 9, std::nullopt, "Failed to get master scenario: Query returned no rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer(get_solve_results(path, c.network_id, c.scenario_id)), c.answer);
  }
  // Unlike metadata_json and solve_time_seconds, solved_at may not be NULL. The index in the
  // message counts from zero, so 9 is the tenth column of the query, and reordering the selected
  // columns would change this text. This runs after the loop because the second case reads the
  // same row.
  sql("UPDATE network_solve_results SET solved_at = NULL WHERE scenario_id = 2");
  EXPECT_EQ(answer(get_solve_results(path, 1, 2)),
            "Failed to get solve results: Invalid column type Null at index: 9, name: solved_at");
  // With the table gone the failure comes from preparing the statement, which has a message of its
  // own, distinct from that of a row that can't be read.
  sql("DROP TABLE network_solve_results");
  EXPECT_EQ(answer(get_solve_results(path, 1, 1)),
            "Failed to prepare solve results query: no such table: network_solve_results");
}

// The progress lines on standard output are checked as well as the answer. GoogleTest allows one
// stdout capture at a time, so each must be collected before the next begins.
TEST_F(SolveResultCommandsTest, ResultsByYearInYearOrder) {
  testing::internal::CaptureStdout();
  auto all = get_solve_results_by_year(path, 1, std::nullopt);
  const std::string printed = testing::internal::GetCapturedStdout();
  // Creation times run 12:00:02, 12:00:03, 12:00:01 here, which shows that the year decides the
  // order.
  EXPECT_EQ(answer(all),
            R"([{"created_at":"2024-05-01 12:00:02","metadata_json":"{\"m\":true}","network_id":1,)"
            R"("results_json":"{\"y\":2030}","scenario_id":1,"year":2030},)"
            R"({"created_at":"2024-05-01 12:00:03","metadata_json":null,"network_id":1,)"
            R"("results_json":"{\"y\":2035}","scenario_id":1,"year":2035},)"
            R"({"created_at":"2024-05-01 12:00:01","metadata_json":null,"network_id":1,)"
            R"("results_json":"{\"y\":2040}","scenario_id":1,"year":2040}])");
  // No scenario was passed, yet the log names scenario 1: the master is resolved before the first
  // line is printed.
  EXPECT_EQ(printed,
            "🔍 [NATIVE] Getting year-based results for network_id=1, scenario_id=1\n"
            "✅ [NATIVE] Found 3 year-based results\n"
            "📊 [NATIVE] Year: 2030\n📊 [NATIVE] Year: 2035\n📊 [NATIVE] Year: 2040\n");

  testing::internal::CaptureStdout();
  // Scenario 2 has an overall result but no yearly rows. That is an empty list and not an error,
  // and both the opening line and the count are still printed.
  EXPECT_EQ(answer(get_solve_results_by_year(path, 1, 2)), "[]");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "🔍 [NATIVE] Getting year-based results for network_id=1, scenario_id=2\n"
            "✅ [NATIVE] Found 0 year-based results\n");

  testing::internal::CaptureStdout();
  // The master lookup fails ahead of the first progress line, so the captured output must be
  // empty.
  EXPECT_EQ(answer(get_solve_results_by_year(path, 9, std::nullopt)),
            "Failed to get master scenario: Query returned no rows");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Looks up one year, where a missing row is answered with null and not with an error.
TEST_F(SolveResultCommandsTest, ResultOfOneYear) {
  struct Case {
    std::int32_t year;
    std::optional<std::int64_t> scenario_id;
    std::string answer;
  };
  // Scenario 2 has no yearly rows, so 2035 is null there although the master has it. 2031 falls
  // between the stored 2030 and 2035 and must not pick up a neighbour. 1800 is treated as one more
  // year without a row, not refused as out of range.
  const Case cases[] = {
      {2035, std::nullopt,
       R"({"created_at":"2024-05-01 12:00:03","metadata_json":null,"network_id":1,"results_json":"{\"y\":2035}",)"
       R"("scenario_id":1,"year":2035})"},
      {2035, 2, "null"},
      {2031, std::nullopt, "null"},
      {1800, std::nullopt, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(answer(get_solve_results_for_year(path, 1, c.year, c.scenario_id)), c.answer);
  }
  // created_at is required in a yearly row too, and the message carries the year that was asked
  // for. The loop above never reads 2030, but the row is changed after it all the same.
  sql("UPDATE network_solve_results_by_year SET created_at = NULL WHERE year = 2030");
  EXPECT_EQ(answer(get_solve_results_for_year(path, 1, 2030, std::nullopt)),
            "Failed to get solve results for year 2030: Invalid column type Null at index: 5, name: created_at");
  sql("DROP TABLE network_solve_results_by_year");
  EXPECT_EQ(answer(get_solve_results_for_year(path, 1, 2030, 1)),
            "Failed to prepare specific year solve results query: no such table: network_solve_results_by_year");
}

// A new network file has no optimization_results table, so the first call must fail at prepare.
// The test then creates the table itself to reach the reading code.
TEST_F(SolveResultCommandsTest, OptimizationResultsOnlyWhereTheOlderTableExists) {
  EXPECT_EQ(answer(get_optimization_results(path, 1)),
            "Failed to prepare optimization results query: no such table: optimization_results");
  // Row 3 belongs to network 2 and must stay out of the answer for network 1. Row 2 is newer than
  // row 1, so the expected list, with id 2 first, runs against insertion order. The objective 10
  // goes into a REAL column and is answered as 10.0.
  sql("CREATE TABLE optimization_results (id INTEGER PRIMARY KEY, network_id INTEGER, run_id TEXT, solver_name TEXT,"
      "  status TEXT, error_message TEXT, solve_time_seconds REAL, objective_value REAL, created_at TEXT,"
      "  run_notes TEXT);"
      "INSERT INTO optimization_results VALUES"
      " (1, 1, 'r1', 'highs', 'optimal', NULL, 1.5, 10, '2024-01-01 00:00:00', NULL),"
      " (2, 1, 'r2', 'highs', 'failed', 'boom', NULL, NULL, '2024-02-01 00:00:00', 'retry'),"
      " (3, 2, 'r3', 'highs', 'optimal', NULL, NULL, NULL, '2024-03-01 00:00:00', NULL)");
  EXPECT_EQ(answer(get_optimization_results(path, 1)),
            R"([{"created_at":"2024-02-01 00:00:00","error_message":"boom","id":2,"network_id":1,)"
            R"("objective_value":null,"run_id":"r2","run_notes":"retry","solve_time_seconds":null,)"
            R"("solver_name":"highs","status":"failed"},)"
            R"({"created_at":"2024-01-01 00:00:00","error_message":null,"id":1,"network_id":1,)"
            R"("objective_value":10.0,"run_id":"r1","run_notes":null,"solve_time_seconds":1.5,)"
            R"("solver_name":"highs","status":"optimal"}])");
  // One unreadable row fails the whole call: row 2 is still sound, but no partial list is
  // returned. run_id is the third selected column, hence index 2.
  sql("UPDATE optimization_results SET run_id = NULL WHERE id = 1");
  EXPECT_EQ(answer(get_optimization_results(path, 1)),
            "Failed to collect optimization results: Invalid column type Null at index: 2, name: run_id");
}

}  // namespace
}  // namespace vt
