// Opening a Parquet file held in memory and decoding its flat fixed-width
// columns. Opening reads and checks the footer, the schema and the
// "ARROW:schema" entry; planning checks every row group's column chunks
// against the file; decoding reads one column chunk's pages into values. Each
// step fails with its own cause text, which the timeseries blob functions put
// behind their fixed prefixes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db_utils/parquet/arrow_schema.h"
#include "db_utils/parquet/format.h"
#include "foundation/result.h"

namespace vt::parquet {

// How a column reads in Arrow terms, as far as the blob reader cares.
enum class ColumnKind { Int32, Float64, Other };

// A top-level field of the file's schema.
struct TopField {
  std::size_t element = 0;     // index into FileMetaData::schema
  std::size_t first_leaf = 0;  // its first leaf column
  std::size_t leaf_count = 0;
  bool flat = false;  // a single required or optional primitive column
  ColumnKind kind = ColumnKind::Other;
};

struct LeafColumn {
  std::size_t element = 0;
  PhysicalType type = PhysicalType::Int32;
  int max_definition_level = 0;
  int max_repetition_level = 0;
};

struct ParquetFile {
  std::span<const std::uint8_t> bytes;
  FileMetaData meta;
  std::vector<TopField> fields;
  std::vector<LeafColumn> leaves;
  std::int64_t total_rows = 0;  // set by check_layout
};

// Reads footer, schema and the "ARROW:schema" entry.
Result<ParquetFile> open_parquet(std::span<const std::uint8_t> bytes);

// Checks every row group and column chunk against the file and the schema,
// and that the file declares at most `max_rows` rows: every buffer the
// decoding allocates is sized by rows, so this bounds them all.
Result<void> check_layout(ParquetFile& file, std::int64_t max_rows);

// Receives a column's values page by page: the first row (within the row
// group) and the values of the rows that follow.
template <class U>
using ValueSink = std::function<void(std::size_t first_row, std::span<const U> values)>;

// Decodes the column chunk of a flat leaf of 4- or 8-byte values (U is
// uint32_t or uint64_t) in one row group, one value per row, handing each
// page's values to `sink`. A null takes `null_fill`, or fails the read when
// there is none (`first_row`, the row group's first row in the file, places it
// in the message).
template <class U>
Result<void> read_column_chunk(const ParquetFile& file, std::size_t row_group, std::size_t leaf,
                               std::optional<U> null_fill, std::int64_t first_row, const ValueSink<U>& sink);

// Walks the pages of a column chunk without decoding them: the check that
// stands in for decoding columns of other layouts.
Result<void> walk_column_chunk(const ParquetFile& file, std::size_t row_group, std::size_t leaf);

// Bytes per value of a fixed-width physical type (0 for the others).
std::size_t fixed_width(PhysicalType type);

extern template Result<void> read_column_chunk<std::uint32_t>(const ParquetFile&, std::size_t, std::size_t,
                                                               std::optional<std::uint32_t>, std::int64_t,
                                                               const ValueSink<std::uint32_t>&);
extern template Result<void> read_column_chunk<std::uint64_t>(const ParquetFile&, std::size_t, std::size_t,
                                                               std::optional<std::uint64_t>, std::int64_t,
                                                               const ValueSink<std::uint64_t>&);

}  // namespace vt::parquet
