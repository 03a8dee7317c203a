// GeoJSON map layers of a network: importing a GeoJSON file as a layer,
// listing the layers, reading one layer's text and deleting a layer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/command/dispatcher.h"
#include "foundation/records/component_records.h"

namespace vt::api_commands {

// The largest GeoJSON file accepted as a layer.
inline constexpr std::uint64_t kMaxGeoJsonFileBytes = 256ull << 20;

// Reads the file (a regular file of at most kMaxGeoJsonFileBytes, in UTF-8),
// checks that it holds one JSON value and stores its text unchanged as a layer
// of the network; answers the layer's id.
Result<std::int64_t> import_geojson_file(std::string db_path, std::int64_t network_id, std::string geojson_path,
                                         std::string name, std::optional<std::string> description);
// The network's layers, newest first.
Result<std::vector<GeoJsonEntry>> list_geojson_entries(std::string db_path, std::int64_t network_id);
// The layer's stored text.
Result<std::string> get_geojson_data(std::string db_path, std::int64_t entry_id);
Result<void> delete_geojson_entry(std::string db_path, std::int64_t entry_id);

// A time in UTC as RFC 3339 with the offset "+00:00" and a fraction of 3, 6
// or 9 digits only when the sub-second part is not zero.
std::string format_rfc3339_utc(std::chrono::system_clock::time_point time);

void register_geojson_commands(CommandTable& table);

}  // namespace vt::api_commands
