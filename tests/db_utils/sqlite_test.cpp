// The SQLite access layer: column kinds, binding, statement reuse,
// transactions, and what opening a file may and may not do.
#include "db_utils/sqlite.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "db_test_support.h"

namespace vt::sqlite {
namespace {

namespace fs = std::filesystem;

// Each test works on a new scratch.db in its own temporary folder, holding table v with a single
// row that has one value of each storage class. read selects one column of that row and hands back
// the value or the error, so the conversion tests can ask the same column for different types.
// Tests about locking open the same file a second time as another connection, while the open-mode
// test at the end works without this fixture and switches the process to a temporary folder of its
// own.
class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.emplace(*Connection::open((home.path() / "scratch.db").string(), OpenMode::CreateFile));
    // This row gets rowid 1, and later tests count on it: their first insert becomes rowid 2 and
    // their row counts start from 1.
    ASSERT_TRUE(db->execute_script("CREATE TABLE v (i INTEGER, r REAL, t TEXT, b BLOB, n);"
                                   "INSERT INTO v VALUES (42, 1.5, 'text', x'0102', NULL);")
                    .ok());
  }
  // Reads one column of the single row of v as T: "value" or the error text.
  template <class T>
  Result<T, Error> read(const std::string& column) {
    // The column text is pasted into the statement, so it may be an expression as well as a name;
    // the kinds test passes the literal 5000000000 this way. TRY hands a prepare error straight
    // back to the caller.
    auto stmt = TRY(db->prepare("SELECT " + column + " FROM v"));
    return stmt.query_one([](const Row& row) { return row.get<T>(0); });
  }

  // Members are destroyed in reverse order, so declaring home before db lets the connection end
  // before the folder object does.
  test::TempHome home;
  std::optional<Connection> db;
};

// Reading converts in one direction only: an integer may be read as a float, but the real 1.5 is
// refused as an integer or a bool, and text and blobs do not stand in for one another. 5000000000
// lies above the int32 maximum of 2147483647, so it fails as int32 yet still reads as int64, bool
// and float.
TEST_F(SqliteTest, ColumnKindsAcceptOnlyTheirStorageClass) {
  struct Case {
    std::string column;
    bool as_int, as_int32, as_bool, as_float, as_text, as_blob;
  };
  const Case cases[] = {
      // column   int64  int32  bool   float  text   blob
      {"i", true, true, true, true, false, false},
      {"r", false, false, false, true, false, false},
      {"t", false, false, false, false, true, false},
      {"b", false, false, false, false, false, true},
      {"n", false, false, false, false, false, false},
      {"5000000000", true, false, true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(read<std::int64_t>(c.column).ok(), c.as_int);
    EXPECT_EQ(read<std::int32_t>(c.column).ok(), c.as_int32);
    EXPECT_EQ(read<bool>(c.column).ok(), c.as_bool);
    EXPECT_EQ(read<double>(c.column).ok(), c.as_float);
    EXPECT_EQ(read<std::string>(c.column).ok(), c.as_text);
    EXPECT_EQ(read<Blob>(c.column).ok(), c.as_blob);
    EXPECT_EQ(read<BlobView>(c.column).ok(), c.as_blob);
    // The optional forms accept the same classes and NULL besides.
    bool is_null = c.column == "n";
    EXPECT_EQ(read<std::optional<std::int64_t>>(c.column).ok(), c.as_int || is_null);
    EXPECT_EQ(read<std::optional<std::string>>(c.column).ok(), c.as_text || is_null);
  }
}

TEST_F(SqliteTest, ColumnReadsGiveValuesAndNameTheFailure) {
  EXPECT_EQ(*read<std::int64_t>("i"), 42);
  EXPECT_EQ(*read<double>("i"), 42.0);
  EXPECT_TRUE(*read<bool>("i"));
  EXPECT_EQ(*read<std::string>("t"), "text");
  EXPECT_EQ(*read<Blob>("b"), (Blob{1, 2}));
  // The statement is kept in a local here because the view is used after the read. In read the
  // statement is gone once the function returns, which is enough for checking ok() but not for
  // looking at the bytes.
  auto blob = *db->prepare("SELECT b FROM v");
  ASSERT_TRUE(*blob.step());
  const BlobView view = *blob.row().get<BlobView>(0);
  EXPECT_EQ(Blob(view.begin(), view.end()), (Blob{1, 2}));
  EXPECT_EQ(*read<std::optional<std::string>>("n"), std::nullopt);
  // A wrong storage class is reported with both index and column name; the range error below gives
  // the value and the index.
  EXPECT_EQ(read<std::string>("n").error().message, "Invalid column type Null at index: 0, name: n");
  EXPECT_EQ(read<std::int64_t>("t").error().kind, Error::Kind::ColumnType);
  EXPECT_EQ(read<std::int32_t>("5000000000").error().message, "Integer 5000000000 out of range at index 0");
}

TEST_F(SqliteTest, BindingRoundTripsEveryKind) {
  // Parameters count from 1 and result columns from 0, so the value bound to ?1 comes back from
  // get(0).
  auto stmt = *db->prepare("SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8");
  const std::optional<std::string> none;
  // An empty optional binds as NULL just as null does, a filled one binds as its content, and true
  // is stored as the integer 1.
  ASSERT_TRUE(stmt.bind_all(std::int64_t{-7}, 2.25, std::string("é\"x"), Blob{}, null, none,
                            std::optional<double>(3.0), true)
                  .ok());
  // The star unwraps the result of the step, and the bool inside says whether there is a row;
  // row() is taken only after that.
  ASSERT_TRUE(*stmt.step());
  Row row = stmt.row();
  EXPECT_EQ(*row.get<std::int64_t>(0), -7);
  EXPECT_EQ(*row.get<double>(1), 2.25);
  EXPECT_EQ(*row.get<std::string>(2), "é\"x");
  EXPECT_EQ(*row.get<Blob>(3), Blob{});  // an empty blob stays a blob
  EXPECT_TRUE(row.get<BlobView>(3)->empty());
  EXPECT_EQ(*row.get<std::optional<std::int64_t>>(4), std::nullopt);
  EXPECT_EQ(*row.get<std::optional<std::string>>(5), std::nullopt);
  EXPECT_EQ(*row.get<double>(6), 3.0);
  EXPECT_EQ(*row.get<std::int64_t>(7), 1);
}

TEST_F(SqliteTest, TextThatIsNotUtf8IsNeverBound) {
  // Malformed, overlong, a surrogate, past U+10FFFF, cut short.
  const std::pair<std::string, std::size_t> refused[] = {
      {"Bus\xFF\xC0\x80", 3}, {"\xC0\x80", 0}, {"a\xED\xA0\x80", 1}, {"\xF4\x90\x80\x80", 0}, {"ab\xE2\x82", 2},
  };
  auto insert = *db->prepare("INSERT INTO v (t) VALUES (?1)");
  // The offset names the first byte of the bad sequence, not the place where decoding gave up: in
  // "ab\xE2\x82" the text ends at 4, but the lead byte E2 at offset 2 is reported.
  for (const auto& [text, offset] : refused) {
    auto bound = insert.execute(text);
    ASSERT_FALSE(bound.ok()) << text;
    EXPECT_EQ(bound.error().kind, Error::Kind::BadText);
    EXPECT_EQ(bound.error().message, "Text is not valid UTF-8 (invalid byte at offset " + std::to_string(offset) + ")");
  }
  // Binding fails before the insert runs, so only the row from SetUp is there. The same statement
  // must still work after five refusals, and the good text then takes rowid 2.
  EXPECT_EQ(test::query_int(*db, "SELECT COUNT(*) FROM v"), 1);
  ASSERT_TRUE(insert.execute(std::string("Nord – Süd 🔌")).ok());
  EXPECT_EQ(test::query_text(*db, "SELECT t FROM v WHERE rowid = 2"), "Nord – Süd 🔌");
}

TEST_F(SqliteTest, StatementIsReusedAndReportsRowIdsAndChanges) {
  auto insert = *db->prepare("INSERT INTO v (i, t) VALUES (?1, ?2)");
  for (std::int64_t k = 0; k < 3; ++k) ASSERT_TRUE(insert.execute(k, "row " + std::to_string(k)).ok());
  // SetUp used rowid 1, so the three inserts take 2, 3 and 4.
  EXPECT_EQ(db->last_insert_rowid(), 4);
  // The i values are 42, 0, 1 and 2, so only 0 and 1 are below 2 and two rows change.
  ASSERT_TRUE(db->execute("UPDATE v SET t = ?1 WHERE i < ?2", "low", std::int64_t{2}).ok());
  EXPECT_EQ(db->changes(), 2);

  auto select = *db->prepare("SELECT t FROM v WHERE i = ?1");
  ASSERT_TRUE(select.bind_all(std::int64_t{2}).ok());
  auto texts = select.query_all([](const Row& row) { return row.get<std::string>(0); });
  EXPECT_EQ(*texts, std::vector<std::string>{"row 2"});
  // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
  // has to come before the next bind_all.
  select.reset();
  ASSERT_TRUE(select.bind_all(std::int64_t{99}).ok());
  // For query_one a missing row is an error of its own kind, which is_no_rows tells apart from
  // other failures.
  auto none = select.query_one([](const Row& row) { return row.get<std::string>(0); });
  EXPECT_TRUE(none.error().is_no_rows());
}

TEST_F(SqliteTest, ListReadsFailWholeOnOneBadRow) {
  ASSERT_TRUE(db->execute_script("INSERT INTO v (t) VALUES (NULL)").ok());
  // Ordering by rowid puts the readable 'text' first and the NULL second, so the read fails after
  // one good row and must drop that row instead of returning a short list.
  auto stmt = *db->prepare("SELECT t FROM v ORDER BY rowid");
  auto texts = stmt.query_all([](const Row& row) { return row.get<std::string>(0); });
  ASSERT_FALSE(texts.ok());
  EXPECT_EQ(texts.error().kind, Error::Kind::ColumnType);
}

TEST_F(SqliteTest, EngineErrorsCarryTheEngineText) {
  EXPECT_EQ(db->prepare("SELECT nope FROM v").error().message, "no such column: nope");
  EXPECT_EQ(test::outcome(*db, "CREATE TABLE v (x)"), "table v already exists");
  // The first statement of the script succeeds, so this shows that an error in a later one is
  // reported too.
  EXPECT_EQ(db->execute_script("SELECT 1; SELECT nope FROM v;").error().message, "no such column: nope");
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
  {
    // No commit follows, so the end of this block rolls the insert back and the count below is
    // still 1.
    auto tx = *Transaction::begin(*db);
    ASSERT_TRUE(db->execute_script("INSERT INTO v (i) VALUES (1)").ok());
    EXPECT_TRUE(db->in_transaction());
  }
  EXPECT_FALSE(db->in_transaction());
  EXPECT_EQ(test::query_int(*db, "SELECT COUNT(*) FROM v"), 1);
  {
    auto tx = *Transaction::begin(*db);
    ASSERT_TRUE(db->execute_script("INSERT INTO v (i) VALUES (1)").ok());
    // Work that joins an open transaction starts none of its own.
    auto inner = *Transaction::begin_unless_active(*db);
    EXPECT_FALSE(inner.has_value());
    ASSERT_TRUE(tx.commit().ok());
  }
  EXPECT_EQ(test::query_int(*db, "SELECT COUNT(*) FROM v"), 2);
  // With nothing open any more, the same call now starts a transaction of its own, which ends with
  // the test body, before the fixture's connection goes.
  auto own = *Transaction::begin_unless_active(*db);
  EXPECT_TRUE(own.has_value());
}

TEST_F(SqliteTest, ReadTransactionHoldsTheFileUntilItsScopeEnds) {
  auto other = *Connection::open((home.path() / "scratch.db").string(), OpenMode::ExistingFile);
  ASSERT_TRUE(other.execute_script("PRAGMA busy_timeout = 50").ok());  // keep the test quick
  {
    auto reads = *Transaction::begin_read_unless_active(*db);
    ASSERT_TRUE(reads.has_value());
    EXPECT_EQ(test::query_int(*db, "SELECT COUNT(*) FROM v"), 1);
    EXPECT_FALSE(Transaction::begin_read_unless_active(*db)->has_value()) << "no nesting";
    // The other connection gives up after its 50 ms; the same insert succeeds below once the block
    // has ended the read transaction.
    EXPECT_EQ(test::outcome(other, "INSERT INTO v (i) VALUES (2)"), "database is locked")
        << "a writer waits for the reads to end";
  }
  EXPECT_FALSE(db->in_transaction());
  EXPECT_EQ(test::outcome(other, "INSERT INTO v (i) VALUES (2)"), "ok");
}

TEST_F(SqliteTest, ConnectionSettings) {
  // SQLite keeps these settings per connection and not in the file, so each open has to apply
  // them. The busy timeout is in milliseconds.
  EXPECT_EQ(test::query_int(*db, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(test::query_int(*db, "PRAGMA recursive_triggers"), 0);
  EXPECT_EQ(test::query_int(*db, "PRAGMA busy_timeout"), 5000);
}

TEST_F(SqliteTest, BusyWaitEndsWithTheEngineBusyError) {
  auto other = *Connection::open((home.path() / "scratch.db").string(), OpenMode::ExistingFile);
  // The short timeout belongs on db, the connection that has to wait, not on the one that holds
  // the lock.
  ASSERT_TRUE(db->execute_script("PRAGMA busy_timeout = 50").ok());  // keep the test quick
  auto held = *Transaction::begin(other);
  // begin itself fails here, before any write is tried, so it must claim the write lock at once. A
  // deferred BEGIN would succeed and move the error to the first write.
  auto blocked = Transaction::begin(*db);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().message, "database is locked");
}

TEST(SqliteOpen, PathsArePlainFileNamesAndOnlyCreateModeCreates) {
  test::TempHome home;
  const fs::path original = fs::current_path();
  // Relative paths in the cases now resolve inside the temporary folder. The working directory
  // belongs to the whole process, hence the saved path and its return at the end.
  fs::current_path(home.path());
  struct Case {
    std::string path;
    OpenMode mode;
    bool opens;
    std::string file_afterwards;  // relative to the folder; empty for none
  };
  // Names that SQLite can treat specially must act as plain file names: ":memory:" and the file:
  // form with mode=memory each leave a real file of exactly that name. The empty path, which
  // SQLite itself would open as a temporary database, is refused.
  const Case cases[] = {
      {"missing.db", OpenMode::ExistingFile, false, ""},
      {"no/such/folder/x.db", OpenMode::CreateFile, false, ""},
      {"file:uri.db?mode=memory", OpenMode::CreateFile, true, "file:uri.db?mode=memory"},
      {":memory:", OpenMode::CreateFile, true, ":memory:"},
      {"file:missing.db", OpenMode::ExistingFile, false, ""},
      {"", OpenMode::CreateFile, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    {
      // The connection lives only in this block, so it is closed before the folder is listed and
      // the file removed.
      auto db = Connection::open(c.path, c.mode);
      EXPECT_EQ(db.ok(), c.opens);
      if (!db.ok()) EXPECT_EQ(db.error().message, "unable to open database file");
      if (db.ok()) ASSERT_TRUE(db->execute_script("CREATE TABLE t (x)").ok());
    }
    std::vector<std::string> files;
    // Folders would be listed too, so an empty list also shows that no parent folder was created
    // for no/such/folder/x.db.
    for (const auto& entry : fs::directory_iterator(home.path())) files.push_back(entry.path().filename().string());
    if (c.file_afterwards.empty()) {
      EXPECT_TRUE(files.empty());
    } else {
      EXPECT_EQ(files, std::vector<std::string>{c.file_afterwards});
    }
    // The next case expects an empty folder or just its own file, so whatever this one left has to
    // go.
    for (const auto& f : files) fs::remove(home.path() / f);
  }
  fs::current_path(original);
}

}  // namespace
}  // namespace vt::sqlite
