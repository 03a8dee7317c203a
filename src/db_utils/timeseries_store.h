// Timeseries attribute values: a list of points stored whole as one Parquet
// file (columns period_index INT32 and value DOUBLE, Snappy-compressed) in
// component_attributes.timeseries_data; an empty timeseries is a zero-length
// blob. Only period index and value are stored, so points read back carry
// timestamp 0.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/sqlite.h"
#include "foundation/records/network_records.h"

namespace vt::db {

// Checks the component and the attribute's rule (it must allow timeseries),
// encodes the points, then replaces the stored value of the scenario (the
// master when none) in one transaction. Nothing changes on any failure.
Result<void, DbError> store_timeseries_attribute(sqlite::Connection& db, std::int64_t component_id,
                                                 std::string_view attribute_name,
                                                 const std::vector<TimeseriesPoint>& points,
                                                 std::optional<std::int64_t> scenario_id);

// The stored points of a timeseries in the scenario, in stored order; a
// scenario without its own timeseries row reads the master's for an input
// attribute (or one without a readable rule).
Result<std::vector<TimeseriesPoint>, DbError> load_timeseries_attribute(sqlite::Connection& db,
                                                                        std::int64_t component_id,
                                                                        std::string_view attribute_name,
                                                                        std::optional<std::int64_t> scenario_id);

// The number of points in a stored blob (0 for a zero-length blob).
Result<std::int64_t, DbError> count_timeseries_rows(std::span<const std::uint8_t> blob);

// The blob of a list of points (refused beyond the points a blob may hold),
// and the points of a blob.
Result<sqlite::Blob, DbError> encode_timeseries(const std::vector<TimeseriesPoint>& points);
Result<std::vector<TimeseriesPoint>, DbError> decode_timeseries(std::span<const std::uint8_t> blob);
// The values of a blob straight into a column by period index (see
// parquet::decode_timeseries_blob_into).
Result<void, DbError> decode_timeseries_into(std::span<const std::uint8_t> blob, std::span<double> column);

}  // namespace vt::db
