// Mappers that read a row by column name: what a changed SELECT does to them
// (an added or moved column changes nothing; a missing or doubled one fails at
// once, naming itself and the query), and the forms they come in.
#include "db_utils/column_reader.h"

#include <gtest/gtest.h>

#include "db_test_support.h"
#include "db_utils/query_stage.h"

namespace vt::sqlite {
namespace {

struct Station {
  std::int64_t id = 0;
  std::string name;
  std::optional<double> height;
};
VT_RECORD(Station, id, name, height)

class ColumnReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.emplace(*Connection::open((home.path() / "scratch.db").string(), OpenMode::CreateFile));
    ASSERT_TRUE(db->execute_script("CREATE TABLE stations (id INTEGER, name TEXT, height REAL, code TEXT);"
                                   "INSERT INTO stations VALUES (1, 'Alpha', 2.5, 'A'), (2, 'Beta', NULL, 'B');"
                                   "CREATE TABLE empty (id INTEGER);")
                    .ok());
  }
  template <class Mapper>
  auto all(const std::string& sql, Mapper mapper) {
    auto stmt = db->prepare(sql);
    EXPECT_TRUE(stmt.ok()) << sql;
    return stmt->query_all(mapper);
  }

  test::TempHome home;
  std::optional<Connection> db;
};

TEST_F(ColumnReaderTest, AnAddedOrMovedColumnChangesNoRead) {
  const char* selects[] = {
      "SELECT id, name, height FROM stations ORDER BY id",
      "SELECT height, id, name FROM stations ORDER BY id",
      "SELECT code, id, code AS other, name, height FROM stations ORDER BY id",
      "SELECT * FROM stations ORDER BY id",
  };
  for (const char* sql : selects) {
    SCOPED_TRACE(sql);
    auto rows = all(sql, record<Station>());
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].id, 1);
    EXPECT_EQ((*rows)[0].name, "Alpha");
    EXPECT_EQ((*rows)[0].height, 2.5);
    EXPECT_EQ((*rows)[1].name, "Beta");
    EXPECT_EQ((*rows)[1].height, std::nullopt);
  }
  // A field read from a column of another name; renaming a field the record
  // does not have is refused.
  auto renamed = all("SELECT height AS elevation, name, id FROM stations ORDER BY id",
                     record<Station>().renamed("height", "elevation"));
  ASSERT_TRUE(renamed.ok()) << renamed.error().message;
  EXPECT_EQ((*renamed)[0].height, 2.5);
  auto unknown = all("SELECT * FROM stations", record<Station>().renamed("altitude", "height"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message, "No value \"altitude\" to rename");

  // Named values read the same way, whatever else the SELECT has.
  auto pairs = all("SELECT height, code, name, id FROM stations ORDER BY id",
                   columns<std::int64_t, std::string>("id", "code"));
  ASSERT_TRUE(pairs.ok());
  EXPECT_EQ((*pairs)[1], std::make_tuple(std::int64_t{2}, std::string("B")));
}

TEST_F(ColumnReaderTest, AMissingOrDoubledColumnFailsBeforeAnyRowNamingItAndTheQuery) {
  struct Case {
    std::string sql;
    std::string message;
  };
  const Case cases[] = {
      {"SELECT id, name FROM stations", "No column \"height\" in query: SELECT id, name FROM stations"},
      // A query without rows checks its columns all the same.
      {"SELECT id, id AS name FROM empty", "No column \"height\" in query: SELECT id, id AS name FROM empty"},
      {"SELECT s.id, s.name, s.height, t.id FROM stations s JOIN stations t ON t.id = s.id",
       "Column \"id\" appears twice in query: SELECT s.id, s.name, s.height, t.id FROM stations s JOIN stations t "
       "ON t.id = s.id"},
      // An expression is named by its text unless it has an AS name.
      {"SELECT id, name, height + 0 FROM stations",
       "No column \"height\" in query: SELECT id, name, height + 0 FROM stations"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto stmt = *db->prepare(c.sql);
    auto one = stmt.query_optional(record<Station>());
    ASSERT_FALSE(one.ok());
    EXPECT_EQ(one.error().kind, Error::Kind::NoColumn);
    EXPECT_EQ(one.error().message, c.message);
  }
  // Through the staged helpers the failure is the Collect stage's.
  auto staged = db::staged_query_all(*db, "SELECT name FROM stations", column<std::int64_t>("id"));
  ASSERT_FALSE(staged.ok());
  EXPECT_EQ(staged.error().stage, db::QueryStage::Collect);
  EXPECT_EQ(staged.error().error.message, "No column \"id\" in query: SELECT name FROM stations");
}

TEST_F(ColumnReaderTest, ValuesPassThroughAFunctionAndFailuresKeepTheirText) {
  // A function answering a Result may refuse a row; its error is the query's.
  auto checked = columns<std::string, std::optional<double>>("name", "height")
                     .then([](std::string name, std::optional<double> height) -> Result<std::string, std::string> {
                       if (!height) return fail("no height for " + name);
                       return name;
                     });
  auto refused = all("SELECT name, height FROM stations ORDER BY id", checked);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "no height for Beta");

  // A record handed on: then() sees the record.
  auto names = all("SELECT * FROM stations ORDER BY id DESC",
                   record<Station>().then([](Station s) { return s.name + "!"; }));
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, (std::vector<std::string>{"Beta!", "Alpha!"}));

  // A value of the wrong kind fails with the column read's own text.
  auto wrong = all("SELECT id, name, height FROM stations ORDER BY id", column<double>("name"));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().message, "Invalid column type Text at index: 1, name: name");
  auto null_height = all("SELECT height FROM stations ORDER BY id", column<double>("height"));
  ASSERT_FALSE(null_height.ok());
  EXPECT_EQ(null_height.error().kind, Error::Kind::ColumnType);
}

TEST_F(ColumnReaderTest, CodeThatStepsItselfBindsOnce) {
  auto stmt = *db->prepare("SELECT code, name FROM stations ORDER BY id");
  auto read = columns<std::string, std::string>("name", "code").bind(stmt);
  ASSERT_TRUE(read.ok());
  std::vector<std::string> seen;
  while (*stmt.step()) {
    auto [name, code] = *(*read)(stmt.row());
    seen.push_back(name + "/" + code);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Alpha/A", "Beta/B"}));
  EXPECT_FALSE(columns<std::string>("nope").bind(stmt).ok());
}

}  // namespace
}  // namespace vt::sqlite
