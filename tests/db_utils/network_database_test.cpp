// Opening and checking network database files, the DbError texts, and the
// foreign keys every connection enforces.
#include "db_utils/network_database.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "db_test_support.h"

namespace vt {
using namespace vt::db;
namespace {

namespace fs = std::filesystem;

// Checks how a network file is opened and accepted, and how failures on the way read to the user.
// Opening and checking are separate steps: opening refuses a path where no database file can be
// opened, and the check for required tables then looks inside. Errors travel as DbError and become
// plain text at the command level, which a small read function and a command built on it
// demonstrate. The last test confirms that foreign keys hold on more than one connection to the
// same file.
TEST(DbError, DisplayTexts) {
  sqlite::Error engine{sqlite::Error::Kind::Engine, 19, "FOREIGN KEY constraint failed"};
  const std::pair<DbError, std::string> cases[] = {
      {DbError::connection_failed("Failed to open database at x.db: unable to open database file"),
       "Database connection failed: Failed to open database at x.db: unable to open database file"},
      {DbError::validation("Network with ID 4 not found"), "Validation error: Network with ID 4 not found"},
      {DbError::component_not_found(-12), "Component not found: -12"},
      {DbError::attribute_not_found(7, "p_nom"), "Attribute not found: component 7, attribute 'p_nom'"},
      {DbError::invalid_data_type("float", "string"), "Invalid data type: expected float, got string"},
      {DbError::timeseries_serialization("bad footer"), "Timeseries serialization error: bad footer"},
      {DbError(engine), "SQL error: FOREIGN KEY constraint failed"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(display_db_error(error), text);
    // The conversion to a string has to give the same text as the display function, since code may
    // use either.
    EXPECT_EQ(std::string(error), text);
  }
}

// The name is a plain string with no room for NULL, which the failing read below depends on.
struct Named {
  std::int64_t id = 0;
  std::string name;
};

// A data-layer read written the way the access layer's header shows it.
Result<std::vector<Named>, DbError> load_named(sqlite::Connection& db) {
  auto stmt = TRY(db.prepare("SELECT id, name FROM named ORDER BY id"));
  // A column that can't be read makes the row function return the access layer's error; that ends
  // the query, and the outer TRY passes it on as a DbError.
  return TRY(stmt.query_all([](const sqlite::Row& row) -> Result<Named, sqlite::Error> {
    return Named{TRY(row.get<std::int64_t>(0)), TRY(row.get<std::string>(1))};
  }));
}

// A command turns the data layer's error into its text.
Result<std::size_t> count_named(const std::string& path) {
  // Failing to open and failing to read both leave through TRY, so the caller gets one kind of
  // error text.
  auto db = TRY(open_network_database(path));
  return TRY(load_named(db)).size();
}

TEST(DbError, AccessLayerFailuresReachCommandsAsSqlText) {
  test::TempHome home;
  const std::string path = (home.path() / "named.db").string();
  {
    // Needs the creating mode, because the function under test opens existing files only. The
    // block closes this connection before the file is opened again.
    auto db = *sqlite::Connection::open(path, sqlite::OpenMode::CreateFile);
    ASSERT_TRUE(db.execute_script("CREATE TABLE named (id INTEGER, name TEXT); INSERT INTO named VALUES (1, 'a');").ok());
  }
  EXPECT_EQ(*count_named(path), 1u);
  {
    auto db = *sqlite::Connection::open(path, sqlite::OpenMode::ExistingFile);
    // The column has no NOT NULL rule, so the engine accepts the row and the fault appears only on
    // reading.
    ASSERT_TRUE(db.execute_script("INSERT INTO named VALUES (2, NULL)").ok());
  }
  // Columns count from 0, so the name is index 1. The good first row doesn't save the read: it
  // fails as a whole.
  EXPECT_EQ(count_named(path).error(), "SQL error: Invalid column type Null at index: 1, name: name");
  EXPECT_EQ(count_named(path + "-missing").error(),
            "Database connection failed: Failed to open database at " + path + "-missing: unable to open database file");
}

class NetworkDatabaseTest : public ::testing::Test {
 protected:
  fs::path file(const std::string& name) const { return home.path() / name; }
  test::TempHome home;
};

TEST_F(NetworkDatabaseTest, OpeningNeverCreatesAFile) {
  // The last path is an SQLite URI whose mode would create the file if it were interpreted; it has
  // to be taken as an ordinary, missing path.
  const std::string cases[] = {
      file("missing.db").string(),
      file("no/such/folder/x.db").string(),
      file("").string(),  // a folder
      "file:" + file("uri.db").string() + "?mode=rwc",
  };
  for (const auto& path : cases) {
    SCOPED_TRACE(path);
    auto db = open_network_database(path);
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(std::string(db.error()),
              "Database connection failed: Failed to open database at " + path + ": unable to open database file");
  }
  // Looks at the folder itself, since a file could have been left behind even though an error was
  // returned.
  EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST_F(NetworkDatabaseTest, RequiredTables) {
  // The tables have nothing but an id column, so passing shows that the check goes by table names
  // and not by their columns.
  const std::string all_five =
      "CREATE TABLE networks (id); CREATE TABLE components (id); CREATE TABLE component_attributes (id);"
      "CREATE TABLE attribute_validation_rules (id); CREATE TABLE carriers (id);";
  struct Case {
    std::string name;
    std::string script;
    std::string error;  // empty when the check passes
  };
  // With several tables missing, only one is named: components is reported although carriers is
  // absent too. A view called networks does not count as the table.
  const Case cases[] = {
      {"empty file", "", "Validation error: Required table 'networks' not found in database"},
      {"components and carriers missing",
       "CREATE TABLE networks (id); CREATE TABLE component_attributes (id);"
       "CREATE TABLE attribute_validation_rules (id);",
       "Validation error: Required table 'components' not found in database"},
      {"networks only a view",
       "CREATE TABLE n (id); CREATE VIEW networks AS SELECT * FROM n; CREATE TABLE components (id);"
       "CREATE TABLE component_attributes (id); CREATE TABLE attribute_validation_rules (id);"
       "CREATE TABLE carriers (id);",
       "Validation error: Required table 'networks' not found in database"},
      {"names are case-sensitive", "CREATE TABLE Networks (id);",
       "Validation error: Required table 'networks' not found in database"},
      {"the five tables suffice", all_five, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = file("check.db");
    // The cases share one path, so tables left from the case before would make this one's script
    // fail or its check pass wrongly.
    fs::remove(path);
    {
      auto db = *sqlite::Connection::open(path.string(), sqlite::OpenMode::CreateFile);
      ASSERT_TRUE(db.execute_script(c.script).ok());
    }
    auto db = open_network_database(path.string());
    // Even the empty file opens, because SQLite treats it as a database without tables; the
    // refusal comes from the check.
    ASSERT_TRUE(db.ok());
    auto checked = check_required_tables(*db);
    EXPECT_EQ(checked.ok() ? "" : std::string(checked.error()), c.error);
  }
}

TEST_F(NetworkDatabaseTest, FileThatIsNotADatabaseFailsTheCheckWithTheEngineText) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // file is opened.
  std::ofstream(file("notes.db")) << "these are not the pages of a database, but they are long enough to look at";
  auto db = open_network_database(file("notes.db").string());
  // SQLite reads the header only when it first needs the content, so opening succeeds and the
  // first query finds the problem.
  ASSERT_TRUE(db.ok());
  auto checked = check_required_tables(*db);
  ASSERT_FALSE(checked.ok());
  // The kind matters as well as the text: a missing table is a validation error, an unreadable
  // file an engine error.
  EXPECT_TRUE(checked.error().is<DbError::Sql>());
  EXPECT_EQ(std::string(checked.error()), "SQL error: file is not a database");
}

TEST_F(NetworkDatabaseTest, CreatedFilePassesAndDeletesCascade) {
  std::string path = test::create_test_database(home.path());
  auto db = *open_network_database(path);
  ASSERT_TRUE(check_required_tables(db).ok());

  // The rows refer to each other by id 1, which works because the database is new and this is its
  // first component.
  ASSERT_TRUE(db.execute_script(
                    "INSERT INTO components (network_id, component_type, name, carrier_id) VALUES (1, 'BUS', 'b', 1);"
                    "INSERT INTO component_attributes (component_id, attribute_name, scenario_id, storage_type,"
                    "  static_value, data_type) VALUES (1, 'v_nom', 1, 'static', '110.0', 'float');"
                    "INSERT INTO component_notes (component_id, title) VALUES (1, 'note');")
                  .ok());
  // A carrier still referenced by a component cannot go.
  EXPECT_EQ(test::outcome(db, "DELETE FROM carriers WHERE id = 1"), "FOREIGN KEY constraint failed");
  // Deleting the component takes its attribute rows and notes with it, on a
  // second connection too.
  auto other = *open_network_database(path);
  // SQLite keeps foreign key enforcement per connection, so this delete cascades only if opening
  // switched it on here too.
  ASSERT_EQ(test::outcome(other, "DELETE FROM components WHERE id = 1"), "ok");
  EXPECT_EQ(test::query_int(db, "SELECT COUNT(*) FROM component_attributes"), 0);
  EXPECT_EQ(test::query_int(db, "SELECT COUNT(*) FROM component_notes"), 0);
}

}  // namespace
}  // namespace vt
