// GeoJSON map layers of a network: rows of `network_data_store` in the
// category "geojson", holding a GeoJSON file's text as bytes and a metadata
// object whose "description" the layer list shows. Rows of other categories
// are never read or deleted here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db_utils/query_stage.h"
#include "db_utils/sqlite.h"
#include "foundation/records/component_records.h"

namespace vt::db {

// Stores a layer (data format "json", created and updated now); answers its id.
Result<std::int64_t, sqlite::Error> insert_geojson_layer(sqlite::Connection& db, std::int64_t network_id,
                                                         const std::string& name, std::string_view geojson_text,
                                                         const std::string& metadata_json);

// The network's layers, newest first, without their data. An entry's
// description is its metadata's "description" when that is a string, and null
// otherwise (metadata that is not JSON included); a NULL metadata fails.
Result<std::vector<GeoJsonEntry>, StagedError> load_geojson_entries(sqlite::Connection& db, std::int64_t network_id);

// The stored bytes of one layer, unchanged, in a string (a layer may be
// hundreds of MiB: it is copied once, from the engine's buffer); a missing
// row (NoRows) or a value that is not a BLOB fails at the Collect stage.
Result<std::string, StagedError> load_geojson_data(sqlite::Connection& db, std::int64_t entry_id);

// Deletes one layer; answers whether a row went.
Result<bool, sqlite::Error> delete_geojson_layer(sqlite::Connection& db, std::int64_t entry_id);

}  // namespace vt::db
