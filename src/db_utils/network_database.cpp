// Opening and checking network database files.
#include "db_utils/network_database.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace vt::db {

Result<sqlite::Connection, DbError> open_network_database(const std::string& path) {
  auto db = sqlite::Connection::open(path, sqlite::OpenMode::ExistingFile);
  if (!db) return fail(DbError::connection_failed(fmt::format("Failed to open database at {}: {}", path, db.error().message)));
  // A write of many rows in one transaction (an import, a solve's results)
  // keeps a statement journal per statement; in memory rather than in a
  // temporary file, those cost no disk writes. The setting lives as long as
  // this connection.
  if (auto memory = db->execute_script("PRAGMA temp_store = MEMORY"); !memory)
    return fail(DbError::connection_failed(fmt::format("Failed to open database at {}: {}", path, memory.error().message)));
  return std::move(*db);
}

Result<void, DbError> check_required_tables(sqlite::Connection& db) {
  static constexpr std::array<std::string_view, 5> kRequired = {
      "networks", "components", "component_attributes", "attribute_validation_rules", "carriers"};
  for (std::string_view table : kRequired) {
    // The names are fixed here; none comes from outside.
    auto stmt = TRY(db.prepare(fmt::format("SELECT name FROM sqlite_master WHERE type='table' AND name='{}'", table)));
    if (!TRY(stmt.step())) {
      return fail(DbError::validation(fmt::format("Required table '{}' not found in database", table)));
    }
  }
  return {};
}

}  // namespace vt::db
