// Staged creation of a network database file.
#include "db_utils/staged_network_database.h"

#include <fmt/format.h>

#include "db_utils/column_reader.h"
#include "db_utils/create_network_database.h"
#include "db_utils/network_database.h"

namespace vt::db {

namespace {

std::string sql_text(const sqlite::Error& e) { return e.message; }

// Drops the attribute table's triggers and its indexes other than the one
// its UNIQUE constraint keeps (an upsert needs that one); answers their
// CREATE statements.
Result<std::vector<std::string>> set_aside_attribute_checks(const std::filesystem::path& file) {
  auto db = TRY(open_network_database(file.string()).map_error(display_db_error));
  auto list = TRY(db.prepare("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = 'component_attributes' "
                             "AND type IN ('trigger', 'index') AND sql IS NOT NULL ORDER BY rowid")
                      .map_error(sql_text));
  const auto entries =
      TRY(list.query_all(sqlite::columns<std::string, std::string, std::string>("type", "name", "sql")).map_error(sql_text));
  auto tx = TRY(sqlite::Transaction::begin(db).map_error(sql_text));
  std::vector<std::string> statements;
  for (const auto& [type, name, sql] : entries) {
    // Names come from the schema itself; quoted all the same.
    TRY(db.execute_script(fmt::format("DROP {} \"{}\"", type == "index" ? "INDEX" : "TRIGGER", name)).map_error(sql_text));
    statements.push_back(sql);
  }
  TRY(tx.commit().map_error(sql_text));
  return statements;
}

}  // namespace

Result<StagedNetworkDatabase> StagedNetworkDatabase::create(const std::filesystem::path& target,
                                                            const NetworkConfig& config, Fill fill) {
  platform::CreatedFolders folders = TRY(platform::CreatedFolders::create(target.parent_path()));
  // Ends in ".db", so that the creation takes the staged name as it is.
  platform::StagedFile staged = TRY(platform::StagedFile::create_beside(target, ".db"));
  TRY(create_network_database(staged.path().string(), config));
  StagedNetworkDatabase out(std::move(folders), std::move(staged));
  if (fill == Fill::Bulk) out.set_aside_ = TRY(set_aside_attribute_checks(out.path()));
  return out;
}

Result<void> StagedNetworkDatabase::finish() {
  if (!set_aside_.empty()) {
    auto db = TRY(open_network_database(path().string()).map_error(display_db_error));
    auto tx = TRY(sqlite::Transaction::begin(db).map_error(sql_text));
    for (const std::string& sql : set_aside_) TRY(db.execute_script(sql).map_error(sql_text));
    TRY(tx.commit().map_error(sql_text));
    set_aside_.clear();
  }
  TRY(staged_.replace_target());
  folders_.keep();
  return {};
}

}  // namespace vt::db
