// The solve job's ways of failing and what it leaves behind: infeasible
// models, scenarios, constraint code, solver names, files that are not
// network databases, cancels, and outputs replaced without touching inputs.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "db_utils/db_test_support.h"
#include "solve_test_support.h"

namespace vt::test {
namespace {

// Two generators (50 MW at 10, 100 MW at 50) and an 80 MW load on one bus.
struct TwoGeneratorNetwork {
  // A day of 24 hourly periods. The cheap generator runs at its full 50 MW and the dear one covers
  // the other 30, so an hour costs 50 * 10 + 30 * 50 = 2000 and the day 48000, the objective the
  // tests below expect.
  TwoGeneratorNetwork() : n(24) {
    bus = n.bus("Bus");
    cheap = n.add("GENERATOR", "Cheap", bus, {}, "coal");
    dear = n.add("GENERATOR", "Dear", bus, {}, "gas");
    load = n.add("LOAD", "Demand", bus);
    n.set_all(cheap, {{"p_nom", 50}, {"marginal_cost", 10}});
    n.set_all(dear, {{"p_nom", 100}, {"marginal_cost", 50}});
    n.set(load, "p_set", 80);
  }

  // Every row a solve may write, as text.
  std::string outputs_and_results() {
    // Timeseries are blobs, hence the hex(). On a file without outputs or results each of the
    // three queries yields NULL, which query_text() gives as "NULL"; the cancel test relies on
    // that. The order by id keeps two readings comparable.
    return query_text(n.conn(), "SELECT group_concat(component_id || attribute_name || scenario_id || "
                                "coalesce(static_value, hex(timeseries_data)), ';') FROM (SELECT * FROM "
                                "component_attributes WHERE is_input = 0 ORDER BY id)") +
           query_text(n.conn(), "SELECT group_concat(objective_value || results_json, ';') FROM network_solve_results") +
           query_text(n.conn(), "SELECT group_concat(year || results_json, ';') FROM network_solve_results_by_year");
  }
  std::string inputs() {
    // Takes in the row id and updated_at besides the value, so a row that was written again with
    // the same value can show up as a change too.
    return query_text(n.conn(), "SELECT group_concat(id || component_id || attribute_name || scenario_id || "
                                "coalesce(static_value, hex(timeseries_data)) || updated_at, ';') FROM (SELECT * FROM "
                                "component_attributes WHERE is_input = 1 ORDER BY id)");
  }

  // Declared before the ids and built before the constructor's body runs, which adds the
  // components to it.
  SolveNetwork n;
  std::int64_t bus = 0, cheap = 0, dear = 0, load = 0;
};

// googletest makes a new fixture for each TEST_F, so every test starts from its own unsolved
// network. Protected inheritance is enough, as the test classes derive from this one.
class TwoGenerators : public ::testing::Test, protected TwoGeneratorNetwork {};

TEST_F(TwoGenerators, AnInfeasibleModelFailsWithClpsStatusAndWritesNothing) {
  // A first, successful solve leaves outputs and a result, without which the comparison at the end
  // would show little.
  ASSERT_TRUE(n.solve().ok());
  const std::string before = outputs_and_results();
  // The two can give 50 + 100 = 150 MW at most.
  n.set(load, "p_set", 200);  // more than both generators, and no unmet load
  auto failed = n.solve();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(),
            "The model is infeasible (Clp: primal infeasible): no dispatch meets every limit and demand. "
            "Nothing was written.");
  EXPECT_EQ(outputs_and_results(), before) << "the earlier results stay as they were";
}

TEST_F(TwoGenerators, AScenarioOverrideChangesTheOptimumOfThatScenarioOnly) {
  const std::int64_t high = n.scenario("High");
  // At 60 the cheap generator costs more than the dear one at 50, and the dear one's 100 MW cover
  // the load of 80 alone, so the cheap one stands still in "High".
  n.set(cheap, "marginal_cost", 60, high);
  ASSERT_TRUE(n.solve().ok());
  ASSERT_TRUE(n.solve(high).ok());
  // The master is read only after "High" was solved as well, so an override or output leaking from
  // the scenario into it would be seen here and in the last series check.
  EXPECT_EQ(n.result()->objective_value, 48000.0);
  EXPECT_EQ(n.result(high)->objective_value, 24 * 80 * 50.0) << "the dear one is now the cheaper";
  expect_near_all(n.series(cheap, "p", high), repeat(0, 24), "cheap p in High");
  expect_near_all(n.series(dear, "p", high), repeat(80, 24), "dear p in High");
  expect_near_all(n.series(cheap, "p"), repeat(50, 24), "cheap p in the master");
  EXPECT_EQ(n.result(high)->scenario_id, high);
}

TEST_F(TwoGenerators, ActiveConstraintsStopTheSolveByName) {
  // Belongs to the network as a whole, so it is given no bus.
  auto code = n.add("CONSTRAINT", "Emission cap", std::nullopt);
  auto off = n.add("CONSTRAINT", "Old rule", std::nullopt);
  ASSERT_TRUE(db::set_static_attribute(n.conn(), code, "constraint_code",
                                       StaticValue::String("n.model.add_constraints(...)"), std::nullopt));
  // The inactive constraint must be missing from the message, which names 'Emission cap' alone.
  n.set_flag(off, "is_active", false);
  auto failed = n.solve();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(),
            "The network has active constraints ('Emission cap') holding code for another solver, which this backend "
            "never runs. Set them inactive to solve without them.");
  // The refusal comes before anything is stored.
  EXPECT_FALSE(n.result());
  n.set_flag(code, "is_active", false);
  EXPECT_TRUE(n.solve().ok());
}

TEST_F(TwoGenerators, EverySolveNamesTheSolverThatRan) {
  struct Case {
    // Not asking differs from asking for "": the first solves, the second is refused as an unknown
    // solver.
    std::optional<std::string> asked;
    std::string error;  // empty: solved
  } cases[] = {
      {std::nullopt, ""},
      {"highs", ""},
      {"HiGHS", ""},
      {"clp", ""},
      {"gurobi", "Unknown solver: gurobi. This backend solves with Clp (COIN-OR): ask for \"clp\", or \"highs\", "
                 "which runs Clp as well"},
      {"", "Unknown solver: . This backend solves with Clp (COIN-OR): ask for \"clp\", or \"highs\", which runs "
           "Clp as well"},
  };
  for (const auto& c : cases) {
    auto report = n.solve(std::nullopt, c.asked);
    EXPECT_EQ(report.ok() ? "" : report.error(), c.error) << c.asked.value_or("(none)");
    // A refused name leaves no report to look into, and the stored result would be that of an
    // earlier case.
    if (!report) continue;
    EXPECT_EQ(report->solver, "clp");
    EXPECT_EQ(n.result()->solver_name, "clp");
    auto metadata = json::Json::parse(*n.result()->metadata_json);
    // Keeps the request as it was spelled, "HiGHS" included, and "highs" when nothing was asked,
    // while the solver's name beside it is that of the one that ran.
    EXPECT_EQ(metadata["requested_solver"], c.asked.value_or("highs"));
    EXPECT_EQ(metadata["solver"]["name"], "clp");
  }
}

TEST_F(TwoGenerators, ProgressGoesThroughReadingBuildingSolvingAndWriting) {
  RecordingContext context;
  ASSERT_TRUE(n.solve(std::nullopt, std::nullopt, &context).ok());
  // Stops the test when the count is off, before the messages are indexed.
  ASSERT_EQ(context.messages.size(), 4u);
  EXPECT_EQ(context.messages[0], "Reading the network");
  EXPECT_EQ(context.messages[1], "Building the model");
  // 2 generators over 24 hours make 48 dispatch variables; the balance of the single bus in each
  // hour makes the 24 constraints.
  EXPECT_EQ(context.messages[2], "Solving with Clp: 48 variables, 24 constraints");
  EXPECT_EQ(context.messages[3], "Writing the results");
}

// The four cancels run one after another on the same network. That works only because each leaves
// nothing behind, which the checks in the loop establish before the next one starts.
TEST_F(TwoGenerators, ACancelStopsTheSolveOrRollsTheWriteBack) {
  for (const char* at : {"Reading", "Building", "Solving", "Writing"}) {
    RecordingContext context;
    // The context cancels when it meets the progress message with this text, which places the
    // cancel in a given stage without any timing.
    context.cancel_at = at;
    auto cancelled = n.solve(std::nullopt, std::nullopt, &context);
    ASSERT_FALSE(cancelled.ok()) << at;
    EXPECT_EQ(cancelled.error(), "Job cancelled") << at;
    EXPECT_FALSE(n.result()) << "cancelled at " << at << ", nothing is stored";
    // One "NULL" from each of the three queries: no output, no result and no result by year, even
    // when the cancel came at the writing stage.
    EXPECT_EQ(outputs_and_results(), "NULLNULLNULL") << at;
  }
}

TEST_F(TwoGenerators, ASolveReplacesEarlierOutputsAndNeverTouchesInputs) {
  ASSERT_TRUE(n.solve().ok());
  // Makes sure there is an output that the second solve can remove.
  EXPECT_EQ(n.series(dear, "p").size(), 24u);
  const std::string inputs_before = inputs();
  n.set_flag(dear, "active", false);
  // Within the cheap generator's 50 MW, so the model stays feasible with the dear one switched
  // off.
  n.set(load, "p_set", 40);
  // Read after the test's own changes and before the solve, so that any difference afterwards
  // comes from the solve.
  const std::string inputs_changed = inputs();
  ASSERT_TRUE(n.solve().ok());
  EXPECT_EQ(inputs(), inputs_changed) << "a solve writes no input";
  // Shows that inputs() does notice a change; otherwise the equality above would prove nothing.
  EXPECT_NE(inputs_before, inputs_changed);
  EXPECT_TRUE(n.series(dear, "p").empty()) << "the inactive generator's earlier output is gone";
  expect_near_all(n.series(cheap, "p"), repeat(40, 24), "cheap p");
  // Still one row after two solves: the later result replaces the earlier one.
  EXPECT_EQ(query_int(n.conn(), "SELECT COUNT(*) FROM network_solve_results"), 1);
  EXPECT_EQ(query_int(n.conn(), "SELECT COUNT(*) FROM network_solve_results_by_year"), 1);
}

TEST_F(TwoGenerators, ATimeseriesWithoutEveryPeriodIsRefusedByName) {
  // The last number is the period: 0 and 2 are given, 1 is left out and is the one the error
  // names. The series also ends long before the 24th period, but the first gap is what gets
  // reported.
  std::vector<TimeseriesPoint> points = {{0, 1.0, 0}, {0, 1.0, 2}};
  ASSERT_TRUE(db::store_timeseries_attribute(n.conn(), cheap, "p_max_pu", points, std::nullopt).ok());
  auto failed = n.solve();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(),
            "GENERATOR 'Cheap': the timeseries 'p_max_pu' has no value for period 1 (2024-01-01 01:00:00)");
}

TEST_F(TwoGenerators, InputsTheModelLeavesAsideAreNamedInTheMetadataAndTheMessage) {
  n.set_flag(dear, "committable", true);
  // Only the dear generator is set, so the text has the singular "1 component sets it".
  const std::string warning =
      "GENERATOR 'committable' (unit commitment) is not modelled and was left aside: 1 component sets it: 'Dear'";
  auto report = n.solve();
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->warnings, std::vector<std::string>{warning});
  // The same warnings have to reach the report, the stored metadata and, below, the job's message.
  EXPECT_EQ(json::Json::parse(*n.result()->metadata_json)["warnings"], json::Json(report->warnings));
  auto message = n.job_message();
  ASSERT_TRUE(message.ok()) << message.error();
  // Only the end is compared; what comes before it is left open.
  EXPECT_TRUE(message->ends_with("s; " + warning)) << *message;
}

// Why a solve fails, in the words the job ends with; each leaves the file
// without results.
TEST(SolveFailures, NameTheirCause) {
  struct Case {
    const char* name;
    // Gets the context as well as the network, because the last case has to act in the middle of
    // the solve.
    std::function<void(TwoGeneratorNetwork&, RecordingContext&)> arrange;
    std::string error;
  } cases[] = {
      {"demand beyond every generator",
       [](TwoGeneratorNetwork& f, RecordingContext&) { f.n.set(f.load, "p_set", 200); },
       "The model is infeasible (Clp: primal infeasible): no dispatch meets every limit and demand. Nothing was "
       "written."},
      {"a fixed dispatch beyond the generator's capacity",
       [](TwoGeneratorNetwork& f, RecordingContext&) { f.n.set_series(f.dear, "p_set", std::vector<double>(24, 150)); },
       "The model is infeasible (Clp: primal infeasible): the fixed dispatch (p_set) of 'Dear' cannot be met within "
       "the limits and demands of the network. Nothing was written."},
      {"a fixed dispatch beyond the demand",
       [](TwoGeneratorNetwork& f, RecordingContext&) { f.n.set(f.cheap, "p_set", 90); },
       "The model is infeasible (Clp: primal infeasible): the fixed dispatch (p_set) of 'Cheap' cannot be met within "
       "the limits and demands of the network. Nothing was written."},
      {"a component deleted while the network was solved",
       [](TwoGeneratorNetwork& f, RecordingContext& context) {
         // The callback holds a reference to the case's network, which outlives it: the loop below
         // declares the network before the context.
         context.on_progress = [&f](std::string_view message) {
           // By this message the model has been read and solved with 'Dear' in it, so the deletion
           // falls between the reading and the writing. Deleting at an earlier message would test
           // something else.
           if (message == "Writing the results")
             EXPECT_TRUE(db::delete_component_with_unmet_load(f.n.conn(), f.dear).ok());
         };
       },
       "The network changed while it was solved: GENERATOR 'Dear' was deleted. Solve it again; nothing was "
       "written."},
  };
  for (const auto& c : cases) {
    // New for each case, so that no changed load, fixed dispatch or deleted component carries over
    // to the next.
    TwoGeneratorNetwork fresh;
    RecordingContext context;
    c.arrange(fresh, context);
    auto failed = fresh.n.solve(std::nullopt, std::nullopt, &context);
    ASSERT_FALSE(failed.ok()) << c.name;
    EXPECT_EQ(failed.error(), c.error) << c.name;
    EXPECT_FALSE(fresh.n.result()) << c.name;
  }
}

// Another program's hold on the file: a connection of its own (not this
// process's data layer) in a write transaction (BEGIN IMMEDIATE) until
// released.
class ForeignWriteLock {
 public:
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without a write. Other connections can
  // still read, so a solve gets as far as writing its results before it meets the lock.
  explicit ForeignWriteLock(const std::string& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  // Closing the connection rolls back a transaction still open, so the lock goes even when a test
  // ends before release().
  ~ForeignWriteLock() { sqlite3_close(db_); }
  // Nothing was written under the lock, so the commit only ends the transaction.
  void release() { EXPECT_EQ(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK); }

 private:
  sqlite3* db_ = nullptr;
};

// Compares the beginning of each message seen, leaving the rest of its wording open.
bool said_it_waits(const RecordingContext& context, const std::string& path) {
  for (const std::string& message : context.seen())
    if (message.starts_with("Waiting for " + path + ": another program holds it locked")) return true;
  return false;
}

TEST_F(TwoGenerators, AFinishedSolveWaitsOutAnotherProgramsLockAndWritesItsResult) {
  ForeignWriteLock lock(n.path);
  RecordingContext context;
  // Can be fulfilled once only: a second "Waiting for" message would make set_value() throw.
  std::promise<void> waiting;
  context.on_progress = [&](std::string_view message) {
    if (message.starts_with("Waiting for")) waiting.set_value();
  };
  // The lock is let go from a second thread, since this one is busy inside solve() until the lock
  // is free.
  std::thread holder([&] {
    waiting.get_future().wait();  // the solve has met the lock
    std::this_thread::sleep_for(std::chrono::seconds(10));
    lock.release();
  });
  auto report = n.solve(std::nullopt, std::nullopt, &context);
  // Joined before the first ASSERT, which returns from the test on failure: destroying a thread
  // that is still joinable ends the whole program.
  holder.join();
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_TRUE(said_it_waits(context, n.path));
  ASSERT_TRUE(n.result());
  // The same 48000 as without a lock: the wait costs time, not the solution.
  EXPECT_EQ(n.result()->objective_value, 48000.0);
  expect_near_all(n.series(dear, "p"), repeat(30, 24), "dear p");
}

TEST_F(TwoGenerators, ALockHeldPastTheWaitFailsNamingItAndACancelEndsTheWait) {
  ForeignWriteLock lock(n.path);
  {
    backend::SolveLimits limits;
    // Short, so that the wait runs out while the lock is held; the error repeats this limit as "1
    // s".
    limits.lock_wait = std::chrono::seconds(1);
    RecordingContext context;
    auto failed = n.solve(std::nullopt, std::nullopt, &context, limits);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Writing the results failed: " + n.path +
                                  " is locked by another program, which held it for more than 1 s. Nothing was "
                                  "written; solve again once the file is free.");
    EXPECT_TRUE(said_it_waits(context, n.path));
  }
  {
    // Were the cancel not heard, this would wait out the hour.
    backend::SolveLimits limits;
    limits.lock_wait = std::chrono::hours(1);
    RecordingContext context;
    // The message that announces the wait sets off the cancel, so no second thread is needed to
    // cancel in time.
    context.cancel_at = "Waiting for";
    auto cancelled = n.solve(std::nullopt, std::nullopt, &context, limits);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error(), "Job cancelled");
  }
  // The lock is given up before the last look, which covers both attempts: neither the one that
  // timed out nor the cancelled one wrote a result.
  lock.release();
  EXPECT_FALSE(n.result()) << "nothing was written";
}

// Five paths that must be refused, each with its own cause, followed by a look at the directory to
// see that the attempts changed nothing.
TEST(SolveJobFiles, OnlyAnExistingNetworkDatabaseIsOpenedAndOthersAreLeftAsTheyWere) {
  TempDir dir;
  const auto missing = dir.path() / "missing.db";
  const auto text = dir.path() / "notes.db";
  const auto empty = dir.path() / "empty.db";
  const auto other = dir.path() / "other.sqlite";
  // The temporary stream is closed at the end of the statement, so the text is on file before the
  // solve looks at it.
  std::ofstream(text) << "not a database";
  // To SQLite a file of zero bytes is a valid database without tables. It therefore fails on the
  // missing 'networks' table, while the text file already fails as no database.
  std::ofstream{empty};
  {
    // Closed at the end of the block, so the bytes read next are the finished file.
    auto db = sqlite::Connection::open(other.string(), sqlite::OpenMode::CreateFile);
    ASSERT_TRUE(db->execute_script("CREATE TABLE people (name TEXT)").ok());
  }
  const std::string other_bytes = file_bytes(other);
  struct Case {
    std::filesystem::path path;
    std::string error;
  } cases[] = {
      {missing, "Cannot open the network database " + missing.string() + ": No such file or directory"},
      {dir.path(), "Cannot open the network database " + dir.path().string() + ": not a regular file"},
      {text, text.string() + " is not a network database: SQL error: file is not a database"},
      {empty, empty.string() + " is not a network database: Validation error: Required table 'networks' not found "
                               "in database"},
      {other, other.string() + " is not a network database: Validation error: Required table 'networks' not found "
                               "in database"},
  };
  for (const auto& c : cases) {
    backend::SolveMetadata metadata;
    metadata.db_path = c.path.string();
    metadata.network_id = 1;
    RecordingContext context;
    auto failed = backend::solve_network(metadata, context);
    ASSERT_FALSE(failed.ok()) << c.path;
    // Only the beginning has to match.
    EXPECT_TRUE(failed.error().starts_with(c.error)) << failed.error();
  }
  EXPECT_FALSE(std::filesystem::exists(missing)) << "opening never creates a file";
  EXPECT_EQ(file_bytes(text), "not a database");
  // Still zero bytes: no header or schema was written into it.
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);
  EXPECT_EQ(file_bytes(other), other_bytes);
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path()) == std::filesystem::directory_iterator(), false);
  std::size_t files = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  // Counts notes.db, empty.db and other.sqlite; "missing.db" must not have appeared.
  EXPECT_EQ(files, 3u) << "no journal or other file was left beside them";
}

}  // namespace
}  // namespace vt::test
