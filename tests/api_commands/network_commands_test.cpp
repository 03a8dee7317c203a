// Network listing, details, creation, renaming, time periods, the database
// validators and timeseries alignment, on small network files.
#include "api_commands/network_commands.h"

#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "commands_on_file.h"

namespace vt {
using namespace vt::api_commands;
using namespace vt::db;
namespace {

namespace fs = std::filesystem;
using test::answer;

// Runs the network commands on a database file and compares what they answer, as JSON text or as
// the error message, with literal strings. Tests prepare rows with sql(), call a command, and look
// at the stored rows with text() and count() where the answer alone would not show the effect.
// Each test starts with one network, "Grid" with id 1, so the first network a test adds gets id 2,
// and the ids written into the statements rely on that. Tables of cases run from top to bottom on
// the same file, so a later case can depend on what an earlier one stored.
class NetworkCommandsTest : public test::CommandsOnFile {};

TEST_F(NetworkCommandsTest, ListsNewestFirstWithStoredTextsAndNulls) {
  // Grid gets an older creation time than March, so the expected order is certain: March, with the
  // higher id, must come first. March leaves two columns NULL to show how nulls are listed.
  sql("UPDATE networks SET created_at = '2024-01-01 10:00:00';"
      "INSERT INTO networks (name, description, time_start, time_end, time_interval, unmet_load_active, created_at,"
      "  updated_at) VALUES ('March', NULL, '2024-03-01 00:00:00', '2024-03-02 00:00:00', 'PT30M', NULL,"
      "  '2024-03-01 09:00:00', '2024-03-01 09:00:00')");
  auto networks = list_networks({path});
  ASSERT_TRUE(networks.ok()) << networks.error();
  ASSERT_EQ(networks->size(), 2u);
  // Comparing the whole text pins the order of the keys and their names too: the columns
  // time_interval, time_start and time_end come out as time_resolution, start_time and end_time.
  EXPECT_EQ(json::to_json((*networks)[0]),
            R"({"id":2,"name":"March","description":null,"created_at":"2024-03-01 09:00:00",)"
            R"("updated_at":"2024-03-01 09:00:00","time_resolution":"PT30M","start_time":"2024-03-01 00:00:00",)"
            R"("end_time":"2024-03-02 00:00:00","unmet_load_active":null})");
  EXPECT_EQ((*networks)[1].name, "Grid");
  EXPECT_EQ((*networks)[1].unmet_load_active, std::optional<bool>(true));
}

TEST_F(NetworkCommandsTest, ReadFailures) {
  const std::string missing = file("missing.db");
  EXPECT_EQ(answer(list_networks({missing})),
            "Database connection failed: Failed to open database at " + missing + ": unable to open database file");
  EXPECT_FALSE(fs::exists(missing));  // opening never creates a file
  EXPECT_EQ(answer(get_network_info({path, 42})), "Validation error: Network with ID 42 not found");
  // The column accepts the text because SQLite does not enforce a declared type here. The reader
  // does, so one such row fails the whole listing; the index in the message counts the selected
  // columns from zero.
  sql("UPDATE networks SET unmet_load_active = 'yes'");
  EXPECT_EQ(answer(list_networks({path})),
            "SQL error: Invalid column type Text at index: 8, name: unmet_load_active");
}

TEST_F(NetworkCommandsTest, TimePeriodTimestampsFromStoredTexts) {
  auto created = create_network({path, "Bare", std::nullopt, "PT1H", "2024-01-01 00:00:00", "2024-01-02 00:00:00"});
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(answer(get_network_time_periods({path, *created})), "[]");
  // A network that does not exist reads like one without periods; this command makes no check of
  // the id, unlike get_network_info.
  EXPECT_EQ(answer(get_network_time_periods({path, 999})), "[]");

  // Only the exact form "YYYY-MM-DD HH:MM:SS" becomes seconds since 1970 in UTC: 01:00:00 on the
  // first day gives 3600, one second before that day gives -1, and 2024-01-01 gives 19723 days *
  // 86400 = 1704067200. A "T", a fraction or a "Z" makes the timestamp fall back to the period
  // index, hence the distinct indexes 17, 18 and 19.
  sql("INSERT INTO network_time_periods (network_id, timestamp, period_index) VALUES"
      " (2, '1970-01-01 01:00:00', 0), (2, '1969-12-31 23:59:59', 1), (2, '2030-01-01T00:00:00', 17),"
      " (2, '2030-01-01 00:00:00.5', 18), (2, '2030-01-01 00:00:00Z', 19), (2, '2024-01-01 00:00:00', 20)");
  EXPECT_EQ(answer(get_network_time_periods({path, 2})),
            R"([{"timestamp":3600,"period_index":0,"formatted_time":"1970-01-01 01:00:00"},)"
            R"({"timestamp":-1,"period_index":1,"formatted_time":"1969-12-31 23:59:59"},)"
            R"({"timestamp":17,"period_index":17,"formatted_time":"2030-01-01T00:00:00"},)"
            R"({"timestamp":18,"period_index":18,"formatted_time":"2030-01-01 00:00:00.5"},)"
            R"({"timestamp":19,"period_index":19,"formatted_time":"2030-01-01 00:00:00Z"},)"
            R"({"timestamp":1704067200,"period_index":20,"formatted_time":"2024-01-01 00:00:00"}])");

  // 3000000000 is above 2147483647, the largest signed 32-bit value. The read must fail as a whole
  // instead of returning a wrapped index; the unreadable timestamp 'x' alone would only cause the
  // fallback.
  sql("INSERT INTO network_time_periods (network_id, timestamp, period_index) VALUES (2, 'x', 3000000000)");
  EXPECT_EQ(answer(get_network_time_periods({path, 2})).rfind("SQL error: ", 0), 0u);
}

TEST_F(NetworkCommandsTest, CreateNetworkStoresTheValuesAsGiven) {
  struct Case {
    std::string name;
    CreateNetworkRequest request;
    std::string answer;
  };
  // The first two cases are refused by the table's own constraints and use up no id, so the third
  // case gets 2 and the fourth 3. Names need not be unique.
  const Case cases[] = {
      {"no start time", {path, "A", std::nullopt, "PT1H", std::nullopt, "2024-01-02 00:00:00"},
       "SQL error: NOT NULL constraint failed: networks.time_start"},
      {"end equal to start", {path, "A", std::nullopt, "PT1H", "2024-01-01 00:00:00", "2024-01-01 00:00:00"},
       "SQL error: CHECK constraint failed: valid_time_range"},
      {"resolution not tested", {path, "A", "first", "hourly", "2024-01-01", "2024-02-01"}, "2"},
      {"same name again", {path, "A", std::nullopt, "hourly", "2024-01-01", "2024-02-01"}, "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer(create_network(c.request)), c.answer);
  }
  // Grid and the two accepted networks; the refused requests left no row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM networks"), 3);
  EXPECT_EQ(text("SELECT time_interval || '|' || description FROM networks WHERE id = 2"), "hourly|first");
  // Each new network has its master scenario "Main" and nothing else.
  for (int id : {2, 3}) {
    // group_concat joins all scenarios of the network, so a second one would lengthen the text and
    // fail the comparison.
    EXPECT_EQ(text("SELECT group_concat(name || ':' || is_master) FROM scenarios WHERE network_id = " +
                   std::to_string(id)),
              "Main:1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM carriers WHERE network_id = " + std::to_string(id)), 0);
  }
}

TEST_F(NetworkCommandsTest, RenameTrimsWhiteSpace) {
  struct Case {
    std::string new_name;
    std::int64_t network_id;
    std::string answer;
    std::string stored;
  };
  // Trimming covers Unicode blanks such as U+3000, U+00A0 and U+2009 at both ends and keeps those
  // inside the name. The last two cases are refused, so they expect the name stored by the third.
  const Case cases[] = {
      {" \t North Sea \r\n", 1, "null", "North Sea"},
      {"\u3000\u00a0Nordic\u2009", 1, "null", "Nordic"},
      {"  Mixed blanks\u00a0inside ", 1, "null", "Mixed blanks\u00a0inside"},
      {" \t\n\u2028", 1, "Network name cannot be empty", "Mixed blanks\u00a0inside"},
      {"Elsewhere", 42, "Network with ID 42 not found", "Mixed blanks\u00a0inside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.new_name);
    // An old fixed time makes a later change of updated_at visible, even when the cases run within
    // the same second.
    sql("UPDATE networks SET updated_at = '2000-01-01 00:00:00'");
    EXPECT_EQ(answer(update_network_name(path, c.network_id, c.new_name)), c.answer);
    EXPECT_EQ(text("SELECT name FROM networks WHERE id = 1"), c.stored);
    const std::string updated = text("SELECT updated_at FROM networks WHERE id = 1");
    if (c.answer == "null") {
      // The new time depends on the clock, so only its form is compared, and then that it differs
      // from the old one.
      EXPECT_TRUE(std::regex_match(updated, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << updated;
      EXPECT_NE(updated, "2000-01-01 00:00:00");
    } else {
      EXPECT_EQ(updated, "2000-01-01 00:00:00");
    }
  }
  // A bad path is reported before the name is looked at.
  EXPECT_EQ(answer(update_network_name(file("none.db"), 1, " ")).rfind("Database connection failed: ", 0), 0u);
}

TEST_F(NetworkCommandsTest, DatabaseValidators) {
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the validator opens the file.
  std::ofstream(file("text.db")) << "these are not the pages of a database, but they are long enough to look at";
  const std::string no_carriers = file("no_carriers.db");
  fs::copy_file(path, no_carriers);
  {
    // The inner block closes this connection before the validator reads the copy.
    auto db = test::open_existing(no_carriers);
    // With foreign keys enforced, dropping a table first deletes its rows, which references from
    // other tables could refuse.
    ASSERT_EQ(test::outcome(db, "PRAGMA foreign_keys = OFF; DROP TABLE carriers"), "ok");
  }
  EXPECT_EQ(answer(validate_database(path)), "true");
  EXPECT_EQ(answer(validate_database(file("missing.db"))), "false");
  EXPECT_FALSE(fs::exists(file("missing.db")));
  EXPECT_EQ(answer(validate_database(file("text.db"))), "false");
  EXPECT_EQ(answer(validate_database(no_carriers)), "false");
  EXPECT_TRUE(list_networks({no_carriers}).ok());  // listing needs no carriers table

  // A valid file that another connection keeps locked past the busy wait is
  // not "no network database": it answers the lock, as every read of it does.
  auto writer = test::open_existing(path);
  // The exclusive transaction stays open during the next call, which therefore lasts as long as
  // the busy wait.
  ASSERT_EQ(test::outcome(writer, "BEGIN EXCLUSIVE"), "ok");
  EXPECT_EQ(answer(validate_database(path)), "SQL error: database is locked");
  ASSERT_EQ(test::outcome(writer, "ROLLBACK"), "ok");
  // The same file is valid again once the lock is gone, so the error came from the lock alone.
  EXPECT_EQ(answer(validate_database(path)), "true");
}

TEST_F(NetworkCommandsTest, TimeseriesAlignment) {
  // Network 1 has the periods 0 to 3; network 2 has none.
  ASSERT_TRUE(create_network({path, "Bare", std::nullopt, "PT1H", "2024-01-01 00:00:00", "2024-01-02 00:00:00"}).ok());
  // Leaves four periods, few enough to write the missing ones out in full.
  sql("DELETE FROM network_time_periods WHERE period_index > 3");
  struct Case {
    std::string name;
    int network_id;
    std::vector<int> indexes;  // of the points, in order
    std::string answer;
  };
  // Alignment compares the indexes as sets, while provided_periods counts every point. For {0, 1,
  // 1, 5} against 0 to 3, the periods 2 and 3 are missing, 5 is extra and four points were
  // provided. Order and repeats do not matter, and two empty sets are aligned, even for an unknown
  // network.
  const Case cases[] = {
      {"missing and extra", 1, {0, 1, 1, 5},
       R"({"is_valid":false,"missing_periods":[2,3],"extra_periods":[5],"total_network_periods":4,)"
       R"("provided_periods":4})"},
      {"every period once", 1, {3, 2, 1, 0},
       R"({"is_valid":true,"missing_periods":[],"extra_periods":[],"total_network_periods":4,"provided_periods":4})"},
      {"every period, some twice", 1, {0, 0, 1, 1, 2, 3},
       R"({"is_valid":true,"missing_periods":[],"extra_periods":[],"total_network_periods":4,"provided_periods":6})"},
      {"no points", 1, {},
       R"({"is_valid":false,"missing_periods":[0,1,2,3],"extra_periods":[],"total_network_periods":4,)"
       R"("provided_periods":0})"},
      {"network without periods", 2, {},
       R"({"is_valid":true,"missing_periods":[],"extra_periods":[],"total_network_periods":0,"provided_periods":0})"},
      {"network that does not exist, no points", 9, {},
       R"({"is_valid":true,"missing_periods":[],"extra_periods":[],"total_network_periods":0,"provided_periods":0})"},
      {"network that does not exist", 9, {0, 1},
       R"({"is_valid":false,"missing_periods":[],"extra_periods":[0,1],"total_network_periods":0,)"
       R"("provided_periods":2})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string points;  // each as [timestamp, value, period_index]
    // Only the index varies, since timestamp and value play no part in the result; {0, 1} becomes
    // "[0,1.5,0],[0,1.5,1]".
    for (int index : c.indexes) points += (points.empty() ? "[0,1.5," : ",[0,1.5,") + std::to_string(index) + "]";
    EXPECT_EQ(call("validate_timeseries_alignment", R"({"request":{"db_path":"DB","network_id":)" +
                                                        std::to_string(c.network_id) + R"(,"timeseries":[)" + points +
                                                        "]}}"),
              c.answer);
  }
}

}  // namespace
}  // namespace vt
