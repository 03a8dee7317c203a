// Creating a network database: the time axis, the default carriers, the path
// rules, that a failed creation leaves the target as it was, and that nothing
// left at the target (another program's log, a killed creation's files)
// reaches the new file.
#include "db_utils/create_network_database.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "db_test_support.h"
#include "db_utils/network_database.h"
#include "db_utils/time_text.h"
#include "platform/staged_file.h"

namespace vt {
using namespace vt::db;
namespace {

namespace fs = std::filesystem;

// Creates network databases in a scratch folder and checks three things: what the new file holds,
// which error text a refusal gives, and which files are left behind. Most tests turn a
// `NetworkConfig` into a file with `create_network_database`, reopen it by path and query it with
// SQL, so they see what reached the disk. Others call the steps beneath it directly, such as the
// duration text, the time parser, `generate_time_periods` and `insert_default_carriers`, often
// after altering stored rows. The fixture's `entries` lists the whole folder, which reveals stray
// side files and folders as well as missing ones.
TEST(TimeResolution, IsoDurations) {
  // The largest unit that divides evenly is used: 1440 minutes give P1D, 1500 are 25 whole hours
  // and give PT25H, and 90 fit neither and stay PT90M. The last case is the largest 32-bit value;
  // it leaves 7 minutes over when divided by 60, so it stays in minutes.
  const std::pair<std::int32_t, std::string> cases[] = {
      {1, "PT1M"},    {30, "PT30M"},  {45, "PT45M"},  {60, "PT1H"},  {90, "PT90M"},
      {1440, "P1D"},  {1500, "PT25H"}, {2880, "P2D"}, {1380, "PT23H"}, {2147483647, "PT2147483647M"},
  };
  for (const auto& [minutes, duration] : cases) EXPECT_EQ(*time_resolution_to_iso_duration(minutes), duration);
  // The smallest 32-bit value is written as a subtraction because the literal 2147483648 does not
  // fit an `int`; its wider type would keep the list from having one element type.
  for (std::int32_t minutes : {0, -5, -2147483647 - 1}) {
    EXPECT_EQ(time_resolution_to_iso_duration(minutes).error(), "Time resolution must be positive");
  }
}

// The stored form is exactly "YYYY-MM-DD HH:MM:SS". Text that stops early, text that goes on, a
// wrong separator and an impossible date or hour each have their own reason.
TEST(DbTimeText, ParsesTheStoredFormOnly) {
  const std::pair<std::string, std::string> failures[] = {
      {"2024-01-01T00:00:00", "input contains invalid characters"},
      {"2024-01-01 00:00", "premature end of input"},
      {"2024-01-01 00:00:00.5", "trailing input"},
      {"2024-01-01 00:00:00Z", "trailing input"},
      {"2024-02-30 00:00:00", "input is out of range"},
      {"2024-01-01 24:00:00", "input is out of range"},
      {"", "premature end of input"},
  };
  for (const auto& [text, reason] : failures) EXPECT_EQ(parse_db_time(text).error(), reason) << text;
  // Times count in seconds from 1970 without any zone shift, so one hour past the start is 3600 on
  // every machine.
  EXPECT_EQ(parse_db_time("1970-01-01 01:00:00")->time_since_epoch().count(), 3600);
  // Times before 1970 are valid and negative.
  EXPECT_EQ(parse_db_time("1969-12-31 23:59:59")->time_since_epoch().count(), -1);
  EXPECT_EQ(format_db_time(*parse_db_time("2024-02-29 23:05:09")), "2024-02-29 23:05:09");
}

// GoogleTest builds a new fixture for each test, so every test starts with its own `home` and the
// exact listings below see only its own files.
class CreateNetworkDatabaseTest : public ::testing::Test {
 protected:
  fs::path at(const std::string& name) const { return home.path() / name; }
  // Every entry of the scratch folder, recursively, as relative paths.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    // Folders are listed as well as files, which lets a test notice a folder left behind.
    for (const auto& e : fs::recursive_directory_iterator(home.path())) {
      out.push_back(fs::relative(e.path(), home.path()).string());
    }
    // Directory iteration has no fixed order, so the list is sorted before it is compared.
    std::sort(out.begin(), out.end());
    return out;
  }
  test::TempHome home;
};

// A period begins at the start and at each step after it while that moment is before the end. The
// end itself is excluded, and a last step that does not fit whole still counts.
TEST_F(CreateNetworkDatabaseTest, TimeAxes) {
  struct Case {
    std::int32_t minutes;
    std::string start, end;
    std::string interval;
    std::int64_t periods;
    std::string last;
  };
  // For example, 45-minute steps over one hour begin at 00:00 and 00:45, giving 2 periods. A span
  // of one second still gives 1, and the leap year 2024 gives 366 * 24 = 8784.
  const Case cases[] = {
      {60, "2024-01-01 00:00:00", "2024-01-02 00:00:00", "PT1H", 24, "2024-01-01 23:00:00"},
      {45, "2024-01-01 00:00:00", "2024-01-01 01:00:00", "PT45M", 2, "2024-01-01 00:45:00"},
      {1440, "2024-01-01 00:00:00", "2024-01-04 00:00:00", "P1D", 3, "2024-01-03 00:00:00"},
      {1500, "2024-01-01 00:00:00", "2024-01-03 00:00:00", "PT25H", 2, "2024-01-02 01:00:00"},
      {60, "2024-01-01 00:00:00", "2024-01-01 00:00:01", "PT1H", 1, "2024-01-01 00:00:00"},
      {60, "2024-12-31 23:00:00", "2025-01-01 01:00:00", "PT1H", 2, "2025-01-01 00:00:00"},
      {60, "2024-01-01 00:00:00", "2025-01-01 00:00:00", "PT1H", 8784, "2024-12-31 23:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval + " " + c.start);
    NetworkConfig config = test::day_config(false);
    config.timeResolutionMinutes = c.minutes;
    config.startDateTime = c.start;
    config.endDateTime = c.end;
    // Each case reuses the same target, so every creation after the first also replaces a file.
    auto path = create_network_database(at("axis").string(), config);
    ASSERT_TRUE(path.ok()) << path.error();
    auto db = test::open_existing(*path);
    EXPECT_EQ(test::query_text(db, "SELECT time_interval FROM networks"), c.interval);
    EXPECT_EQ(test::query_int(db, "SELECT COUNT(*) FROM network_time_periods"), c.periods);
    // Indexes start at 0, so the highest is one less than the count; a gap in the numbering would
    // break this.
    EXPECT_EQ(test::query_int(db, "SELECT MAX(period_index) FROM network_time_periods"), c.periods - 1);
    // `query_text` reads only the first row, which in descending order is the last period.
    EXPECT_EQ(test::query_text(db, "SELECT timestamp FROM network_time_periods ORDER BY period_index DESC"), c.last);
    EXPECT_EQ(test::query_text(db, "SELECT timestamp FROM network_time_periods WHERE period_index = 0"), c.start);
  }
}

TEST_F(CreateNetworkDatabaseTest, FirstNetworkScenarioAndCarriers) {
  NetworkConfig config = test::day_config(true);
  config.description = "";
  auto db = test::open_existing(test::create_test_database(home.path(), config));
  // The columns are joined because `query_text` reads a single one. In SQL, joining with NULL
  // gives NULL, hence the IFNULL around the description, which was given empty and is stored as
  // NULL.
  EXPECT_EQ(test::query_text(db, "SELECT id || '|' || name || '|' || IFNULL(description, 'NULL') || '|' || time_start "
                                 "|| '|' || time_end FROM networks"),
            "1|Grid|NULL|2024-01-01 00:00:00|2024-01-02 00:00:00");
  EXPECT_EQ(test::query_text(db, "SELECT name || '|' || description || '|' || is_master FROM scenarios"),
            "Main|Main scenario (default)|1");
  // The inner query fixes the order by id, so the list also shows the order in which the carriers
  // were inserted.
  EXPECT_EQ(test::query_text(db, "SELECT group_concat(name, ',') FROM (SELECT name FROM carriers ORDER BY id)"),
            "AC,DC,heat,gas,oil,coal,nuclear,solar,wind-onshore,wind-offshore,electricity,hydrogen,biomass,"
            "geothermal,hydro,battery-storage,pumped-hydro");
  EXPECT_EQ(test::query_text(db, "SELECT id || '|' || nice_name || '|' || color || '|' || co2_emissions || '|' || "
                                 "IFNULL(max_growth, 'NULL') || '|' || max_relative_growth FROM carriers WHERE name = 'gas'"),
            "4|Natural Gas|#4169E1|0.2|NULL|0.0");

  // Without the flag the carrier table stays empty, and a description that is not empty is kept as
  // given.
  auto without = test::open_existing(*create_network_database(at("bare.db").string(), test::day_config(false)));
  EXPECT_EQ(test::query_int(without, "SELECT COUNT(*) FROM carriers"), 0);
  EXPECT_EQ(test::query_text(without, "SELECT description FROM networks"), "A test network");
}

TEST_F(CreateNetworkDatabaseTest, PathRules) {
  // ".db" is added unless the name already ends in exactly that, in lower case, so "grid.DB"
  // becomes "grid.DB.db". Missing parent folders are created.
  const std::pair<std::string, std::string> cases[] = {
      {"grid", "grid.db"},
      {"grid.db", "grid.db"},
      {"grid.DB", "grid.DB.db"},
      {"new/folders/here/grid", "new/folders/here/grid.db"},
      {"file:grid.db?mode=memory", "file:grid.db?mode=memory.db"},
  };
  for (const auto& [given, made] : cases) {
    auto path = create_network_database(at(given).string(), test::day_config());
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, at(made).string());
    // Looking on the disk matters for the last case: an in-memory database would also report
    // success but leave no file.
    EXPECT_TRUE(fs::is_regular_file(at(made))) << made;
  }
  // A relative "file:" name is a file of that name too, never a URI.
  const fs::path original = fs::current_path();
  // `at` gives names that begin with the scratch folder. SQLite recognises a URI by a leading
  // "file:", so the name must be relative to put that prefix first.
  fs::current_path(home.path());
  auto relative = create_network_database("file:rel.db?mode=memory", test::day_config());
  // The folder is restored before the assertion, since a failing ASSERT returns at once and would
  // leave later tests running in the scratch folder.
  fs::current_path(original);
  ASSERT_TRUE(relative.ok()) << relative.error();
  EXPECT_TRUE(fs::is_regular_file(at("file:rel.db?mode=memory.db")));
}

TEST_F(CreateNetworkDatabaseTest, CreatingTwiceReplacesTheFile) {
  ASSERT_TRUE(create_network_database(at("twice.db").string(), test::day_config()).ok());
  NetworkConfig second = test::day_config(false);
  second.name = "Second";
  ASSERT_TRUE(create_network_database(at("twice.db").string(), second).ok());
  auto db = test::open_existing(at("twice.db").string());
  // The id is 1 again, so the second network went into a new database rather than being added to
  // the old one.
  EXPECT_EQ(test::query_text(db, "SELECT id || ':' || name FROM networks"), "1:Second");
  EXPECT_EQ(test::query_int(db, "SELECT COUNT(*) FROM networks"), 1);
  EXPECT_EQ(test::query_int(db, "SELECT COUNT(*) FROM carriers"), 0);
  EXPECT_EQ(entries(), std::vector<std::string>{"twice.db"});
}

TEST_F(CreateNetworkDatabaseTest, LeftoverJournalOfTheOldFileGoesWithIt) {
  ASSERT_TRUE(create_network_database(at("grid.db").string(), test::day_config()).ok());
  // SQLite looks for a rollback journal under the database's name plus "-journal", so one left
  // here would be taken as belonging to the new file.
  std::ofstream(at("grid.db-journal"), std::ios::binary) << "left by a writer that crashed";
  ASSERT_TRUE(create_network_database(at("grid.db").string(), test::day_config(false)).ok());
  EXPECT_EQ(entries(), std::vector<std::string>{"grid.db"});
  // A failed creation keeps the old file's journal with it.
  std::ofstream(at("grid.db-journal"), std::ios::binary) << "left by a writer that crashed";
  NetworkConfig bad = test::day_config();
  // An empty time range is refused, which makes this creation fail.
  bad.endDateTime = bad.startDateTime;
  ASSERT_FALSE(create_network_database(at("grid.db").string(), bad).ok());
  EXPECT_EQ(entries(), (std::vector<std::string>{"grid.db", "grid.db-journal"}));
}

TEST_F(CreateNetworkDatabaseTest, AWriteAheadLogLeftBesideTheOldFileIsNotPlayedIntoTheNewOne) {
  const std::string target = at("grid.db").string();
  {
    auto old = sqlite::Connection::open(target, sqlite::OpenMode::CreateFile);
    ASSERT_TRUE(old.ok());
    // In WAL mode committed changes go to the "-wal" file first and reach the database file at a
    // checkpoint, so `old_data` can live in the log.
    ASSERT_EQ(test::outcome(*old, "PRAGMA journal_mode = WAL; CREATE TABLE old_data (x); INSERT INTO old_data VALUES (1)"),
              "ok");
    // Closed without a checkpoint, as by a program that crashed: the log stays.
    ASSERT_EQ(sqlite3_db_config(old->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
  }
  // The block above has closed the connection. Without this check the test could pass with no log
  // present and prove nothing.
  ASSERT_TRUE(fs::exists(at("grid.db-wal")));

  auto created = create_network_database(target, test::day_config());
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(entries(), std::vector<std::string>{"grid.db"});
  auto db = test::open_existing(target);
  EXPECT_EQ(test::query_text(db, "SELECT name FROM networks"), "Grid");
  // If the old log had been replayed into the new file, this table would have come back.
  EXPECT_EQ(test::query_int(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'old_data'"), 0);
}

TEST_F(CreateNetworkDatabaseTest, PartialFilesOfKilledCreationsAreRemovedByTheNextOne) {
  // A leftover is known by its name: a dot, the target's file name, 16 lower-case hex digits and
  // ".partial", optionally followed by a known side-file ending.
  const std::vector<std::string> stale = {".grid.db.0123456789abcdef.partial", ".grid.db.0123456789abcdef.partial-journal",
                                          ".grid.db.fedcba9876543210.partial-replaced-wal"};
  // Each of these misses the pattern in one way: upper-case digits, too few digits, another
  // target, no leading dot, or an unknown ending. They must survive, as they may be someone else's
  // files.
  const std::vector<std::string> others = {
      ".grid.db.0123456789ABCDEF.partial", ".grid.db.0123.partial",     ".plan.db.0123456789abcdef.partial",
      "grid.db.0123456789abcdef.partial",  ".grid.db.0123456789abcdef.partial-old"};
  for (const auto& names : {stale, others})
    for (const auto& name : names) std::ofstream(at(name)) << "left by a creation that was killed";

  {
    // While another creation runs in the folder, the files may be its own.
    auto running = platform::StagedFile::create_beside(at("other.db"));
    ASSERT_TRUE(running.ok()) << running.error();
    // The staged file for "other.db" holds the cleanup back even though its target differs. The
    // creation itself still succeeds.
    ASSERT_TRUE(create_network_database(at("grid.db").string(), test::day_config()).ok());
    for (const auto& name : stale) EXPECT_TRUE(fs::exists(at(name))) << name;
  }
  // `running` ended with its block, so the same call now removes the leftovers.
  ASSERT_TRUE(create_network_database(at("grid.db").string(), test::day_config()).ok());
  std::vector<std::string> expected = others;
  expected.push_back("grid.db");
  // Sorted because `entries` returns its names sorted.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(), expected);
}

TEST_F(CreateNetworkDatabaseTest, APathHoldingANulIsRefused) {
  // The length 2 is needed: without it the string would end at the NUL and add nothing. Code that
  // reads the path as a C string would stop there too and see just "good.db".
  const std::string cut = at("good.db").string() + std::string("\0x", 2);
  EXPECT_EQ(create_network_database(cut, test::day_config()).error(),
            "Failed to create database: the path contains a NUL character");
  EXPECT_TRUE(entries().empty());
  // With "good.db" in place, a shortened path would open without trouble, so the error below can
  // come only from the NUL.
  ASSERT_TRUE(create_network_database(at("good.db").string(), test::day_config()).ok());
  EXPECT_EQ(std::string(open_network_database(cut).error()),
            "Database connection failed: Failed to open database at " + cut + ": the path contains a NUL character");
}

TEST_F(CreateNetworkDatabaseTest, ATimeAxisBeyondTheLimitIsRefusedBeforeAnythingIsWritten) {
  const std::string original = "an existing file the user cares about";
  std::ofstream(at("keep.db"), std::ios::binary) << original;
  NetworkConfig config = test::day_config();
  config.timeResolutionMinutes = 1;
  config.endDateTime = "9024-01-01 00:00:00";  // 2024 mistyped
  // The 7000 years are 2556697 days, and times 1440 minutes that makes 3681643680 periods. This
  // number does not fit in 32 bits.
  const std::string too_long =
      "Time axis too long: 3681643680 periods from 2024-01-01 00:00:00 to 9024-01-01 00:00:00; a network has at most "
      "2000000";
  EXPECT_EQ(create_network_database(at("keep.db").string(), config).error(), too_long);
  // The old content and the listing together show that neither the target nor a side file was
  // touched.
  EXPECT_EQ(test::file_bytes(at("keep.db")), original);
  EXPECT_EQ(entries(), std::vector<std::string>{"keep.db"});

  // Counted as the periods are made: one per step from the start while before the end.
  const DbTime start = *parse_db_time("2024-01-01 00:00:00");
  const std::chrono::minutes limit(kMaxTimePeriods);
  // Exactly the limit is allowed. One more second before the end starts one more period, which the
  // next line expects to be refused.
  EXPECT_TRUE(check_time_axis_length(start, start + limit, std::chrono::minutes(1)).ok());
  EXPECT_FALSE(check_time_axis_length(start, start + limit + std::chrono::seconds(1), std::chrono::minutes(1)).ok());

  // An axis stored by another program is held to the same limit.
  auto db = test::open_existing(test::create_test_database(home.path()));
  // The stored periods are deleted first, so the count of 0 at the end shows that the refused call
  // inserted none.
  ASSERT_EQ(test::outcome(db, "DELETE FROM network_time_periods; UPDATE networks SET time_interval = 'PT1M', "
                              "time_end = '9024-01-01 00:00:00'"),
            "ok");
  EXPECT_EQ(generate_time_periods(db, 1).error(), too_long);
  EXPECT_EQ(test::query_int(db, "SELECT COUNT(*) FROM network_time_periods"), 0);
}

TEST_F(CreateNetworkDatabaseTest, FailureLeavesTheTargetAsItWas) {
  struct Case {
    std::string name;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*change)(NetworkConfig&);
    std::string error;
  };
  // The cases fail at different stages. A bad resolution or date text has its own message, while
  // an empty or reversed range is caught by the table's CHECK constraint, so by then a database
  // with its tables already exists and has to be cleaned up.
  const Case cases[] = {
      {"zero resolution", [](NetworkConfig& c) { c.timeResolutionMinutes = 0; }, "Time resolution must be positive"},
      {"negative resolution", [](NetworkConfig& c) { c.timeResolutionMinutes = -5; },
       "Time resolution must be positive"},
      {"end equal to start", [](NetworkConfig& c) { c.endDateTime = c.startDateTime; },
       "Failed to create network: CHECK constraint failed: valid_time_range"},
      {"end before start", [](NetworkConfig& c) { c.endDateTime = "2023-01-01 00:00:00"; },
       "Failed to create network: CHECK constraint failed: valid_time_range"},
      {"start with a T", [](NetworkConfig& c) { c.startDateTime = "2024-01-01T00:00:00"; },
       "Failed to parse start time: input contains invalid characters"},
      {"end with a zone", [](NetworkConfig& c) { c.endDateTime = "2024-01-02 00:00:00Z"; },
       "Failed to parse end time: trailing input"},
  };
  const std::string original = "an existing file the user cares about";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each case, so damage done by one case cannot hide in the next.
    std::ofstream(at("keep.db"), std::ios::binary) << original;
    NetworkConfig config = test::day_config();
    c.change(config);
    auto r = create_network_database(at("keep.db").string(), config);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(test::file_bytes(at("keep.db")), original);
    EXPECT_EQ(entries(), std::vector<std::string>{"keep.db"});

    // In a new folder, nothing at all remains.
    auto fresh = create_network_database(at("made/for/it/grid.db").string(), config);
    ASSERT_FALSE(fresh.ok());
    // The listing includes folders, so "made", "made/for" and "made/for/it" must be gone too, not
    // only the database.
    EXPECT_EQ(entries(), std::vector<std::string>{"keep.db"});
  }
}

TEST_F(CreateNetworkDatabaseTest, FolderInTheWay) {
  // The target name is taken by a folder with something in it, which must be neither replaced nor
  // emptied.
  fs::create_directories(at("taken.db/inside"));
  auto r = create_network_database(at("taken.db").string(), test::day_config());
  EXPECT_EQ(r.error(), "Failed to remove existing file: Is a directory");
  // Here an ordinary file stands where the parent folder is needed, so the failure comes earlier,
  // when the folders are made.
  std::ofstream(at("plain")) << "x";
  auto under_file = create_network_database(at("plain/grid.db").string(), test::day_config());
  EXPECT_EQ(under_file.error(), "Failed to create directory: Not a directory (os error 20)");
  EXPECT_EQ(entries(), (std::vector<std::string>{"plain", "taken.db", "taken.db/inside"}));
}

TEST_F(CreateNetworkDatabaseTest, StoredIntervalsThatDoNotParse) {
  auto db = test::open_existing(test::create_test_database(home.path()));
  const std::pair<std::string, std::string> cases[] = {
      {"PT", "Unsupported time duration format: PT"},
      {"PT5S", "Unsupported time duration format: PT5S"},
      {"PTxH", "Invalid hours in duration: invalid digit found in string"},
      {"PTH", "Invalid hours in duration: cannot parse integer from empty string"},
      {"PT99999999999999999999M", "Invalid minutes in duration: number too large to fit in target type"},
      {"P1.5D", "Invalid days in duration: invalid digit found in string"},
      {"1H", "Unsupported duration format: 1H"},
      {"PT0H", "Time step must be positive: PT0H"},
      {"PT-1H", "Time step must be positive: PT-1H"},
  };
  // The interval is read back from the `networks` row, so text that creation would not write can
  // still arrive here. PT0H and PT-1H are read as numbers and then refused, as a step that does
  // not move forward would never reach the end.
  for (const auto& [interval, error] : cases) {
    ASSERT_EQ(test::outcome(db, "DELETE FROM network_time_periods; UPDATE networks SET time_interval = '" + interval + "'"),
              "ok");
    EXPECT_EQ(generate_time_periods(db, 1).error(), error) << interval;
  }
  EXPECT_EQ(generate_time_periods(db, 99).error(), "Failed to get network time config: Query returned no rows");
  // The number itself fits in 64 bits, but these days as seconds are about 8.6e19, beyond the
  // 64-bit limit of about 9.2e18. It is reported like a number that is too long.
  ASSERT_EQ(test::outcome(db, "UPDATE networks SET time_interval = 'P999999999999999D'"), "ok");
  EXPECT_EQ(generate_time_periods(db, 1).error(), "Invalid days in duration: number too large to fit in target type");
  // A step near the largest one ends after the first period instead of overflowing.
  ASSERT_EQ(test::outcome(db, "UPDATE networks SET time_interval = 'PT2562047788015215H'"), "ok");
  // This many hours is 9223372036854774000 seconds, just under the 64-bit maximum, so adding it to
  // a start in 2024 would overflow.
  ASSERT_TRUE(generate_time_periods(db, 1).ok());
  EXPECT_EQ(test::query_int(db, "SELECT COUNT(*) FROM network_time_periods"), 1);
}

TEST_F(CreateNetworkDatabaseTest, CarrierDocuments) {
  auto db = test::open_existing(test::create_test_database(home.path(), test::day_config(false)));
  struct Case {
    std::string json, error;
    std::int64_t carriers_after;
  };
  // The list is inserted as a whole or not at all: "y" and the first "AC" are valid, yet 0
  // carriers remain when a later entry fails. An unknown key such as "type" is ignored.
  const Case cases[] = {
      {R"([{"name": "x", "description": 5, "color": null, "co2_emissions": "high", "type": "fuel"}])", "", 1},
      {R"([{"name": "y"}, {"description": "no name"}])", "Missing carrier name", 0},
      {R"([{"name": "AC"}, {"name": "AC"}])",
       "Failed to insert carrier AC: UNIQUE constraint failed: carriers.network_id, carriers.name", 0},
      {R"({"name": "x"})", "Failed to parse carriers JSON: invalid type: object, expected a sequence", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Cleared so that each count belongs to one case and no earlier name causes a UNIQUE failure.
    ASSERT_EQ(test::outcome(db, "DELETE FROM carriers"), "ok");
    auto r = insert_default_carriers(db, 1, c.json);
    EXPECT_EQ(r.ok() ? "" : r.error(), c.error);
    EXPECT_EQ(test::query_int(db, "SELECT COUNT(*) FROM carriers"), c.carriers_after);
  }
  // Fields of the wrong JSON type are left empty rather than refused.
  ASSERT_TRUE(insert_default_carriers(db, 1, cases[0].json).ok());
  // The last case left the table empty, so the only row is the one just inserted.
  EXPECT_EQ(test::query_text(db, "SELECT name || '|' || IFNULL(nice_name, 'NULL') || '|' || IFNULL(color, 'NULL') || "
                                 "'|' || IFNULL(co2_emissions, 'NULL') FROM carriers"),
            "x|NULL|NULL|NULL");
}

// Runs the command as a process with JSON arguments, which also covers the exit code, the printed
// answer and the log lines.
TEST(CreateNetworkDatabaseCommand, InvokedEndToEnd) {
  test::TempHome home;
  const std::string path = (home.path() / "models" / "grid").string();
  auto r = test::invoke(home, "create_network_database",
                        R"({"filePath": ")" + path + R"(", "networkConfig": {"name": "Grid", "description": "",
                          "timeResolutionMinutes": 60, "startDateTime": "2024-01-01 00:00:00",
                          "endDateTime": "2024-01-02 00:00:00", "initializeWithDefaultCarriers": true}})");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The answer is the last line; the progress line is printed before it.
  ASSERT_GE(r.out.size(), 2u);
  // The search starts at the second-last character to skip the final newline. For "a\nb\n" it
  // finds index 1 and leaves "b\n". With a single line nothing is found, and npos + 1 wraps to 0,
  // which keeps the whole text.
  const std::string answer = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
  EXPECT_EQ(answer, "\"" + path + ".db\"\n");
  // Both streams are joined, so the test does not depend on which one carries the progress line.
  EXPECT_NE((r.out + r.err).find("🔄 [create_network_database] Successfully generated time periods for network 1\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("[app_lib::api_commands][INFO] ✅ [add_default_carriers] Successfully added 17 default "
                       "carriers to network 1"),
            std::string::npos);
  EXPECT_NE(r.err.find("[INFO] 🔄 [add_default_carriers] Inserting carrier: gas (nice_name: Some(\"Natural Gas\"), "
                       "color: Some(\"#4169E1\"))"),
            std::string::npos);

  auto failed = test::invoke(home, "create_network_database",
                             R"({"filePath": ")" + path + R"(", "networkConfig": {"name": "Grid", "description": "",
                               "timeResolutionMinutes": 0, "startDateTime": "2024-01-01 00:00:00",
                               "endDateTime": "2024-01-02 00:00:00", "initializeWithDefaultCarriers": false}})");
  EXPECT_EQ(failed.exit_code, 1);
  // A failure is also answered on standard output as a JSON string; the exit code tells it from a
  // path.
  EXPECT_EQ(failed.out, "\"Time resolution must be positive\"\n");
  auto db = test::open_existing(path + ".db");
  // The failed call asked for no carriers, so the 17 show that the first file is still in place.
  EXPECT_EQ(test::query_int(db, "SELECT COUNT(*) FROM carriers"), 17);
}

}  // namespace
}  // namespace vt
