// GeoJSON layer rows of the network data store.
#include "db_utils/geojson_layers.h"

#include <cctype>

#include <span>

#include <nlohmann/json.hpp>

#include "db_utils/column_reader.h"

namespace vt::db {

Result<std::int64_t, sqlite::Error> insert_geojson_layer(sqlite::Connection& db, std::int64_t network_id,
                                                         const std::string& name, std::string_view geojson_text,
                                                         const std::string& metadata_json) {
  // The text goes in as a BLOB of its bytes, unchanged.
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(geojson_text.data()),
                                      geojson_text.size());
  TRY(db.execute("INSERT INTO network_data_store (network_id, category, name, data_format, data, metadata, "
                 "created_at, updated_at) VALUES (?1, 'geojson', ?2, 'json', ?3, ?4, datetime('now'), "
                 "datetime('now'))",
                 network_id, name, bytes, metadata_json));
  return db.last_insert_rowid();
}

namespace {

// A layer row: the description is the metadata's "description" when that is
// a string, and null otherwise (metadata that is not JSON included). A NULL
// metadata fails.
const auto kEntryRow =
    sqlite::columns<std::int64_t, std::string, std::string, std::string, std::string>("id", "name", "metadata",
                                                                                    "created_at", "updated_at")
        .then([](std::int64_t id, std::string name, std::string metadata, std::string created_at,
                 std::string updated_at) {
          GeoJsonEntry entry;
          const auto parsed = nlohmann::json::parse(metadata, nullptr, /*allow_exceptions=*/false);
          if (parsed.is_object()) {
            auto it = parsed.find("description");
            if (it != parsed.end() && it->is_string()) entry.description = it->get<std::string>();
          }
          entry.id = id;
          entry.name = std::move(name);
          entry.created_at = std::move(created_at);
          entry.updated_at = std::move(updated_at);
          return entry;
        });

}  // namespace

Result<std::vector<GeoJsonEntry>, StagedError> load_geojson_entries(sqlite::Connection& db, std::int64_t network_id) {
  return staged_query_all(db,
                          "SELECT id, name, metadata, created_at, updated_at FROM network_data_store "
                          "WHERE network_id = ?1 AND category = 'geojson' ORDER BY created_at DESC",
                          kEntryRow, network_id);
}

Result<std::string, StagedError> load_geojson_data(sqlite::Connection& db, std::int64_t entry_id) {
  // The row and the kind of its value first (neither reads the value), then
  // the bytes straight into their string.
  const std::string kind = TRY(staged_query_one(
      db, "SELECT typeof(data) AS kind FROM network_data_store WHERE id = ?1 AND category = 'geojson'",
      sqlite::column<std::string>("kind"), entry_id));
  if (kind != "blob") {
    // As a read of the value as a BLOB would say it ("Invalid column type Text ...").
    std::string storage_class = kind;
    storage_class[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(storage_class[0])));
    return fail(StagedError{QueryStage::Collect,
                            sqlite::Error{sqlite::Error::Kind::ColumnType, 0,
                                          "Invalid column type " + storage_class + " at index: 0, name: data"}});
  }
  return db.read_blob("network_data_store", "data", entry_id).map_error(at_stage(QueryStage::Collect));
}

Result<bool, sqlite::Error> delete_geojson_layer(sqlite::Connection& db, std::int64_t entry_id) {
  TRY(db.execute("DELETE FROM network_data_store WHERE id = ?1 AND category = 'geojson'", entry_id));
  return db.changes() > 0;
}

}  // namespace vt::db
