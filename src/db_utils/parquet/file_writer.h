// Writes a timeseries as a Parquet file: the required columns period_index
// (INT32) and value (DOUBLE) under the root "arrow_schema", rows in the order
// given, Snappy pages of format version 1, dictionary encoding that falls back
// to PLAIN when the dictionary outgrows its page limit, statistics, column and
// offset indexes, and the "ARROW:schema" footer entry.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/records/network_records.h"

namespace vt::parquet {

// Layout limits of the files we write.
struct WriterLimits {
  std::size_t row_group_rows = 1'048'576;
  std::size_t page_rows = 20'000;
  std::size_t dictionary_page_bytes = 1'048'576;
};

// The whole file for one or more points (callers store an empty series as an
// empty blob, not as a file).
std::vector<std::uint8_t> write_timeseries_file(std::span<const TimeseriesPoint> points,
                                                const WriterLimits& limits = {});

}  // namespace vt::parquet
