// Timeseries blobs over the Parquet reader and writer (see timeseries_blob.h):
// this file fixes which failure gets which prefix and how the two leading
// columns become points.
#include "db_utils/parquet/timeseries_blob.h"

#include <bit>
#include <cstring>
#include <memory>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "db_utils/parquet/file_reader.h"
#include "db_utils/parquet/file_writer.h"

namespace vt::parquet {
namespace {

constexpr char kCreateReader[] = "Failed to create Parquet reader: ";
constexpr char kBuildReader[] = "Failed to build reader: ";
constexpr char kReadBatch[] = "Failed to read batch: ";

template <class T>
Result<T> prefixed(Result<T>&& r, const char* prefix) {
  if (r.ok()) return std::move(r);
  return fail(prefix + std::move(r).error());
}

// Opens a blob and checks its layout; a file of no rows comes back too.
Result<ParquetFile> open_blob(std::span<const std::uint8_t> blob) {
  ParquetFile file = TRY(prefixed(open_parquet(blob), kCreateReader));
  TRY(prefixed(check_layout(file, kMaxTimeseriesPoints), kBuildReader));
  return file;
}

// Decodes a flat fixed-width leaf in every row group (so that a corrupt page
// fails the count as it fails a load), or walks the pages of any other field.
Result<void> check_field(const ParquetFile& file, const TopField& field) {
  const std::size_t width = field.flat ? fixed_width(file.leaves[field.first_leaf].type) : 0;
  for (std::size_t g = 0; g < file.meta.row_groups.size(); ++g) {
    if (width == 4) {
      TRY(read_column_chunk<std::uint32_t>(file, g, field.first_leaf, 0u, 0, [](auto, auto) {}));
    } else if (width == 8) {
      TRY(read_column_chunk<std::uint64_t>(file, g, field.first_leaf, std::uint64_t{0}, 0, [](auto, auto) {}));
    } else {
      for (std::size_t leaf = field.first_leaf; leaf < field.first_leaf + field.leaf_count; ++leaf) {
        TRY(walk_column_chunk(file, g, leaf));
      }
    }
  }
  return {};
}

// The points of a blob, handed to `points` page by page in stored order as
// period indexes and the bits of their values, after `rows` is told how many
// there are. Checks what decoding checks.
template <class Rows, class Points>
Result<void> read_points(std::span<const std::uint8_t> blob, Rows&& rows, Points&& points) {
  if (blob.empty()) return {};
  const ParquetFile file = TRY(open_blob(blob));
  if (file.total_rows == 0) return {};
  if (file.fields.size() < 2) {
    return fail(fmt::format("{}the file has {} column(s) where period_index and value are needed", kReadBatch,
                            file.fields.size()));
  }
  const TopField& period_field = file.fields[0];
  const TopField& value_field = file.fields[1];
  if (period_field.kind != ColumnKind::Int32) return fail("Invalid period_index column type");
  if (value_field.kind != ColumnKind::Float64) return fail("Invalid value column type");
  rows(static_cast<std::size_t>(file.total_rows));

  // Per row group, the first column's values wait in a buffer while the
  // second column's pages hand both on.
  std::unique_ptr<std::int32_t[]> period_indexes;
  std::size_t period_capacity = 0;
  std::size_t offset = 0;
  const std::uint64_t null_value = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN());
  for (std::size_t g = 0; g < file.meta.row_groups.size(); ++g) {
    const auto group_rows = static_cast<std::size_t>(file.meta.row_groups[g].num_rows);
    if (group_rows > period_capacity) {
      period_indexes.reset(new std::int32_t[group_rows]);
      period_capacity = group_rows;
    }
    TRY(prefixed(read_column_chunk<std::uint32_t>(
                     file, g, period_field.first_leaf, std::nullopt, static_cast<std::int64_t>(offset),
                     [&](std::size_t first, std::span<const std::uint32_t> page) {
                       if (!page.empty()) std::memcpy(period_indexes.get() + first, page.data(), page.size_bytes());
                     }),
                 kReadBatch));
    TRY(prefixed(read_column_chunk<std::uint64_t>(
                     file, g, value_field.first_leaf, null_value, static_cast<std::int64_t>(offset),
                     [&](std::size_t first, std::span<const std::uint64_t> page) {
                       points(std::span<const std::int32_t>(period_indexes.get() + first, page.size()), page);
                     }),
                 kReadBatch));
    offset += group_rows;
  }
  return {};
}

}  // namespace

std::vector<std::uint8_t> encode_timeseries_blob(std::span<const TimeseriesPoint> points) {
  if (points.empty()) return {};
  return write_timeseries_file(points);
}

Result<std::vector<TimeseriesPoint>> decode_timeseries_blob(std::span<const std::uint8_t> blob) {
  std::vector<TimeseriesPoint> points;
  TRY(read_points(blob, [&](std::size_t rows) { points.reserve(rows); },
                  [&](std::span<const std::int32_t> periods, std::span<const std::uint64_t> values) {
                    // Each point is written once (capacity is reserved).
                    for (std::size_t i = 0; i < values.size(); ++i)
                      points.push_back(TimeseriesPoint{0, std::bit_cast<double>(values[i]), periods[i]});
                  }));
  return points;
}

Result<void> decode_timeseries_blob_into(std::span<const std::uint8_t> blob, std::span<double> column) {
  return read_points(blob, [](std::size_t) {},
                     [&](std::span<const std::int32_t> periods, std::span<const std::uint64_t> values) {
                       for (std::size_t i = 0; i < values.size(); ++i) {
                         const auto period = static_cast<std::uint32_t>(periods[i]);  // a negative one is far out
                         if (period < column.size()) column[period] = std::bit_cast<double>(values[i]);
                       }
                     });
}

Result<std::int64_t> count_timeseries_blob_rows(std::span<const std::uint8_t> blob) {
  if (blob.empty()) return std::int64_t{0};
  const ParquetFile file = TRY(open_blob(blob));
  if (file.total_rows == 0) return std::int64_t{0};
  for (std::size_t f = 0; f < file.fields.size() && f < 2; ++f) {
    TRY(prefixed(check_field(file, file.fields[f]), kReadBatch));
  }
  return file.total_rows;
}

}  // namespace vt::parquet
