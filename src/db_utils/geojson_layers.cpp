// GeoJSON layer rows of the network data store.
#include "db_utils/geojson_layers.h"

#include <span>

#include <nlohmann/json.hpp>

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

Result<GeoJsonEntry, sqlite::Error> geojson_entry_row_mapper(const sqlite::Row& row) {
  GeoJsonEntry entry;
  const std::string metadata = TRY(row.get<std::string>(2));
  const auto parsed = nlohmann::json::parse(metadata, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_object()) {
    auto it = parsed.find("description");
    if (it != parsed.end() && it->is_string()) entry.description = it->get<std::string>();
  }
  entry.id = TRY(row.get<std::int64_t>(0));
  entry.name = TRY(row.get<std::string>(1));
  entry.created_at = TRY(row.get<std::string>(3));
  entry.updated_at = TRY(row.get<std::string>(4));
  return entry;
}

Result<std::vector<GeoJsonEntry>, StagedError> load_geojson_entries(sqlite::Connection& db, std::int64_t network_id) {
  return staged_query_all(db,
                          "SELECT id, name, metadata, created_at, updated_at FROM network_data_store "
                          "WHERE network_id = ?1 AND category = 'geojson' ORDER BY created_at DESC",
                          geojson_entry_row_mapper, network_id);
}

Result<sqlite::Blob, StagedError> load_geojson_data(sqlite::Connection& db, std::int64_t entry_id) {
  return staged_query_one(db, "SELECT data FROM network_data_store WHERE id = ?1 AND category = 'geojson'",
                          [](const sqlite::Row& row) { return row.get<sqlite::Blob>(0); }, entry_id);
}

Result<bool, sqlite::Error> delete_geojson_layer(sqlite::Connection& db, std::int64_t entry_id) {
  TRY(db.execute("DELETE FROM network_data_store WHERE id = ?1 AND category = 'geojson'", entry_id));
  return db.changes() > 0;
}

}  // namespace vt::db
