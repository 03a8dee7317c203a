// Staged creation of a network database file.
#include "db_utils/staged_network_database.h"

#include <fmt/format.h>


#include "db_utils/column_reader.h"
#include "db_utils/create_network_database.h"
#include "db_utils/network_database.h"

namespace vt::db {

namespace {

// Drops the triggers of the tables a bulk fill fills (components, their
// attributes and the time periods) and the secondary indexes of the last
// two. The indexes of UNIQUE constraints stay (they keep names unique, and an
// upsert needs them); so do the constraints. So do the components' indexes:
// some hold names, and an index made at the end sorts its keys in memory, all
// of them at once, however long the names; a network has far fewer
// components than values, so keeping them up costs little. So do the indexes
// on a column stored after a blob (an attribute row's data type and input
// flag follow its series): made at the end, they would read every series
// through to its end to find the column, where kept up they take it from the
// row being written. Answers the CREATE statements.
Result<std::vector<std::string>, sqlite::Error> set_aside_checks(sqlite::Connection& db) {
  std::vector<std::pair<std::string, std::string>> set_aside;  // the DROP, the CREATE
  {
    auto list = TRY(db.prepare(
        "SELECT type, name, sql FROM sqlite_master AS m WHERE tbl_name IN ('components', 'component_attributes', "
        "'network_time_periods') AND sql IS NOT NULL AND (type = 'trigger' OR (type = 'index' AND tbl_name <> "
        "'components' AND NOT EXISTS (SELECT 1 FROM pragma_index_info(m.name) AS i, pragma_table_info(m.tbl_name) AS "
        "t WHERE t.type = 'BLOB' AND i.cid > t.cid))) ORDER BY rowid"));
    for (const auto& [type, name, sql] :
         TRY(list.query_all(sqlite::columns<std::string, std::string, std::string>("type", "name", "sql"))))
      // Names come from the schema itself; quoted all the same.
      set_aside.emplace_back(fmt::format("DROP {} \"{}\"", type == "index" ? "INDEX" : "TRIGGER", name), sql);
  }
  std::vector<std::string> statements;
  for (const auto& [drop, create] : set_aside) {
    TRY(db.execute_script(drop));
    statements.push_back(create);
  }
  return statements;
}

}  // namespace

Result<StagedNetworkDatabase> StagedNetworkDatabase::stage_beside(const std::filesystem::path& target) {
  platform::CreatedFolders folders = TRY(platform::CreatedFolders::create(target.parent_path()));
  // Ends in ".db", so that a creation takes the staged name as it is.
  platform::StagedFile staged = TRY(platform::StagedFile::create_beside(target, ".db"));
  return StagedNetworkDatabase(std::move(folders), std::move(staged));
}

Result<StagedNetworkDatabase> StagedNetworkDatabase::create_schema_only(const std::filesystem::path& target,
                                                                        Fill fill) {
  StagedNetworkDatabase out = TRY(stage_beside(target));
  auto db = TRY(sqlite::Connection::open(out.path().string(), sqlite::OpenMode::CreateFile).map_error(sqlite::error_message));
  // As a creation does: the statement journals of one long transaction in memory.
  TRY(db.execute_script("PRAGMA temp_store = MEMORY").map_error(sqlite::error_message));
  // A file filled in bulk is mostly series, each a blob of tens of kilobytes
  // or more: in pages of 32 KiB, a blob takes an eighth of the pages (and of
  // the writes) it takes in the usual 4 KiB, and a file made whole costs an
  // edit of one value little (about half a millisecond more).
  if (fill == Fill::Bulk) TRY(db.execute_script("PRAGMA page_size = 32768").map_error(sqlite::error_message));
  auto tx = TRY(sqlite::Transaction::begin(db).map_error(sqlite::error_message));
  TRY(create_network_schema(db));
  if (fill == Fill::Bulk) out.set_aside_ = TRY(set_aside_checks(db).map_error(sqlite::error_message));
  TRY(tx.commit().map_error(sqlite::error_message));
  return out;
}

Result<StagedNetworkDatabase> StagedNetworkDatabase::create(const std::filesystem::path& target,
                                                            const NetworkConfig& config, Fill fill) {
  StagedNetworkDatabase out = TRY(stage_beside(target));
  TRY(create_network_database(out.path().string(), config));
  if (fill == Fill::Bulk) {
    auto db = TRY(open_network_database(out.path().string()).map_error(display_db_error));
    auto tx = TRY(sqlite::Transaction::begin(db).map_error(sqlite::error_message));
    out.set_aside_ = TRY(set_aside_checks(db).map_error(sqlite::error_message));
    TRY(tx.commit().map_error(sqlite::error_message));
  }
  return out;
}

Result<void, sqlite::Error> StagedNetworkDatabase::restore_set_aside(sqlite::Connection& db) {
  for (const std::string& sql : set_aside_) TRY(db.execute_script(sql));
  set_aside_.clear();
  return {};
}

Result<void> StagedNetworkDatabase::finish() {
  if (!set_aside_.empty()) {
    auto db = TRY(open_network_database(path().string()).map_error(display_db_error));
    auto tx = TRY(sqlite::Transaction::begin(db).map_error(sqlite::error_message));
    TRY(restore_set_aside(db).map_error(sqlite::error_message));
    TRY(tx.commit().map_error(sqlite::error_message));
  }
  TRY(staged_.replace_target());
  folders_.keep();
  return {};
}

}  // namespace vt::db
