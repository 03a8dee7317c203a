// Timeseries blobs: a timeseries attribute value stored whole as one Parquet
// file in a BLOB. This is the codec the data layer uses to store and load
// timeseries; it touches no database.
//
//   encode_timeseries_blob(points)  -> the blob (empty for no points)
//   decode_timeseries_blob(blob)    -> the points, or an error text
//   decode_timeseries_blob_into(blob, column) -> the values by period
//   count_timeseries_blob_rows(blob)-> the number of points, or an error text
//
// Every error text begins with one of these prefixes:
//   "Failed to create Parquet reader: "  not a readable Parquet file: too
//       short, no magic bytes, encrypted, corrupt footer or schema, an
//       unreadable "ARROW:schema" entry;
//   "Failed to build reader: "  the row groups do not fit the file or the
//       schema (column chunks outside the file or in another file, a wrong
//       chunk count or type), or more rows than kMaxTimeseriesPoints;
//   "Failed to read batch: "  a page cannot be decoded: corrupt header or
//       data, unsupported codec or encoding, value counts that disagree, a
//       null period_index, fewer than two columns;
// or is exactly "Invalid period_index column type" (the first column does
// not read as a signed 32-bit integer column) or "Invalid value column type"
// (the second does not read as a 64-bit float column).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/records/network_records.h"
#include "foundation/result.h"

namespace vt::parquet {

// The most points a timeseries blob may hold. A timeseries has one point per
// period of its network's time axis, and no time axis is longer than this
// (creating one refuses it): two centuries of hourly periods fit, or almost
// four years of one-minute ones. Reading checks the count a file declares
// before anything is sized by it, so a small blob that claims millions of
// rows is refused instead of filling memory; at the limit a blob decodes to
// 48 MB of points.
inline constexpr std::int64_t kMaxTimeseriesPoints = 2'000'000;

// The blob for a timeseries: empty for no points, else one Parquet file with
// one row per point in the given order (timestamps are not stored). Never
// fails; callers keep to kMaxTimeseriesPoints, or the blob will not read.
std::vector<std::uint8_t> encode_timeseries_blob(std::span<const TimeseriesPoint> points);

// The points of a blob, in stored order, each with timestamp 0. An empty blob
// and a file of zero rows both give no points. Columns are taken by position;
// columns after the second are ignored; a null value reads as NaN.
Result<std::vector<TimeseriesPoint>> decode_timeseries_blob(std::span<const std::uint8_t> blob);

// The values of a blob decoded straight into a column indexed by period: a
// point's value goes to column[period_index], a later point of the same
// period replacing an earlier one; a point whose period lies outside the
// column is skipped. Cells no point names keep what they held. The errors are
// decode_timeseries_blob's.
Result<void> decode_timeseries_blob_into(std::span<const std::uint8_t> blob, std::span<double> column);

// The number of points of a blob, decoding the two leading columns as loading
// does but without checking their types (a blob refused for its column types
// still has a count).
Result<std::int64_t> count_timeseries_blob_rows(std::span<const std::uint8_t> blob);

}  // namespace vt::parquet
